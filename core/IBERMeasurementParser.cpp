/*
 * Wraps the virtual decoder in a by-value entry point and picks the parser for a capture. parse
 * runs ParseInto into the fresh snapshot of a ParsedMeasurement and stores its answer in `ok`; the
 * base ParseInto decodes nothing and always answers false. CreateMeasurementParser tests the data
 * format before the FEC mode, so the order of its checks decides the parser.
 */
#include "core/IBERMeasurementParser.h"

#include "core/BERMeasurementParser.h"
#include "core/ExtendedFEC_MeasurementParser.h"
#include "core/FEC_SER_MeasurementParser.h"
#include "core/Talon_FEC_SER_MeasurementParser.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {
constexpr uint64_t kExtendedFecFormat = 2;
constexpr int kLastSymbolErrorMode = 39;
} // namespace

ParsedMeasurement IBERMeasurementParser::parse(std::vector<unsigned char> frame, std::vector<int> channels) {
    ParsedMeasurement result;
    result.ok = ParseInto(frame, channels, result.data);
    return result;
}

bool IBERMeasurementParser::ParseInto(const std::vector<unsigned char>&, const std::vector<int>&, MeasurementsData&) {
    return false;
}

std::unique_ptr<IBERMeasurementParser> CreateMeasurementParser(uint64_t fecDataFormat, IBERT_FECMODE fecMode,
                                                               unsigned short boardId) {
    // Format 2 wins whatever the FEC mode, FEC_DISABLED included.
    if (fecDataFormat == kExtendedFecFormat) {
        return std::make_unique<ExtendedFEC_MeasurementParser>();
    }
    if (fecMode == FEC_DISABLED) {
        return std::make_unique<BERMeasurementParser>();
    }
    // Mode 40 goes to the Talon parser, while mode 39 falls through to the board-aware
    // symbol-error parser.
    if (fecMode > kLastSymbolErrorMode) {
        return std::make_unique<Talon_FEC_SER_MeasurementParser>();
    }
    return std::make_unique<FEC_SER_MeasurementParser>(boardId, fecMode);
}

} // namespace BertAcquisitionManager
} // namespace ZT
