/*
 * Fills the Talon FEC section from a frame, using ForEachRecord over 76-byte records, one for each
 * listed channel.
 */
#include "core/Talon_FEC_SER_MeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

bool Talon_FEC_SER_MeasurementParser::ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                                                MeasurementsData& data) {
    TalonFecSection& talon = data.talonFecSection;
    // Set before any record is read. The method always reports success.
    talon.talonFecValid = true;

    ForEachRecord(frame, channels, kRecordLength, [&](const unsigned char* record, std::size_t, int e) {
        // Bit 5 of the first byte is the lock. Big-endian 32-bit counts follow at offsets 4, 8 and
        // 12, and the bins start at offset 16.
        talon.locked[e] = record[0] & 0x20;
        talon.countE[e] = ReadU32BE(record + 4);
        talon.countF[e] = ReadU32BE(record + 8);
        talon.codewords[e] = ReadU32BE(record + 12);
        ReadBins(record + 16, talon.histogram[e]);
    });
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
