#ifndef ZT_CORE_CONFIGURATIONVOCABULARY_H
#define ZT_CORE_CONFIGURATIONVOCABULARY_H

// The keywords a configuration file names enumeration values by: seven process-wide maps from
// keyword text (byte-wise, case-sensitive) to value. They are filled once, by the first
// instrument object or file read, and only read afterwards, so lookups from any number of
// threads need no lock.

#include "core/ConfigurationSettings.h"

#include <map>
#include <string>

namespace ZT {
namespace BertAcquisitionManager {

extern std::map<std::string, IBERT_EYEMODE_POPLAR> eyeModeMapping;
extern std::map<std::string, IBERT_CLOCKSOURCE> clockSourceMapping;
extern std::map<std::string, IBERT_CLOCKMODE> clockModeMapping;
extern std::map<std::string, IBERT_FECMODE> fecModeMapping;
extern std::map<std::string, IBERT_FECPATTERN> fecPatternMapping;
extern std::map<std::string, IBERT_TAPSMODE> tapsModeMapping;
extern std::map<std::string, IBERT_PATTERNTYPE> patternTypeMapping;

// Enters the 72 keywords, once per process however many threads ask at the same time.
void FillConfigurationVocabulary();

// The value of a keyword; 0 for a keyword the map does not hold (also for a null or empty text).
// The map is never changed by a lookup.
template <typename Value>
Value LookupKeyword(const std::map<std::string, Value>& map, const char* keyword) {
    if (keyword != nullptr) {
        const auto found = map.find(keyword);
        if (found != map.end()) {
            return found->second;
        }
    }
    return static_cast<Value>(0);
}

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
