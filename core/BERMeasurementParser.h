#ifndef ZT_CORE_BERMEASUREMENTPARSER_H
#define ZT_CORE_BERMEASUREMENTPARSER_H

#include "core/IBERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

// Plain BER records (25 bytes): lock byte, counter B, counter A, bits, errors.
class BERMeasurementParser : public IBERMeasurementParser {
public:
    static constexpr std::size_t kRecordLength = 25;

    bool ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                   MeasurementsData& data) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
