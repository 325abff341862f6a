// The XML configuration-file reader given any bytes: whatever the document, the record is written
// only within its fields, keyword fields hold values of their vocabulary, and the vocabulary
// never grows.
#include "core/ConfigurationFileReader.h"
#include "core/ConfigurationVocabulary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ZT::BertAcquisitionManager;
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings; // not the public record of that name

// Aborting turns a failed property into a crash that the fuzzer records, with the reason on
// stderr.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

size_t Keywords() {
    return eyeModeMapping.size() + clockSourceMapping.size() + clockModeMapping.size() + fecModeMapping.size() +
           fecPatternMapping.size() + tapsModeMapping.size() + patternTypeMapping.size();
}

// Returns true for 0 or for any value some name maps to. The maps are keyed by name, so the value
// is found by a linear scan.
template <typename Value>
bool Named(const std::map<std::string, Value>& map, Value value) {
    if (static_cast<int32_t>(value) == 0) {
        return true; // unknown keywords give 0
    }
    for (const auto& entry : map) {
        if (entry.second == value) return true;
    }
    return false;
}

// The record sits between two guards the reader must never touch.
struct Guarded {
    // Filled with 0xA5 before the read; any other byte afterwards means a write landed below the
    // record.
    unsigned char before[64];
    Settings config;
    // Filled with 0x5A, a different pattern from the lower guard, so the two sides are told apart.
    unsigned char after[64];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The vocabulary is filled again on every input, so the count of 72 also requires that
    // refilling leaves each map the same size.
    FillConfigurationVocabulary();
    Guarded record;
    std::memset(record.before, 0xA5, sizeof record.before);
    std::memset(record.after, 0x5A, sizeof record.after);
    record.config.lineRate = 25.0;
    record.config.eyeMode = IBERT_EYEMODE_POPLAR(3);
    record.config.txPattern[15] = OIFCEI31;
    const Settings original = record.config;

    // The reader gets the raw bytes and their size: no NUL is appended, and embedded NULs reach
    // it.
    const bool read = ReadConfigurationText(reinterpret_cast<const char*>(data), size, record.config);
    const Settings& config = record.config;

    for (unsigned char byte : record.before) Check(byte == 0xA5, "written before the record");
    for (unsigned char byte : record.after) Check(byte == 0x5A, "written after the record");
    Check(Keywords() == 72, "a lookup changed the vocabulary");
    // This holds whether or not the read succeeded.
    Check(std::isfinite(config.lineRate), "a line rate that is no finite number");
    if (!read) {
        // After a failed read the whole record must match the copy byte for byte.
        Check(std::memcmp(&original, &config, sizeof config) == 0, "a failed read changed the record");
        return 0;
    }
    // The seeded POPLAR(3) may stay as it is even though it need not appear in eyeModeMapping.
    Check(config.eyeMode == original.eyeMode || Named(eyeModeMapping, config.eyeMode), "eye mode");
    Check(Named(clockSourceMapping, config.clockSource), "clock source");
    Check(Named(clockModeMapping, config.clockMode), "clock mode");
    Check(Named(fecModeMapping, config.fecMode), "FEC mode");
    Check(Named(fecPatternMapping, config.fecPattern), "FEC pattern");
    Check(Named(tapsModeMapping, config.tapsMode), "taps mode");
    for (IBERT_PATTERNTYPE pattern : config.txPattern) {
        Check(pattern == OIFCEI31 || Named(patternTypeMapping, pattern), "transmitter pattern");
    }
    // Fields no element names stay as they were.
    Check(std::memcmp(config.rxPattern, original.rxPattern, sizeof config.rxPattern) == 0, "receiver patterns");
    Check(config.fecLinkMask == original.fecLinkMask && config.inputFrequency == original.inputFrequency,
          "fields outside the file");
    return 0;
}
