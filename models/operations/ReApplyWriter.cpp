#include "models/operations/ReApplyWriter.h"

#include "core/Pacing.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ChannelPass.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/NoisePatternCode.h"
#include "models/operations/PatternCodes.h"

#include <algorithm>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The noise-generator registers a pass rewrites on each channel.
enum class NoiseWrites {
    None,
    LevelAndEnable, // the level and the enable
    All,            // and, while the noise is on, its pattern (with its user pattern when it has one)
};

// Where the generator's user pattern comes from.
enum class UserPatternFrom {
    Active,        // the active single-length pattern
    PendingDouble, // the pending double-length pattern
};

struct ReApplyPass {
    ChannelPass pass;
    NoiseWrites noise;
    bool precoders; // the precoders and the extended reach, between the noise enable and its pattern
};

// Bit m: clock mode m reaches the clock-mode register.
constexpr uint32_t ModeBit(IBERT_CLOCKMODE mode) { return 1u << static_cast<int>(mode); }
constexpr uint32_t kEveryClockMode = ~0u;
constexpr uint32_t kMonitorAndReferenceClocks = ModeBit(IBERT_CLOCKMODE::MONITORCLK_CH0toCH3) |
                                                ModeBit(IBERT_CLOCKMODE::REFCLK) |
                                                ModeBit(IBERT_CLOCKMODE::MONITORCLK_CH4toCH7);
constexpr uint32_t kWithCleanClock = kMonitorAndReferenceClocks | ModeBit(IBERT_CLOCKMODE::CleanCLK);

// Which pending jitter sources set the jitter-on word.
enum class JitterWordFrom {
    PmOrFm,     // the sinusoidal PM and FM enables
    AnySource,  // any of the four, random jitter included, as the enables themselves decide
};

// What the re-apply does differently per model.
} // namespace

struct ReApplyRow {
    // The clock group.
    bool jitterWord;            // first, the jitter-on word from the pending jitter enables
    uint32_t clockModes;        // the active clock modes written to the clock-mode register
    bool cleanClockWithJitter;  // while a pending jitter source is on, the clock mode goes out as CleanCLK
    bool clockSourceAgain;      // once accepted, the clock source is added and the group sent again
    // The channels.
    UserPatternFrom userPattern;
    bool tapsCarriedAcross;     // after a taps-mode change, the taps are copied across the modes first
    ShortList<ReApplyPass, 2> passes;
    // The close, on every path.
    long closingPauseMs;
    int ctleChannels;           // SetCTLE with the active value, channels 0 on
    int txEnableChannels;       // then TxEnable with the active value; the last one's answer counts
    JitterWordFrom jitterFrom = JitterWordFrom::PmOrFm;
};

namespace {

constexpr ChannelPass Split(ShortList<int, 4> after, long pauseEachChannelMs = 0, long pauseAfterSplitMs = 0,
                  int first = 0, int end = kToChannelCount) {
    ChannelPass pass;
    pass.first = first;
    pass.end = end;
    pass.splitAfter = after;
    pass.pauseEachChannelMs = pauseEachChannelMs;
    pass.pauseAfterSplitMs = pauseAfterSplitMs;
    return pass;
}

// One request cannot carry eight channels' registers: the block goes out after channel 4.
constexpr ShortList<ReApplyPass, 2> kPlainPass = {{Split({4}), NoiseWrites::None, false}};
constexpr ShortList<ReApplyPass, 2> kNoisePass = {{Split({4}), NoiseWrites::All, false}};

constexpr auto kActive = UserPatternFrom::Active;
constexpr auto kAnyJitterSource = JitterWordFrom::AnySource;

} // namespace

// jitter word, clock modes, CleanCLK with jitter, clock source again, user pattern, taps carried
// across, passes, closing pause, SetCTLE channels, TxEnable channels
const ReApplyRow kPlainReApply{false, kEveryClockMode, false, false, kActive, false, kPlainPass, 0, 0, 0};
const ReApplyRow kPausedPlainReApply{false, kEveryClockMode, false, false, kActive, false, kPlainPass, 2000, 0, 0};
const ReApplyRow kLongPausedPlainReApply{false, kEveryClockMode, false, false, kActive, false, kPlainPass, 4000, 0, 0};
const ReApplyRow kPausedNoiseReApply{false, kEveryClockMode, false, false, kActive, false, kNoisePass, 2000, 0, 0};
const ReApplyRow kNoiseThenEnablesReApply{false, kEveryClockMode, false, false, kActive, false, kNoisePass, 2000, 0, 8};
const ReApplyRow kSixteenChannelReApply{true, kEveryClockMode, false, true, kActive, false,
                                        {{Split({4, 8}, 0, 100), NoiseWrites::All, false}}, 2000, 16, 16};
const ReApplyRow kPacedCleanClockReApply{true, kWithCleanClock, false, false, kActive, true,
                                         {{Split({4}, 200), NoiseWrites::All, false}}, 2000, 8, 8};
// Eight channels and then, only when they were accepted, the other eight.
const ReApplyRow kTwoHalvesReApply{true, kWithCleanClock, false, false, kActive, false,
                                   {{Split({4}, 200), NoiseWrites::All, true},
                                    {Split({11}, 200, 0, 8, 16), NoiseWrites::LevelAndEnable, false}},
                                   2000, 0, 8};
const ReApplyRow kDoublePatternReApply{true, kMonitorAndReferenceClocks, true, false, UserPatternFrom::PendingDouble,
                                       false, kPlainPass, 2000, 0, 0};
// Family three: no clock-mode word for a mode outside the model's table; one closes with its eight
// transmitter enables.
const ReApplyRow kCleanClockEnablesReApply{true, kWithCleanClock, false, false, kActive, false, kNoisePass, 2000,
                                           0, 8, kAnyJitterSource};
const ReApplyRow kReferenceClockReApply{true, kMonitorAndReferenceClocks, true, false, kActive, false, kNoisePass,
                                        2000, 0, 0, kAnyJitterSource};

namespace {

constexpr long kSettleBeforeMs = 100;

// Sends the clock group; true when its last send was accepted.
bool WriteClockGroup(const ModelView& m, const ReApplyRow& row) {
    const ConfigurationSettings& a = m.self->activeConfig;
    const ConfigurationSettings& p = m.self->pendingConfig;
    const bool jitter = p.pmEnable || p.fmEnable;
    const bool anyJitter = jitter || p.pmRjEnable || p.fmRjEnable;
    std::vector<WordWrite> writes;
    if (row.jitterWord) {
        const bool on = row.jitterFrom == JitterWordFrom::AnySource ? anyJitter : jitter;
        writes.push_back({Reg::kJitterOn, static_cast<unsigned short>(on ? 1 : 0)});
    }
    const int mode = static_cast<int>(a.clockMode);
    if (row.cleanClockWithJitter && jitter) {
        writes.push_back({Reg::kClockMode, static_cast<unsigned short>(IBERT_CLOCKMODE::CleanCLK)});
    } else if (mode >= 0 && mode < 32 && (row.clockModes & (1u << mode)) != 0) {
        writes.push_back({Reg::kClockMode, static_cast<unsigned short>(mode)});
    }
    if (a.clockMode == IBERT_CLOCKMODE::MONITORCLK_CH0toCH3 || a.clockMode == IBERT_CLOCKMODE::MONITORCLK_CH4toCH7) {
        writes.push_back({Reg::kDivider, static_cast<unsigned short>(a.divider & 0xFFFF)});
    }
    if (!WriteCommonWords(m, writes)) {
        return false;
    }
    if (!row.clockSourceAgain) {
        return true;
    }
    // The second request repeats the first, with the clock source after it.
    writes.push_back({Reg::kClockSourceLmx, ClockSourceWord(a.clockSource)});
    return WriteCommonWords(m, writes);
}

void Word(ConfigBlock& block, int reg, int channel, int32_t value) {
    block.AddWriteWord(reg, static_cast<unsigned short>(value & 0xFFFF), channel);
}

// A type the model cannot translate goes out as code 0.
void PatternCodeWord(const ModelView& m, ConfigBlock& block, int reg, int channel, IBERT_PATTERNTYPE type,
                     bool generator) {
    const unsigned short code = PatternCode(m, type, generator);
    Word(block, reg, channel, code == kNoPattern ? 0 : code);
}

// After a taps-mode change the taps the new mode writes come from the ones the old mode used.
void CarryTapsAcross(AdvancedAmplitude& amp, IBERT_TAPSMODE mode) {
    if (mode == _3TAPS) {
        amp.preEmphasis = amp.taps[0];
        amp.mainTap = amp.taps[1];
        amp.postEmphasis = amp.taps[2];
    } else if (mode == _7TAPS) {
        amp.taps[0] = amp.preEmphasis;
        amp.taps[1] = amp.mainTap;
        amp.taps[2] = amp.postEmphasis;
    }
}

void QueueNoise(const ModelView& m, const ReApplyPass& pass, ConfigBlock& block, int c) {
    const ConfigurationSettings& a = m.self->activeConfig;
    if (pass.noise == NoiseWrites::None) {
        return;
    }
    Word(block, Reg::kNoiseLevel, c, a.noiseLevel[c]);
    Word(block, Reg::kNoiseEnable, c, a.noiseEnable[c]);
    if (pass.precoders) {
        Word(block, Reg::kTxPrecoder, c, a.txPrecoder[c]);
        Word(block, Reg::kRxPrecoder, c, a.rxPrecoder[c]);
        Word(block, Reg::kRxExtendedReach, c, a.rxExtendedReach[c]);
    }
    const int32_t code = NoisePatternCode(a.noiseTxPattern[c]);
    if (pass.noise != NoiseWrites::All || !a.noiseEnable[c] || code < 0) {
        return;
    }
    Word(block, Reg::kNoisePattern, c, code);
    if (a.noiseTxPattern[c] == USERDEFINED) {
        QueueUserPattern(block, c, a.noiseUserPattern[c], kNoiseUserPattern);
    }
}

void QueueReApplied(const ModelView& m, const ReApplyRow& row, const ReApplyPass& pass, uint16_t mask,
                  ConfigBlock& block, int c) {
    ConfigurationSettings& a = m.self->activeConfig;
    if ((mask & 1u) != 0) {
        PatternCodeWord(m, block, Reg::kTxPattern, c, a.txPattern[c], true);
        if (a.txPattern[c] == USERDEFINED) {
            if (row.userPattern == UserPatternFrom::PendingDouble) {
                QueueDoubleUserPattern(block, c, m.self->pendingConfig.userDoublePattern[c]);
            } else {
                QueueUserPattern(block, c, a.userPattern[c]);
            }
        }
    }
    PatternCodeWord(m, block, Reg::kRxPattern, c, a.rxPattern[c], false);
    Word(block, Reg::kRxInvert, c, a.rxInvert[c]);
    if (row.tapsCarriedAcross && m.self->tapsModeChanged) {
        CarryTapsAcross(a.advancedAmplitude[c], a.tapsMode);
    }
    QueueTapsRegisters(block, c, a.advancedAmplitude[c], TapsLayoutOf(m.traits.id, a.tapsMode), a.eyeMode);
    QueueNoise(m, pass, block, c);
}

} // namespace

bool ReApplyConfigurationBody(const ModelView& m, uint16_t mask) {
    if (m.traits.reApply == ReApplyRoute::Direct) {
        return m.self->IBert::ReApplyConfiguration(mask);
    }
    return ReApplyActiveConfiguration(m, mask, 0);
}

bool ReApplyActiveConfiguration(const ModelView& m, uint16_t mask, int32_t) {
    const ReApplyRow* found = m.traits.reApplyWrites;
    if (found == nullptr) {
        m.Report(kStatusNotSupported);
        return false;
    }
    const ReApplyRow& row = *found;
    m.Report(kStatusFailed);
    PauseMilliseconds(kSettleBeforeMs);
    bool accepted = WriteClockGroup(m, row);
    ConfigBlock block(m.connection);
    for (const ReApplyPass& pass : row.passes) {
        accepted = accepted && WriteChannelPass(m, block, pass.pass, [&](ConfigBlock& queue, int c) {
                       QueueReApplied(m, row, pass, mask, queue, c);
                       return true;
                   });
    }
    // The close runs on every path: what the instrument took is settled, and the transmitters and
    // equalisers get their values again even when a group above was refused.
    if (row.tapsCarriedAcross) {
        m.self->tapsModeChanged = false;
    }
    if (row.closingPauseMs > 0) {
        PauseMilliseconds(row.closingPauseMs);
    }
    for (int c = 0; c < row.ctleChannels; ++c) {
        m.self->SetCTLE(c, m.self->activeConfig.ctle[c], false);
    }
    bool enabled = true;
    for (int c = 0; c < row.txEnableChannels; ++c) {
        enabled = m.self->TxEnable(c, m.self->activeConfig.txEnable[c]);
    }
    return accepted && enabled;
}

} // namespace BertAcquisitionManager
} // namespace ZT
