#ifndef ZT_CORE_FECACCUMULATOR_H
#define ZT_CORE_FECACCUMULATOR_H

#include "core/BinTotals.h"
#include "core/IMeasurementAccumulator.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Running totals of FEC symbol-error acquisitions, per channel or channel group. With the
// codeword time base (the capture chooses it by board) a locked read is credited
// 5440 x codewords / (2 x line rate) instead of the time of the bits its codewords represent.
class FECAccumulator : public IMeasurementAccumulator {
public:
    FECAccumulator(ConfigurationSettings configuration, bool codewordTimeBase);

    void Accumulate(MeasurementsData& data) override;

private:
    struct EntryTotals {
        double elapsedMs = 0.0;
        uint64_t countA = 0;
        uint64_t countB = 0;
        uint64_t countC = 0;
        uint64_t countD = 0;
        uint64_t codewordBits = 0;
        CodewordTotals codewords;
        double rateASum = 0.0;
        double rateBSum = 0.0;
        double rateCSum = 0.0;
        uint64_t lockedReads = 0;
    };

    EntryTotals entries[kMeasurementEntries];
    bool codewordTimeBase = false;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
