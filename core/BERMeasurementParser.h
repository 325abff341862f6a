#ifndef ZT_CORE_BERMEASUREMENTPARSER_H
#define ZT_CORE_BERMEASUREMENTPARSER_H

#include "core/IBERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

// Plain BER records (25 bytes): lock byte, counter B, counter A, bits, errors.
class BERMeasurementParser : public IBERMeasurementParser {
public:
    static constexpr std::size_t kRecordLength = 25;

    ParsedMeasurement parse(std::vector<unsigned char> frame, std::vector<int> channels) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
