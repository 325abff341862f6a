#ifndef ZT_CORE_FEC_SER_MEASUREMENTPARSER_H
#define ZT_CORE_FEC_SER_MEASUREMENTPARSER_H

#include "core/IBERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

// FEC symbol-error records: a flags byte (bit 5 lock), then from the count base b the counts A
// to D, three little-endian rates, counts E and F, codewords and 15 histogram bins (b + 120
// bytes). The boards 8121 and 8122 in FEC modes 3 and 7 put the counts at b = 4, all others at 20.
class FEC_SER_MeasurementParser : public IBERMeasurementParser {
public:
    static constexpr std::size_t kCountsLength = 120;

    FEC_SER_MeasurementParser() = default;
    FEC_SER_MeasurementParser(unsigned short boardId, IBERT_FECMODE fecMode);

    bool ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                   MeasurementsData& data) override;

    // Record offset of count A.
    std::size_t CountBase() const;

private:
    unsigned short boardId = 0;
    IBERT_FECMODE fecMode = FEC_DISABLED;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
