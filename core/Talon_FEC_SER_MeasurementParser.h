#ifndef ZT_CORE_TALON_FEC_SER_MEASUREMENTPARSER_H
#define ZT_CORE_TALON_FEC_SER_MEASUREMENTPARSER_H

#include "core/IBERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

// Talon FEC records (76 bytes): flags (bit 5 lock), count E, count F, codewords and 15
// histogram bins. The section has no presence flags: the acquisition marks the entries in use.
class Talon_FEC_SER_MeasurementParser : public IBERMeasurementParser {
public:
    static constexpr std::size_t kRecordLength = 76;

    bool ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                   MeasurementsData& data) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
