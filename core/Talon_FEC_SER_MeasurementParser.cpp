#include "core/Talon_FEC_SER_MeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

ParsedMeasurement Talon_FEC_SER_MeasurementParser::parse(std::vector<unsigned char> frame, std::vector<int> channels) {
    ParsedMeasurement result;
    result.ok = true;
    TalonFecSection& talon = result.data.talonFecSection;
    talon.talonFecValid = true;

    ForEachRecord(frame, channels, kRecordLength, [&](const unsigned char* record, std::size_t, int e) {
        talon.locked[e] = record[0] & 0x20;
        talon.countE[e] = ReadU32BE(record + 4);
        talon.countF[e] = ReadU32BE(record + 8);
        talon.codewords[e] = ReadU32BE(record + 12);
        ReadBins(record + 16, talon.histogram[e]);
    });
    return result;
}

} // namespace BertAcquisitionManager
} // namespace ZT
