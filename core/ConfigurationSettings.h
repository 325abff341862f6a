#ifndef ZT_CORE_CONFIGURATIONSETTINGS_H
#define ZT_CORE_CONFIGURATIONSETTINGS_H

// The records in which the instrument object and the models keep and exchange settings, and
// the instrument enumerations. All records are plain values; every field starts from one
// documented default (zero, FEC off, no calibration mode), so nothing is ever read unset.

#include "BertAcquisitionManagerLib.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

constexpr int kMaxChannels = 16;
constexpr int kTapCount = 21;

// ---- Enumerations (the values cross the boundary unchanged) ---------------------------------

enum IBERT_EYEMODE_POPLAR : int32_t { PAM4 = 0, NRZ = 1 }; // 2 and 3 exist without names

// Both enumerations name an EXTERNAL value, so they are scoped.
enum class IBERT_CLOCKSOURCE : int32_t { EXTERNAL = 0, INTERNAL = 1 };

enum class IBERT_CLOCKMODE : int32_t {
    MONITORCLK_CH0toCH3 = 0,
    EXTERNAL = 1,
    REFCLK = 2,
    MONITORCLK_CH4toCH7 = 3,
    CDR = 4,
    CDR_CH4toCH7 = 5,
    CleanCLK = 6,
};

enum IBERT_TAPSMODE : int32_t { _3TAPS = 0, _7TAPS = 1, _11TAPS = 2, _21TAPS = 3, _10TAPS = 4 };

enum IBERT_FECPATTERN : int32_t { FEC_Disabled = -1, FEC_Idle = 0, FEC_Local_Fault = 1, FEC_Remote_Fault = 2 };

enum IBERT_FECMODE : int32_t {
    FEC_DISABLED = -1,
    FEC_400G_KP8_TO_KP4 = 0,
    FEC_200G_KP4_TO_KP2 = 1,
    FEC_200G_KP4_TO_KP4 = 2,
    FEC_100G_KP2_TO_KP1 = 3,
    FEC_100G_KP4_TO_KP4 = 4,
    FEC_100G_KP4_TO_KP2 = 5,
    FEC_100G_PCS4_TO_KR1 = 6,
    FEC_50G_KP1_TO_KP1 = 7,
    FEC_50G_KP2_TO_KP2 = 8,
    FEC_50G_KR2_TO_KR1 = 9,
    FEC_25G_KR1_TO_KR1 = 10,
    FEC_25G_KP1_TO_KP1 = 11,
    FEC_50G_KS = 20,
    FEC_50G_KR = 21,
    FEC_50G_KP = 22,
    FEC_100G_KR = 23,
    FEC_100G_KP = 24,
    FEC_200G_KP = 25,
    FEC_400G_KP = 26,
    FEC_25G_FC = 40,
    FEC_25G_KR4 = 41,
    FEC_25G_KP4 = 42,
    FEC_50G_FC = 43,
    FEC_50G_KR4 = 44,
    FEC_50G_KP4 = 45,
    FEC_100G_FC = 46,
    FEC_100G_KR4 = 47,
    FEC_100G_KP4 = 48,
    FEC_200G_FC = 49,
    FEC_200G_KR4 = 50,
    FEC_200G_KP4 = 51,
};

enum IBERT_PATTERNTYPE : int32_t {
    PRBS7 = 0,
    PRBS9_4 = 1,
    PRBS9_5 = 2,
    PRBS11 = 3,
    PRBS13 = 4,
    PRBS15 = 5,
    PRBS16 = 6,
    PRBS23 = 7,
    PRBS31 = 8,
    PRBS58 = 9,
    USERDEFINED = 10,
    JP083B = 11,
    LIN = 12,
    CJT = 13,
    SSPRQ = 14,
    SQ16 = 15,
    SQ32 = 16,
    IEEE8023BS_2 = 17,
    IEEE8023BS_4 = 18,
    OIFCEI31 = 19,
};
constexpr int kPatternTypeCount = 20;

enum IBERT_DSPMODE : int32_t {};            // 0 to 15, no names
enum IBERT_AFETRIM_OPT : int32_t {};        // 0 to 3, no names
enum IBERT_CALIBRATION_MODES : int32_t {};  // 0 to 3, the second index of the calibration caches
enum IBERT_DAUGHTERCARD_TYPE : int32_t {};  // written by the models that carry daughter cards
constexpr int kCalibrationModes = 4;

// Link-training result: -1 no result yet, 0 to 8 the status the instrument reports, 9 other.
enum LINK_TRAINING_STATUS : int16_t { LINK_TRAINING_NONE = -1, LINK_TRAINING_OTHER = 9 };

// ---- Records -------------------------------------------------------------------------------
// AdvancedAmplitude, AmplitudeRange and the two user-pattern records have one layout on both
// sides of the boundary and live in the public header.
static_assert(sizeof(AdvancedAmplitude::taps) / sizeof(int32_t) == kTapCount, "taps per channel");

// The first six fields of AdvancedAmplitude.
struct FFETapSet {
    int32_t mainTap = 0;
    int32_t postEmphasis = 0;
    int32_t preEmphasis = 0;
    int32_t innerLevel = 0;
    int32_t outterLevel = 0;
    int32_t scalingLevel = 0;
};

struct PatternConfig {
    IBERT_PATTERNTYPE patternType = PRBS7;
    bool invert = false;
    uint64_t carried = 0; // copied through, read by no operation
};

struct ErrorStruct {
    int32_t mode = 0;
    uint8_t index = 0;
    uint8_t limit = 0;
};

struct ConfigurationSettings {
    double lineRate = 0.0;
    IBERT_EYEMODE_POPLAR eyeMode = PAM4;
    bool grayCoding = false;
    bool preCoding = false;
    bool chipMode = false;
    IBERT_CLOCKSOURCE clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
    IBERT_CLOCKMODE clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
    int32_t divider = 0;
    bool fecEnabled = false;
    IBERT_FECMODE fecMode = FEC_DISABLED;
    IBERT_FECPATTERN fecPattern = FEC_Disabled;
    IBERT_TAPSMODE tapsMode = _3TAPS;
    bool ieeeMode = false;
    bool allTaps[kMaxChannels] = {};
    IBERT_PATTERNTYPE rxPattern[kMaxChannels] = {};
    IBERT_PATTERNTYPE txPattern[kMaxChannels] = {};
    bool rxInvert[kMaxChannels] = {};
    bool txInvert[kMaxChannels] = {};
    bool txEnable[kMaxChannels] = {};
    bool rxEnable[kMaxChannels] = {};
    int32_t amplitude[kMaxChannels] = {};
    AdvancedAmplitude advancedAmplitude[kMaxChannels];
    AmplitudeRange amplitudeRange[kMaxChannels];
    int32_t errorInsertionMode[kMaxChannels] = {};
    uint8_t errorInsertionLimit[kMaxChannels] = {};
    uint8_t errorInsertionIndex[kMaxChannels] = {};
    bool errorInsertionOn[kMaxChannels] = {};
    IBERT_DSPMODE dspMode[kMaxChannels] = {};
    double noiseLineRate = 0.0;
    bool noiseStatus = false;
    bool noiseEnable[kMaxChannels] = {};
    int32_t noiseLevel[kMaxChannels] = {};
    IBERT_PATTERNTYPE noiseTxPattern[kMaxChannels] = {};
    IBERT_EYEMODE_POPLAR noiseEyeMode = PAM4;
    UserDefinedPatternDefinition noiseUserPattern[kMaxChannels];
    bool shallowLoopback = false;
    uint16_t fecLinkMask = 0;
    UserDefinedPatternDefinition userPattern[kMaxChannels];
    UserDefinedDoublePatternDefinition userDoublePattern[kMaxChannels];
    IBERT_AFETRIM_OPT afeTrim = IBERT_AFETRIM_OPT(0);
    bool statusFlag = false;
    int32_t rateBandCode = 0;
    int32_t cdrDivider = 0;
    int32_t auxiliaryWord = 0;
    int32_t ctle[kMaxChannels] = {};
    bool pmEnable = false;
    bool pmRjEnable = false;
    uint16_t pmAmplitude = 0;
    uint16_t pmAmplitudePs = 0; // picoseconds, family three only
    uint64_t pmFrequency = 0;
    uint16_t pmRjAmplitude = 0;
    uint16_t pmPhaseShift = 0;
    uint16_t pmPrbsAmplitude = 0;
    uint16_t pmDataSwing = 0;
    uint16_t pmDataPattern = 0;
    bool fmEnable = false;
    bool fmRjEnable = false;
    uint16_t fmAmplitude = 0;
    uint16_t fmAmplitudePs = 0; // picoseconds, family three only
    uint64_t fmFrequency = 0;
    uint16_t fmRjAmplitude = 0;
    uint16_t fmShift = 0;
    bool modelFlags[4] = {};
    int32_t txPrecoder[kMaxChannels] = {};
    int32_t rxPrecoder[kMaxChannels] = {};
    int32_t rxExtendedReach[kMaxChannels] = {};
    double inputFrequency = 0.0;
    uint8_t lineMode = 0;
};

struct ConfigurationSettingForAllRXIbert {
    IBERT_PATTERNTYPE patternType = PRBS7;
    bool invert = false;
    bool rxEnable = false;
    IBERT_DSPMODE dspMode = IBERT_DSPMODE(0);
    int32_t ctle = 0;
    int32_t vgaGain = 0;
};

struct ConfigurationSettingForAllTXIbert {
    IBERT_PATTERNTYPE patternType = PRBS7;
    bool invert = false;
    bool txEnable = false;
    AdvancedAmplitude advancedAmplitude;
    int32_t amplitudeResult = 0;
    int32_t errorInsertionMode = 0;
    uint8_t errorInsertionLimit = 0;
    uint8_t errorInsertionIndex = 0;
    bool errorInsertionOn = false;
    uint64_t carriedWord = 0;
    uint8_t carriedByte = 0;
    bool noiseEnable = false;
    int32_t noiseLevel = 0;
    double noiseBurstRateResult = 0.0;
    double noiseBurstRate = 0.0;
    IBERT_PATTERNTYPE noisePatternType = PRBS7;
    bool noiseInvert = false;
    UserDefinedPatternDefinition noiseUserPattern;
    UserDefinedDoublePatternDefinition userDoublePattern;
    UserDefinedPatternDefinition userPattern;
    bool useAdvancedAmplitude = false;
    uint64_t carriedValue = 0;
    int32_t amplitude = 0;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
