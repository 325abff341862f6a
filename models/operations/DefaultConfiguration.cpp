#include "models/operations/DefaultConfiguration.h"

#include "core/Pacing.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/operations/ChannelPass.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/ErrorInsertionCodec.h"
#include "models/operations/JitterSettings.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/SynthesizerTransfer.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int32_t kDefaultDivider = 340;
constexpr double kNoiseLineRateDefault = 29.0;
// Amplitude maxima of the default ranges, by channel modulo 4.
constexpr int32_t kRangeMaxima[4] = {460, 456, 463, 473};
constexpr int kRangeEntries = 8;
// The largest amplitude the calibration decision of a reset counts as calibrated.
constexpr int32_t kDefaultAmplitudeBound = 460;
// A row that sets a field without a register of its own.
constexpr int kNoRegister = -1;

using Store = void (*)(ConfigurationSettings& settings, int c, int32_t value);

// One default of every channel: the register and the words written, the field the first word
// stands for, and whether the active copy takes the field once the channels were accepted.
struct ChannelDefault {
    int reg;
    std::vector<int32_t> words;
    Store store; // null: the words stand for no field
    bool committed;
};

void StoreRxInvert(ConfigurationSettings& s, int c, int32_t v) { s.rxInvert[c] = v != 0; }
void StoreTxEnable(ConfigurationSettings& s, int c, int32_t v) { s.txEnable[c] = v != 0; }
void StorePre(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].preEmphasis = v; }
void StorePost(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].postEmphasis = v; }
void StoreMain(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].mainTap = v; }
void StoreInner(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].innerLevel = v; }
void StoreOuter(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].outterLevel = v; }
void StoreScaling(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].scalingLevel = v; }
void StoreAmplitude(ConfigurationSettings& s, int c, int32_t v) { s.amplitude[c] = v; }
void StoreInsertion(ConfigurationSettings& s, int c, int32_t v) {
    const InsertionSetting setting = DecodeInsertion({static_cast<uint16_t>(v), 0}).setting;
    s.errorInsertionIndex[c] = setting.index;
    s.errorInsertionMode[c] = setting.mode;
}
void StoreInsertionLimit(ConfigurationSettings& s, int c, int32_t v) {
    s.errorInsertionLimit[c] = DecodeInsertion({0, static_cast<uint16_t>(v)}).setting.limit;
}
void StoreTap0(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].taps[0] = v; }
void StoreTap1(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].taps[1] = v; }
void StoreTap2(ConfigurationSettings& s, int c, int32_t v) { s.advancedAmplitude[c].taps[2] = v; }
void StoreExtendedReach(ConfigurationSettings& s, int c, int32_t v) { s.rxExtendedReach[c] = v; }
void StoreNoiseEnable(ConfigurationSettings& s, int c, int32_t v) { s.noiseEnable[c] = v != 0; }
void StoreTxPrecoder(ConfigurationSettings& s, int c, int32_t v) { s.txPrecoder[c] = v; }
void StoreRxPrecoder(ConfigurationSettings& s, int c, int32_t v) { s.rxPrecoder[c] = v; }

ChannelDefault Committed(int reg, int32_t value, Store store) { return {reg, {value}, store, true}; }
ChannelDefault PendingOnly(int reg, int32_t value, Store store) { return {reg, {value}, store, false}; }

// The channel rows of the first family, the MapleELN's and the AlderXF's.
const ChannelDefault kRxInvert = Committed(Reg::kRxInvert, 0, StoreRxInvert);
const ChannelDefault kTxEnable = Committed(Reg::kTxEnable, 1, StoreTxEnable);
const ChannelDefault kPre = Committed(Reg::kPreEmphasis, 0, StorePre);
const ChannelDefault kPost = Committed(Reg::kPostEmphasis, 0, StorePost);
const ChannelDefault kMain = Committed(Reg::kMainTap, 1000, StoreMain);
const ChannelDefault kInsertion = Committed(Reg::kErrorInsertionMode, 0, StoreInsertion);
const ChannelDefault kInsertionLimit = Committed(Reg::kErrorInsertionLimit, 0, StoreInsertionLimit);
const std::vector<ChannelDefault> kMapleRows = {
    kRxInvert, kTxEnable, kPre, kPost, kMain,
    Committed(Reg::kInnerEyeLevel, 1000, StoreInner), Committed(Reg::kOuterEyeLevel, 2000, StoreOuter),
    Committed(Reg::kScalingLevel, 80, StoreScaling), Committed(Reg::kApproximateAmplitude, 460, StoreAmplitude),
    kInsertion, kInsertionLimit,
};
// The AlderXF's taps go out as fixed words and change neither copy.
const std::vector<ChannelDefault> kAlderXFRows = {
    kRxInvert,
    kTxEnable,
    {Reg::kSevenTaps, {0, 0, 0, -120, 750, 0, 0}, nullptr, false},
    {Reg::kUpperTaps, std::vector<int32_t>(14, 0), nullptr, false},
    Committed(Reg::kInnerEyeLevel, 0, StoreInner),
    Committed(Reg::kOuterEyeLevel, 0, StoreOuter),
    Committed(Reg::kScalingLevel, 100, StoreScaling),
    Committed(Reg::kApproximateAmplitude, 460, StoreAmplitude),
    kInsertion,
    kInsertionLimit,
};
// AlderXEN's default taps, in the pending and (once accepted) the active copy alike.
constexpr int32_t kAlderXENTaps[] = {0, 0, 166, -122, -14, 0, -14};
void StoreAlderXENTaps(ConfigurationSettings& s, int c, int32_t) {
    std::copy(std::begin(kAlderXENTaps), std::end(kAlderXENTaps), s.advancedAmplitude[c].taps);
}
const std::vector<ChannelDefault> kAlderXENRows = {
    kRxInvert,
    Committed(Reg::kTxEnable, 0, StoreTxEnable),
    {Reg::kSevenTaps, std::vector<int32_t>(std::begin(kAlderXENTaps), std::end(kAlderXENTaps)), StoreAlderXENTaps,
     true},
    Committed(Reg::kInnerEyeLevel, 1000, StoreInner),
    Committed(Reg::kOuterEyeLevel, 2000, StoreOuter),
    Committed(Reg::kScalingLevel, 80, StoreScaling),
    Committed(Reg::kApproximateAmplitude, 460, StoreAmplitude),
    kInsertion,
    kInsertionLimit,
};
// The SpruceFX's first pass; the taps mirror the three taps in the pending copy only.
std::vector<ChannelDefault> SpruceFirstRows(int32_t mainTap) {
    return {kRxInvert,
            kTxEnable,
            kPre,
            PendingOnly(kNoRegister, 0, StoreTap0),
            kPost,
            PendingOnly(kNoRegister, 0, StoreTap2),
            Committed(Reg::kMainTap, mainTap, StoreMain),
            PendingOnly(kNoRegister, mainTap, StoreTap1),
            Committed(Reg::kScalingLevel, 80, StoreScaling),
            Committed(Reg::kApproximateAmplitude, 638, StoreAmplitude),
            PendingOnly(Reg::kRxExtendedReach, 0, StoreExtendedReach)};
}
const std::vector<ChannelDefault> kSpruceSecondRows = {
    kInsertion,
    kInsertionLimit,
    PendingOnly(Reg::kNoiseEnable, 0, StoreNoiseEnable),
    PendingOnly(Reg::kTxPrecoder, 0, StoreTxPrecoder),
    PendingOnly(Reg::kRxPrecoder, 0, StoreRxPrecoder),
    PendingOnly(Reg::kRxExtendedReach, 0, StoreExtendedReach),
};

// One channel pass of the defaults: the patterns first where it writes them, then its rows.
struct DefaultPass {
    ChannelPass pass;
    bool patterns;
    std::vector<ChannelDefault> rows;
};

ChannelPass Range(int first, int end) {
    ChannelPass pass;
    pass.first = first;
    pass.end = end;
    return pass;
}
// One request cannot carry eight channels' registers: the queue is emptied after channel 4.
ChannelPass SplitAtFour() {
    ChannelPass pass = Range(0, kToChannelCount);
    pass.splitAfter = {4};
    return pass;
}
// Each channel goes out after 200 ms, the queue emptied only after channel 4.
ChannelPass EachChannelPaced() {
    ChannelPass pass = SplitAtFour();
    pass.sendEachChannel = true;
    pass.pauseBeforeSendMs = 200;
    return pass;
}

// What programs the clock first.
enum class ClockProgram {
    Si5346ClockOut, // the Si5346 for the model's clock output of the default rate
    Lmx2582,        // the LMX2582 for 156.25 MHz
    LineMode,       // no synthesizer: the line mode 0, by its own operation
};

// When the apply strobe closes the instrument-wide request.
enum class Strobe { Always, WithApply };

// The fields only the active copy is told about.
struct ActiveDefaults {
    bool fec;                      // FEC off, pattern disabled
    bool statusFlag;
    bool rangesOfEight;            // the default ranges fill entries 0-7, not those of the channels
    std::vector<int> modelFlags;   // the model flags cleared
    bool noise;                    // each channel's noise off, level 0 and...
    IBERT_PATTERNTYPE noisePattern; // ...this pattern, once the channels were accepted
};

} // namespace

// What a model's default configuration does.
struct DefaultPlan {
    ClockProgram clock;
    double lineRate;               // written to the line-rate register and taken by the active copy
    bool storesPendingRate;        // the pending rate becomes it too (the mode word follows the pending one)
    bool pendingFecEnabled;        // the pending FEC flag is set
    long clockPauseMs;             // after the clock program, whatever it answered
    GlobalStage stage;             // its apply strobe by `strobe`
    Strobe strobe;
    IBERT_TAPSMODE tapsMode;
    bool dspKeptForChannels;       // the DSP writes stay queued and go out again with the channels
    long commonPauseMs;            // after the instrument-wide stage, however it ended
    IBERT_PATTERNTYPE pattern;     // both patterns of every channel
    bool generatorCodeForTx;       // the transmit pattern's code from the generator table
    std::vector<DefaultPass> passes;
    bool copiesTapRecord;          // the active copy takes all six leading taps fields
    const CalibratedModeRule* calibration; // null: the calibration modes stay as they are
    bool rateBandCode;             // closing request: the rate-band code of the default rate
    ActiveDefaults active;
    IBERT_CLOCKMODE clockMode = IBERT_CLOCKMODE::REFCLK;
    int32_t divider = kDefaultDivider;
    int32_t rangeMaximum = -1;     // every default range's maximum; -1: kRangeMaxima by channel
    double lmxOutputFactor = 1.0;  // the LMX2582's output in multiples of its reference
    bool leavesStatus = false;     // the error status stays as the last operation left it
};

namespace {

const GlobalStage kSiStage{false, true, {Reg::kClockSource}, false, false, 0, true};
// The LMX2582 models write the clock source to both of its registers (the first is the jitter-on
// word there, off by default).
const GlobalStage kLmxStage{false, true, {Reg::kJitterOn, Reg::kClockSourceLmx}, false, false, 0, true};

constexpr IBERT_TAPSMODE kTapsMode5 = static_cast<IBERT_TAPSMODE>(5);
const CalibratedModeRule kMapleRule{0.0, TapsModeBit(_7TAPS), 80, kDefaultAmplitudeBound};
const CalibratedModeRule kSpruceRule{0.0, TapsModeBit(_7TAPS) | TapsModeBit(kTapsMode5), 80, kDefaultAmplitudeBound};
const CalibratedModeRule kAlderXFRule{0.0, TapsModeBit(_21TAPS), 100, kDefaultAmplitudeBound};

const std::vector<int> kFlags0And2 = {0, 2};
const std::vector<int> kEveryFlag = {0, 1, 2, 3};
const std::vector<int> kFlags023 = {0, 2, 3};
constexpr int32_t kFamilyThreeRange = 400;
constexpr double kFamilyThreeLmxFactor = 10.0;

} // namespace

const DefaultPlan kSi5346Defaults{ClockProgram::Si5346ClockOut, 26.5625, true, false, 0, kSiStage, Strobe::Always, _3TAPS, false,
     0, PRBS7, false, {{SplitAtFour(), true, {kRxInvert, kTxEnable, kPre, kPost, kMain}}}, false, nullptr, true,
     {true, true, false, kEveryFlag, true, PRBS7}};

const DefaultPlan kPacedSi5346Defaults{ClockProgram::Si5346ClockOut, 26.5625, true, false, 1000, kSiStage, Strobe::Always, _3TAPS,
     false, 1000, PRBS7, false, {{EachChannelPaced(), true, kMapleRows}}, false, &kMapleRule, false,
     {true, false, false, kFlags0And2, true, PRBS7}};

const DefaultPlan kLmxDefaults{ClockProgram::Lmx2582, 26.5625, false, false, 1000, kLmxStage, Strobe::Always, _3TAPS, true,
     1000, PRBS7, false, {{EachChannelPaced(), true, kMapleRows}}, true, &kMapleRule, false,
     {true, false, true, kFlags0And2, true, PRBS7}};
// Sixteen channels whatever the channel count: eight with a main tap of 168, eight with 50.
const DefaultPlan kSixteenChannelDefaults{ClockProgram::LineMode, 106.25, true, true, 0,
     {false, false, {Reg::kJitterOn, Reg::kClockSourceLmx}, true, false, 0, true}, Strobe::Always, _3TAPS, false, 0,
     PRBS31, true,
     {{Range(0, 8), true, SpruceFirstRows(168)},
      {Range(8, kMaxChannels), true, SpruceFirstRows(50)},
      {Range(0, 8), false, kSpruceSecondRows},
      {Range(8, kMaxChannels), false, kSpruceSecondRows}},
     true, &kSpruceRule, false, {false, false, true, kEveryFlag, false, PRBS7}};

const DefaultPlan kTwentyOneTapDefaults{ClockProgram::Lmx2582, 106.25, false, false, 1000,
     {false, true, {Reg::kJitterOn, Reg::kClockSourceLmx}, false, false, Reg::kModeTapsHigh, true}, Strobe::WithApply,
     _21TAPS, true, 1000, PRBS13, false, {{EachChannelPaced(), true, kAlderXFRows}}, true, &kAlderXFRule, false,
     {true, true, true, kEveryFlag, true, PRBS13}};
// Family three: the LMX2582 at ten times its reference, ranges of 0 to 400.
const DefaultPlan kFamilyThreeDefaults{ClockProgram::Lmx2582, 26.5625, false, false, 1000, kLmxStage, Strobe::Always, _3TAPS, true,
     1000, PRBS7, false, {{EachChannelPaced(), true, kMapleRows}}, true, &kMapleRule, false,
     {true, false, false, kFlags023, true, PRBS7}, IBERT_CLOCKMODE::REFCLK, 340, kFamilyThreeRange,
     kFamilyThreeLmxFactor, true};

const DefaultPlan kMonitorClockDefaults{ClockProgram::Lmx2582, 26.5625, false, false, 1000, kLmxStage, Strobe::Always, _7TAPS, true,
     1000, PRBS7, false, {{EachChannelPaced(), true, kAlderXENRows}}, false, &kMapleRule, false,
     {true, true, false, kEveryFlag, true, PRBS7}, IBERT_CLOCKMODE::MONITORCLK_CH0toCH3, 64, kFamilyThreeRange,
     kFamilyThreeLmxFactor, true};

namespace {

// The instrument-wide defaults as a record for the shared stage.
ConfigurationSettings GlobalDefaults(const DefaultPlan& plan) {
    ConfigurationSettings d;
    d.lineRate = plan.lineRate;
    d.fecMode = FEC_DISABLED;
    d.fecLinkMask = 0;
    d.clockSource = IBERT_CLOCKSOURCE::INTERNAL;
    d.clockMode = plan.clockMode;
    d.divider = plan.divider;
    d.eyeMode = PAM4;
    d.grayCoding = false;
    d.tapsMode = plan.tapsMode;
    d.inputFrequency = 0.0;
    std::fill(d.dspMode, d.dspMode + kMaxChannels, IBERT_DSPMODE(0));
    return d;
}

void Pause(long ms) {
    if (ms > 0) {
        PauseMilliseconds(ms);
    }
}

int ChannelCount(const ModelView& m) { return std::min(std::max(m.self->numberOfChannels, 0), kMaxChannels); }

void QueueDefaults(const ModelView& m, const DefaultPlan& plan, const DefaultPass& pass, ConfigBlock& block, int c) {
    if (pass.patterns) {
        const unsigned short txCode = PatternCode(m, plan.pattern, plan.generatorCodeForTx);
        const unsigned short rxCode = PatternCode(m, plan.pattern, false);
        if (txCode != kNoPattern) {
            m.self->pendingConfig.txPattern[c] = plan.pattern;
            block.AddWriteWord(Reg::kTxPattern, txCode, c);
        }
        if (rxCode != kNoPattern) {
            m.self->pendingConfig.rxPattern[c] = plan.pattern;
            block.AddWriteWord(Reg::kRxPattern, rxCode, c);
        }
    }
    for (const ChannelDefault& row : pass.rows) {
        if (row.store != nullptr) {
            row.store(m.self->pendingConfig, c, row.words.front());
        }
        if (row.reg == kNoRegister) {
            continue;
        }
        std::vector<unsigned short> words;
        for (int32_t w : row.words) {
            words.push_back(static_cast<unsigned short>(w & 0xFFFF));
        }
        block.AddWriteBlock(row.reg, words.data(), static_cast<int>(words.size()), c);
    }
}

// The channels some pass of the plan writes.
std::vector<int> PlanChannels(const ModelView& m, const DefaultPlan& plan) {
    std::vector<int> channels;
    for (const DefaultPass& pass : plan.passes) {
        for (int c = std::max(pass.pass.first, 0); c < PassEnd(m, pass.pass); ++c) {
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) {
                channels.push_back(c);
            }
        }
    }
    return channels;
}

// After every channel pass was accepted: the channels' defaults become active, and the settings
// the instrument is not told about are cleared in the active copy.
void CommitChannels(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.self->activeConfig;
    for (int c : PlanChannels(m, plan)) {
        a.txPattern[c] = m.self->pendingConfig.txPattern[c];
        a.rxPattern[c] = m.self->pendingConfig.rxPattern[c];
        for (const DefaultPass& pass : plan.passes) {
            for (const ChannelDefault& row : pass.rows) {
                if (row.committed && row.store != nullptr) {
                    row.store(a, c, row.words.front());
                }
            }
        }
        if (plan.copiesTapRecord) {
            const AdvancedAmplitude& p = m.self->pendingConfig.advancedAmplitude[c];
            AdvancedAmplitude& to = a.advancedAmplitude[c];
            to.mainTap = p.mainTap;
            to.postEmphasis = p.postEmphasis;
            to.preEmphasis = p.preEmphasis;
            to.innerLevel = p.innerLevel;
            to.outterLevel = p.outterLevel;
            to.scalingLevel = p.scalingLevel;
        }
        a.allTaps[c] = false;
        a.errorInsertionOn[c] = false;
        if (plan.active.noise) {
            a.noiseEnable[c] = false;
            a.noiseLevel[c] = 0;
            a.noiseTxPattern[c] = plan.active.noisePattern;
        }
        a.txInvert[c] = false;
        a.ctle[c] = 0;
        a.userPattern[c] = UserDefinedPatternDefinition{};
        a.rxEnable[c] = true;
        if (plan.calibration != nullptr) {
            DecideCalibrationMode(m, c, *plan.calibration);
        }
    }
}

// Active-only defaults that hold whatever the requests gave.
void ResetUnwrittenFields(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.self->activeConfig;
    if (plan.active.fec) {
        a.fecEnabled = false;
        a.fecPattern = FEC_Disabled;
    }
    a.preCoding = true;
    a.chipMode = true;
    a.ieeeMode = true;
    a.noiseLineRate = kNoiseLineRateDefault;
    a.noiseStatus = false;
    a.afeTrim = IBERT_AFETRIM_OPT(0);
    if (plan.active.statusFlag) {
        a.statusFlag = false;
    }
    const int channels = ChannelCount(m);
    if (channels == 4 || channels == 8) {
        const int entries = plan.active.rangesOfEight ? kRangeEntries : channels;
        for (int c = 0; c < entries; ++c) {
            a.amplitudeRange[c].minimum = 0;
            a.amplitudeRange[c].maximum = plan.rangeMaximum >= 0 ? plan.rangeMaximum : kRangeMaxima[c % 4];
        }
    }
}

// Active-only defaults of the clocking and jitter settings, set at the very end.
void ResetClosingFields(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.self->activeConfig;
    a.cdrDivider = 0;
    a.auxiliaryWord = 0;
    ClearJitterSettings(a);
    for (int flag : plan.active.modelFlags) {
        a.modelFlags[flag] = false;
    }
    a.shallowLoopback = false;
}

// Programs the clock the plan names.
ClockOutProgram ProgramClock(const ModelView& m, const DefaultPlan& plan) {
    bool programmed = false;
    switch (plan.clock) {
    case ClockProgram::Si5346ClockOut: {
        CommonBlock synthesizer(m.connection);
        return ProgramClockOut(m, synthesizer);
    }
    case ClockProgram::Lmx2582: {
        double output = kSynthesizerReferenceMHz * plan.lmxOutputFactor;
        programmed = TransferLmx2582(m, kSynthesizerReferenceMHz, output, m.self->pendingConfig.lineRate);
        if (!programmed) {
            ClockFailed(m); // the run's traffic ends here, as at any failed step
        }
        break;
    }
    case ClockProgram::LineMode:
        // Its answer decides nothing.
        m.self->pendingConfig.lineMode = 0;
        m.self->SetLineMode(0, true);
        programmed = true;
        break;
    }
    return programmed ? ClockOutProgram::Programmed : ClockOutProgram::Refused;
}

} // namespace

bool ResetConfigToDefaultBody(const ModelView& m, bool apply) {
    const DefaultPlan* plan = m.traits.defaults;
    if (plan == nullptr) {
        m.Report(kStatusNotSupported);
        return false;
    }
    if (!plan->leavesStatus) {
        m.Report(kStatusFailed);
    }
    if (plan->storesPendingRate) {
        m.self->pendingConfig.lineRate = plan->lineRate;
    }
    // No clock output for the default rate: nothing is sent (status 4).
    const ClockOutProgram clock = ProgramClock(m, *plan);
    if (clock == ClockOutProgram::NoBand) {
        return false;
    }
    bool accepted = clock == ClockOutProgram::Programmed;
    Pause(plan->clockPauseMs);
    if (plan->pendingFecEnabled) {
        m.self->pendingConfig.fecEnabled = true;
    }

    const ConfigurationSettings defaults = GlobalDefaults(*plan);
    GlobalStage stage = plan->stage;
    stage.applyStrobe = plan->strobe == Strobe::Always || apply;
    // The closing request goes out on this block with whatever the last common request left in it.
    CommonBlock common(m.connection);
    ConfigBlock channels(m.connection);
    if (accepted) {
        ConfigCommonBlock wide(m.connection);
        accepted = WriteGlobalStage(m, common, channels, wide, defaults, stage);
    } else {
        StoreGlobalFields(m.self->pendingConfig, defaults, stage);
    }
    Pause(plan->commonPauseMs);
    if (!plan->dspKeptForChannels) {
        channels.ClearBlocks();
    }
    for (const DefaultPass& pass : plan->passes) {
        accepted = accepted && WriteChannelPass(m, channels, pass.pass, [&](ConfigBlock& block, int c) {
                       QueueDefaults(m, *plan, pass, block, c);
                       return true;
                   });
    }
    if (accepted) {
        CommitChannels(m, *plan);
    }
    ResetUnwrittenFields(m, *plan);

    if (plan->rateBandCode) {
        m.self->pendingConfig.rateBandCode = SearchForDividerBody(m, plan->lineRate);
        common.AddWriteWord(Reg::kRateBandCode, static_cast<unsigned short>(m.self->pendingConfig.rateBandCode & 0xFFFF));
        const bool closed = common.Send();
        if (closed) {
            m.self->activeConfig.rateBandCode = m.self->pendingConfig.rateBandCode;
        }
        // A failure anywhere before the closing request fails the reset too.
        accepted = accepted && closed;
    } else if (accepted) {
        m.self->activeConfig.rateBandCode = m.self->pendingConfig.rateBandCode;
    }
    ResetClosingFields(m, *plan);
    return accepted;
}

} // namespace BertAcquisitionManager
} // namespace ZT
