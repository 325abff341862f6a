#include "models/operations/DefaultConfiguration.h"

#include "core/Pacing.h"
#include "models/RegisterMap.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/PatternCodes.h"

#include <algorithm>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr double kDefaultLineRate = 26.5625;
constexpr int32_t kDefaultDivider = 340;
constexpr double kNoiseLineRateDefault = 29.0;
// Amplitude maxima of the default ranges, by channel modulo 4.
constexpr int32_t kRangeMaxima[4] = {460, 456, 463, 473};

// One default register of every channel and the field it stands for.
struct ChannelDefault {
    int reg;
    int32_t value;
    void (*store)(ConfigurationSettings& settings, int c, int32_t value);
};

const ChannelDefault kRxInvert{Reg::kRxInvert, 0, [](ConfigurationSettings& s, int c, int32_t v) {
                                   s.rxInvert[c] = v != 0;
                               }};
const ChannelDefault kTxEnable{Reg::kTxEnable, 1, [](ConfigurationSettings& s, int c, int32_t v) {
                                   s.txEnable[c] = v != 0;
                               }};
const ChannelDefault kPre{Reg::kPreEmphasis, 0, [](ConfigurationSettings& s, int c, int32_t v) {
                              s.advancedAmplitude[c].preEmphasis = v;
                          }};
const ChannelDefault kPost{Reg::kPostEmphasis, 0, [](ConfigurationSettings& s, int c, int32_t v) {
                               s.advancedAmplitude[c].postEmphasis = v;
                           }};
const ChannelDefault kMain{Reg::kMainTap, 1000, [](ConfigurationSettings& s, int c, int32_t v) {
                               s.advancedAmplitude[c].mainTap = v;
                           }};
const ChannelDefault kInner{Reg::kInnerEyeLevel, 1000, [](ConfigurationSettings& s, int c, int32_t v) {
                                s.advancedAmplitude[c].innerLevel = v;
                            }};
const ChannelDefault kOuter{Reg::kOuterEyeLevel, 2000, [](ConfigurationSettings& s, int c, int32_t v) {
                                s.advancedAmplitude[c].outterLevel = v;
                            }};
const ChannelDefault kScaling{Reg::kScalingLevel, 80, [](ConfigurationSettings& s, int c, int32_t v) {
                                  s.advancedAmplitude[c].scalingLevel = v;
                              }};
const ChannelDefault kAmplitude{Reg::kApproximateAmplitude, 460, [](ConfigurationSettings& s, int c, int32_t v) {
                                    s.amplitude[c] = v;
                                }};
const ChannelDefault kInsertion{Reg::kErrorInsertionMode, 0, [](ConfigurationSettings& s, int c, int32_t v) {
                                    s.errorInsertionIndex[c] = static_cast<uint8_t>(v >> 8);
                                    s.errorInsertionMode[c] = v & 7;
                                }};
const ChannelDefault kInsertionLimit{Reg::kErrorInsertionLimit, 0, [](ConfigurationSettings& s, int c, int32_t v) {
                                         s.errorInsertionLimit[c] = static_cast<uint8_t>(v & 0xFF);
                                     }};

// What a model's default configuration does. Both patterns (PRBS7) come first on every channel.
struct DefaultPlan {
    ModelId model;
    std::vector<ChannelDefault> channelRows;
    bool sendEachChannel;          // one send per channel, the block emptied only after channel 4
    long synthesizerPauseMs;       // after the synthesizer, whatever it answered
    long commonPauseMs;            // after the instrument-wide stage, however it ended
    long channelPauseMs;           // before each channel send
    bool rateBandCode;             // closing request: the rate-band code of the default rate
    bool calibrationRule;          // each channel's calibration mode decided against 0..460
    bool clearsStatusFlag;
    std::vector<int> clearedModelFlags;
};

const DefaultPlan kDefaultPlans[] = {
    {ModelId::AlderB, {kRxInvert, kTxEnable, kPre, kPost, kMain}, false, 0, 0, 0, true, false, true, {0, 1, 2, 3}},
    {ModelId::MapleE,
     {kRxInvert, kTxEnable, kPre, kPost, kMain, kInner, kOuter, kScaling, kAmplitude, kInsertion, kInsertionLimit},
     true, 1000, 1000, 200, false, true, false, {0, 2}},
};

const DefaultPlan* PlanFor(ModelId model) {
    for (const DefaultPlan& plan : kDefaultPlans) {
        if (plan.model == model) {
            return &plan;
        }
    }
    return nullptr;
}

// The instrument-wide defaults as a record for the shared stage.
ConfigurationSettings GlobalDefaults() {
    ConfigurationSettings d;
    d.lineRate = kDefaultLineRate;
    d.fecMode = FEC_DISABLED;
    d.fecLinkMask = 0;
    d.clockSource = IBERT_CLOCKSOURCE::INTERNAL;
    d.clockMode = IBERT_CLOCKMODE::REFCLK;
    d.divider = kDefaultDivider;
    d.eyeMode = PAM4;
    d.grayCoding = false;
    d.tapsMode = _3TAPS;
    std::fill(d.dspMode, d.dspMode + kMaxChannels, IBERT_DSPMODE(0));
    return d;
}

void Pause(long ms) {
    if (ms > 0) {
        PauseMilliseconds(ms);
    }
}

int ChannelCount(const ModelView& m) { return std::min(std::max(m.channels, 0), kMaxChannels); }

void QueueChannel(const ModelView& m, const DefaultPlan& plan, ConfigBlock& block, int c) {
    const unsigned short code = PatternCode(m, PRBS7, false);
    if (code != kNoPattern) {
        m.pending.txPattern[c] = PRBS7;
        QueueChannelWord(block, Reg::kTxPattern, c, code);
        m.pending.rxPattern[c] = PRBS7;
        QueueChannelWord(block, Reg::kRxPattern, c, code);
    }
    for (const ChannelDefault& row : plan.channelRows) {
        row.store(m.pending, c, row.value);
        QueueChannelWord(block, row.reg, c, row.value);
    }
}

// After the channel stage was accepted: the channels' defaults become active, and the settings the
// instrument is not told about are cleared in the active copy.
void CommitChannels(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.active;
    for (int c = 0; c < ChannelCount(m); ++c) {
        a.txPattern[c] = m.pending.txPattern[c];
        a.rxPattern[c] = m.pending.rxPattern[c];
        for (const ChannelDefault& row : plan.channelRows) {
            row.store(a, c, row.value);
        }
        a.allTaps[c] = false;
        a.errorInsertionOn[c] = false;
        a.noiseEnable[c] = false;
        a.noiseLevel[c] = 0;
        a.noiseTxPattern[c] = PRBS7;
        a.txInvert[c] = false;
        a.ctle[c] = 0;
        a.userPattern[c] = UserDefinedPatternDefinition{};
        a.rxEnable[c] = true;
        if (plan.calibrationRule) {
            DecideCalibrationMode(m, c, 0, kRangeMaxima[0]);
        }
    }
}

// Active-only defaults that hold whatever the requests gave.
void ResetUnwrittenFields(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.active;
    a.fecEnabled = false;
    a.fecPattern = FEC_Disabled;
    a.preCoding = true;
    a.chipMode = true;
    a.ieeeMode = true;
    a.noiseLineRate = kNoiseLineRateDefault;
    a.noiseStatus = false;
    a.afeTrim = IBERT_AFETRIM_OPT(0);
    if (plan.clearsStatusFlag) {
        a.statusFlag = false;
    }
    const int channels = ChannelCount(m);
    if (channels == 4 || channels == 8) {
        for (int c = 0; c < channels; ++c) {
            a.amplitudeRange[c].minimum = 0;
            a.amplitudeRange[c].maximum = kRangeMaxima[c % 4];
        }
    }
}

// Active-only defaults of the clocking and jitter settings, set at the very end.
void ResetClosingFields(const ModelView& m, const DefaultPlan& plan) {
    ConfigurationSettings& a = m.active;
    a.cdrDivider = 0;
    a.auxiliaryWord = 0;
    a.pmEnable = false;
    a.pmRjEnable = false;
    a.pmAmplitude = 0;
    a.pmFrequency = 0;
    a.pmRjAmplitude = 0;
    a.pmPrbsAmplitude = 0;
    a.pmDataSwing = 0;
    a.pmDataPattern = 0;
    a.fmEnable = false;
    a.fmRjEnable = false;
    a.fmAmplitude = 0;
    a.fmFrequency = 0;
    a.fmRjAmplitude = 0;
    a.fmShift = 0;
    for (int flag : plan.clearedModelFlags) {
        a.modelFlags[flag] = false;
    }
    a.shallowLoopback = false;
}

} // namespace

bool ResetConfigToDefaultBody(const ModelView& m) {
    const DefaultPlan* plan = PlanFor(m.traits.id);
    if (plan == nullptr) {
        m.Report(kStatusNotSupported);
        return false;
    }
    m.Report(kStatusFailed);
    m.pending.lineRate = kDefaultLineRate;
    double frequency = 0.0;
    if (!GetClockOutBody(m, frequency)) {
        return false;
    }
    CommonBlock synthesizer(m.connection);
    bool accepted = synthesizer.SetSilab(frequency);
    Pause(plan->synthesizerPauseMs);

    const ConfigurationSettings defaults = GlobalDefaults();
    // The closing request goes out on this block with whatever the last common request left in it.
    CommonBlock common(m.connection);
    if (accepted) {
        accepted = WriteGlobalStage(m, common, defaults, false);
    } else {
        StoreGlobalFields(m.pending, defaults, false);
    }
    Pause(plan->commonPauseMs);
    if (accepted) {
        accepted = WriteChannelStage(
            m, plan->sendEachChannel, plan->channelPauseMs,
            [&](ConfigBlock& block, int c) { QueueChannel(m, *plan, block, c); }, nullptr);
        if (accepted) {
            CommitChannels(m, *plan);
        }
    }
    ResetUnwrittenFields(m, *plan);

    if (plan->rateBandCode) {
        m.pending.rateBandCode = SearchForDividerBody(m, kDefaultLineRate);
        common.AddWriteWord(Reg::kRateBandCode, static_cast<unsigned short>(m.pending.rateBandCode & 0xFFFF));
        const bool closed = common.Send();
        if (closed) {
            m.active.rateBandCode = m.pending.rateBandCode;
        }
        // A failure anywhere before the closing request fails the reset too.
        accepted = accepted && closed;
    } else if (accepted) {
        m.active.rateBandCode = m.pending.rateBandCode;
    }
    ResetClosingFields(m, *plan);
    return accepted;
}

} // namespace BertAcquisitionManager
} // namespace ZT
