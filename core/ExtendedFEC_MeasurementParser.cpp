/*
 * Decodes one extended FEC frame into a snapshot's BER section and its extended FEC link section.
 * The BER counts are taken from every record, while the link block is taken only from records
 * whose two link words are both non-zero. Link slots are assigned in the order such records
 * appear.
 */
#include "core/ExtendedFEC_MeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

bool ExtendedFEC_MeasurementParser::ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                                              MeasurementsData& data) {
    BerSection& ber = data.berSection;
    ExtendedFecSection& links = data.extendedFecSection;
    ber.berValid = true;
    links.extendedFecValid = true;
    // Clearing every slot to -1 marks it as unused. FECEmulatorAccumulator skips slots marked this
    // way, so links from an earlier parse do not survive into this one.
    for (int32_t& channel : links.linkChannel) {
        channel = -1;
    }

    int nextLink = 0;
    ForEachRecord(frame, channels, kRecordLength, [&](const unsigned char* record, std::size_t stride, int e) {
        // Bit 0 of byte 0 is the lock flag. It is stored for the channel and again for its link.
        const bool locked = record[0] & 0x01;
        ber.present[e] = true;
        ber.locked[e] = locked;
        ber.counterB[e] = ReadU32BE(record + 5);
        ber.counterA[e] = ReadU32BE(record + 9);
        ber.bits[e] = ReadU64BE(record + 13);
        ber.errors[e] = ReadU64BE(record + 21);

        // The link words are bytes 1–2 and 3–4, both big-endian.
        const bool carriesLink = ReadU16BE(record + 1) != 0 && ReadU16BE(record + 3) != 0;
        // A link block that the record stride cannot hold is not read; the BER part still is.
        if (!carriesLink || stride < kLinkRecordLength || nextLink >= kMeasurementEntries) {
            return;
        }
        // Once kMeasurementEntries links have been taken, any further link-carrying record keeps
        // only its BER part.
        const int l = nextLink++;
        links.linkChannel[l] = e;
        links.locked[l] = locked;
        links.linkCountA[l] = ReadU32BE(record + 29);
        links.linkCountB[l] = ReadU32BE(record + 33);
        links.linkCountC[l] = ReadU32BE(record + 37);
        // The histogram starts at byte 41, after the three 32-bit link counts at bytes 29, 33 and
        // 37.
        ReadBins(record + 41, links.histogram[l]);
    });
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
