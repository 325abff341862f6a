/*
 * Decodes FEC symbol-error frames. Each record has a board-dependent prefix followed by a counts
 * block. Counts are big-endian integers, while the three rates are little-endian doubles.
 */
#include "core/FEC_SER_MeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

FEC_SER_MeasurementParser::FEC_SER_MeasurementParser(unsigned short boardId, IBERT_FECMODE fecMode)
    : boardId(boardId), fecMode(fecMode) {}

std::size_t FEC_SER_MeasurementParser::CountBase() const {
    // Example: board 8121 in FEC_50G_KP1_TO_KP1 places the counts at byte 4. Any other board, or
    // any other mode, places them at byte 20.
    const bool compactBoard = boardId == 8121 || boardId == 8122;
    const bool compactMode = fecMode == FEC_100G_KP2_TO_KP1 || fecMode == FEC_50G_KP1_TO_KP1;
    return compactBoard && compactMode ? 4 : 20;
}

bool FEC_SER_MeasurementParser::ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                                          MeasurementsData& data) {
    FecSymbolSection& fec = data.fecSymbolSection;
    fec.fecValid = true;

    const std::size_t b = CountBase();
    // The record stride is the prefix plus the counts block, so a shorter prefix also makes the
    // records shorter.
    ForEachRecord(frame, channels, b + kCountsLength, [&](const unsigned char* record, std::size_t, int e) {
        const unsigned char* counts = record + b;
        fec.present[e] = true;
        // The lock flag here is bit 5 of byte 0, not bit 0 as in the extended FEC records.
        fec.locked[e] = record[0] & 0x20;
        fec.countA[e] = ReadU32BE(counts);
        fec.countB[e] = ReadU32BE(counts + 4);
        fec.countC[e] = ReadU64BE(counts + 8);
        // countC is a 64-bit value at counts offset 8, so countD is read at offset 20.
        fec.countD[e] = ReadU32BE(counts + 20);
        fec.rateA[e] = ReadF64LE(counts + 24);
        fec.rateB[e] = ReadF64LE(counts + 32);
        fec.rateC[e] = ReadF64LE(counts + 40);
        fec.countE[e] = ReadU32BE(counts + 48);
        fec.countF[e] = ReadU32BE(counts + 52);
        fec.codewords[e] = ReadU32BE(counts + 56);
        // The histogram begins 60 bytes into the counts block, immediately after codewords.
        ReadBins(counts + 60, fec.histogram[e]);
    });
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
