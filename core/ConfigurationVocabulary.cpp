/*
 * Defines the seven process-wide keyword maps and fills them exactly once, on the first call to
 * FillConfigurationVocabulary. Each key is the enumerator's own name, so a file names a value
 * exactly as the enumeration spells it. Fill runs under std::call_once: concurrent first callers
 * wait until it returns, and later calls do nothing. If Fill exits by an exception, the flag stays
 * unset and the next call runs Fill again. That retry cannot duplicate a key, because inserting a
 * key a map already holds leaves the map unchanged.
 */
#include "core/ConfigurationVocabulary.h"

#include <mutex>

namespace ZT {
namespace BertAcquisitionManager {

// Each map sits in its own namespace-scope variable, so the same keyword can mean different values
// in different maps. For example, "EXTERNAL" is 0 in clockSourceMapping and 1 in clockModeMapping.
std::map<std::string, IBERT_EYEMODE_POPLAR> eyeModeMapping;
std::map<std::string, IBERT_CLOCKSOURCE> clockSourceMapping;
std::map<std::string, IBERT_CLOCKMODE> clockModeMapping;
std::map<std::string, IBERT_FECMODE> fecModeMapping;
std::map<std::string, IBERT_FECPATTERN> fecPatternMapping;
std::map<std::string, IBERT_TAPSMODE> tapsModeMapping;
std::map<std::string, IBERT_PATTERNTYPE> patternTypeMapping;

namespace {

// The keywords are the enumerator names; entering one a map already holds changes nothing.
void Fill() {
    // The eye-mode values 2 and 3 have no names, so no keyword reaches them.
    eyeModeMapping.insert({{"PAM4", PAM4}, {"NRZ", NRZ}});

    // FEC_DISABLED is -1, so LookupKeyword's 0 for a keyword missing from this map reads as
    // FEC_400G_KP8_TO_KP4, not as FEC_DISABLED.
    fecModeMapping.insert({
        {"FEC_DISABLED", FEC_DISABLED},
        {"FEC_400G_KP8_TO_KP4", FEC_400G_KP8_TO_KP4},
        {"FEC_200G_KP4_TO_KP2", FEC_200G_KP4_TO_KP2},
        {"FEC_200G_KP4_TO_KP4", FEC_200G_KP4_TO_KP4},
        {"FEC_100G_KP2_TO_KP1", FEC_100G_KP2_TO_KP1},
        {"FEC_100G_KP4_TO_KP4", FEC_100G_KP4_TO_KP4},
        {"FEC_100G_KP4_TO_KP2", FEC_100G_KP4_TO_KP2},
        {"FEC_100G_PCS4_TO_KR1", FEC_100G_PCS4_TO_KR1},
        {"FEC_50G_KP1_TO_KP1", FEC_50G_KP1_TO_KP1},
        {"FEC_50G_KP2_TO_KP2", FEC_50G_KP2_TO_KP2},
        {"FEC_50G_KR2_TO_KR1", FEC_50G_KR2_TO_KR1},
        {"FEC_25G_KR1_TO_KR1", FEC_25G_KR1_TO_KR1},
        {"FEC_25G_KP1_TO_KP1", FEC_25G_KP1_TO_KP1},
        {"FEC_50G_KS", FEC_50G_KS},
        {"FEC_50G_KR", FEC_50G_KR},
        {"FEC_50G_KP", FEC_50G_KP},
        {"FEC_100G_KR", FEC_100G_KR},
        {"FEC_100G_KP", FEC_100G_KP},
        {"FEC_200G_KP", FEC_200G_KP},
        {"FEC_400G_KP", FEC_400G_KP},
        {"FEC_25G_FC", FEC_25G_FC},
        {"FEC_25G_KR4", FEC_25G_KR4},
        {"FEC_25G_KP4", FEC_25G_KP4},
        {"FEC_50G_FC", FEC_50G_FC},
        {"FEC_50G_KR4", FEC_50G_KR4},
        {"FEC_50G_KP4", FEC_50G_KP4},
        {"FEC_100G_FC", FEC_100G_FC},
        {"FEC_100G_KR4", FEC_100G_KR4},
        {"FEC_100G_KP4", FEC_100G_KP4},
        {"FEC_200G_FC", FEC_200G_FC},
        {"FEC_200G_KR4", FEC_200G_KR4},
        {"FEC_200G_KP4", FEC_200G_KP4},
    });

    // Here a keyword missing from the map reads as 0, which is FEC_Idle, not FEC_Disabled.
    fecPatternMapping.insert({
        {"FEC_Disabled", FEC_Disabled},
        {"FEC_Idle", FEC_Idle},
        {"FEC_Local_Fault", FEC_Local_Fault},
        {"FEC_Remote_Fault", FEC_Remote_Fault},
    });

    // The order of entries does not matter, since std::map sorts keys byte-wise. _10TAPS has the
    // value 4 even though it is listed before _11TAPS.
    tapsModeMapping.insert({
        {"_3TAPS", _3TAPS},
        {"_7TAPS", _7TAPS},
        {"_10TAPS", _10TAPS},
        {"_11TAPS", _11TAPS},
        {"_21TAPS", _21TAPS},
    });

    // All seven clock modes are present, and their values are written with scope because the
    // enumeration is scoped.
    clockModeMapping.insert({
        {"MONITORCLK_CH0toCH3", IBERT_CLOCKMODE::MONITORCLK_CH0toCH3},
        {"EXTERNAL", IBERT_CLOCKMODE::EXTERNAL},
        {"REFCLK", IBERT_CLOCKMODE::REFCLK},
        {"MONITORCLK_CH4toCH7", IBERT_CLOCKMODE::MONITORCLK_CH4toCH7},
        {"CDR", IBERT_CLOCKMODE::CDR},
        {"CDR_CH4toCH7", IBERT_CLOCKMODE::CDR_CH4toCH7},
        {"CleanCLK", IBERT_CLOCKMODE::CleanCLK},
    });

    clockSourceMapping.insert({
        {"EXTERNAL", IBERT_CLOCKSOURCE::EXTERNAL},
        {"INTERNAL", IBERT_CLOCKSOURCE::INTERNAL},
    });

    // The pattern types hold exactly kPatternTypeCount (20) keywords, one for each enumerator 0 to
    // 19.
    patternTypeMapping.insert({
        {"PRBS7", PRBS7},
        {"PRBS9_4", PRBS9_4},
        {"PRBS9_5", PRBS9_5},
        {"PRBS11", PRBS11},
        {"PRBS13", PRBS13},
        {"PRBS15", PRBS15},
        {"PRBS16", PRBS16},
        {"PRBS23", PRBS23},
        {"PRBS31", PRBS31},
        {"PRBS58", PRBS58},
        {"USERDEFINED", USERDEFINED},
        {"JP083B", JP083B},
        {"LIN", LIN},
        {"CJT", CJT},
        {"SSPRQ", SSPRQ},
        {"SQ16", SQ16},
        {"SQ32", SQ32},
        {"IEEE8023BS_2", IEEE8023BS_2},
        {"IEEE8023BS_4", IEEE8023BS_4},
        {"OIFCEI31", OIFCEI31},
    });
}

// Lives in the anonymous namespace, so only FillConfigurationVocabulary can trigger Fill.
std::once_flag g_filled;

} // namespace

void FillConfigurationVocabulary() {
    // Callers must reach this before any LookupKeyword, because an empty map answers 0 for every
    // keyword.
    std::call_once(g_filled, Fill);
}

} // namespace BertAcquisitionManager
} // namespace ZT
