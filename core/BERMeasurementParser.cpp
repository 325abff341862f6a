/*
 * Fills the BER section from 25-byte records, one per entry ForEachRecord visits: the lock byte at
 * offset 0 (locked only when exactly 1), counters B and A at offsets 1 and 5, bits at 9 and errors
 * at 17.
 */
#include "core/BERMeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

bool BERMeasurementParser::ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                                     MeasurementsData& data) {
    BerSection& ber = data.berSection;
    ber.berValid = true;

    ForEachRecord(frame, channels, kRecordLength, [&](const unsigned char* record, std::size_t, int e) {
        ber.present[e] = true;
        ber.locked[e] = record[0] == 1;
        ber.counterB[e] = ReadU32BE(record + 1);
        ber.counterA[e] = ReadU32BE(record + 5);
        ber.bits[e] = ReadU64BE(record + 9);
        ber.errors[e] = ReadU64BE(record + 17);
    });
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
