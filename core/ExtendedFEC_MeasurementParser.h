#ifndef ZT_CORE_EXTENDEDFEC_MEASUREMENTPARSER_H
#define ZT_CORE_EXTENDEDFEC_MEASUREMENTPARSER_H

#include "core/IBERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

// Extended FEC records: the BER counts of a channel (29 bytes) and, when both link words are
// non-zero, the counts and histogram of one FEC link (101 bytes in all). Links are numbered in
// the order their records appear in the frame.
class ExtendedFEC_MeasurementParser : public IBERMeasurementParser {
public:
    static constexpr std::size_t kRecordLength = 29;
    static constexpr std::size_t kLinkRecordLength = 101;

    bool ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                   MeasurementsData& data) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
