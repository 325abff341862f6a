#ifndef ZT_CORE_BERACCUMULATOR_H
#define ZT_CORE_BERACCUMULATOR_H

#include "core/BerTotals.h"
#include "core/IMeasurementAccumulator.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Running totals of plain BER acquisitions. NRZ instruments without the Nimbus or ELN front
// end count every error twice, so their errors are halved before they are reported or summed.
class BERAccumulator : public IMeasurementAccumulator {
public:
    // Sets all 16 entries of `resetFlags`; marks in `unlockList` every channel seen unlocked.
    // Both are usually the process-wide flags, so every write to them is serialised.
    BERAccumulator(ConfigurationSettings configuration, bool nimbus, bool eln, std::vector<bool>& unlockList,
                   bool* resetFlags);

    void Accumulate(MeasurementsData& data) override;

private:
    BerTotals totals;
    bool nrz = false;
    bool nimbus = false;
    bool eln = false;
    std::vector<bool>& unlockList;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
