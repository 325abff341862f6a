/*
 * Applies one transmitter or receiver settings record to every channel by running the model's
 * plan, a list of steps that the model's ApplyToAllRow (reached through Traits) names. Each body
 * builds its pattern and error records once, picks the channels with Channels and hands RunPlan a
 * lambda that maps each ChannelStep to the model's own setter; RunPlan goes channel by channel
 * and, within a channel, step by step. Close then ends the call: on failure an optional pause and
 * false, otherwise nothing, a TxEnable loop, or a strobe, a pause and a re-application. The plans
 * are vectors in this file that several rows share.
 */
#include "models/operations/ApplyToAll.h"

#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "link/RegisterMap.h"
#include "models/operations/ChannelPatterns.h"

#include <algorithm>
#include <functional>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using S = ChannelStep;
// Short names keep the plan tables readable: kCaller hands on the caller's apply flag, while kTrue
// and kFalse replace it (see FlagOf).
constexpr auto kTrue = StepFlag::True;
constexpr auto kFalse = StepFlag::False;
constexpr auto kCaller = StepFlag::Caller;
constexpr auto kAfterChannel = StepFailure::EndsAfterChannel;
constexpr auto kIgnored = StepFailure::Ignored;

// A settle step keeps its pause in failureMs; RunPlan pauses for each entry and never passes the
// step to the step function.
PlanStep Settle(int32_t ms) { return PlanStep{S::Settle, {ms}}; }

// Transmitter plans. The Alder B, D and E plans and the later models' plans differ in the
// amplitude clamp only; BirchB settles at the end of every channel, and with an advanced record
// enables before it settles and sets error insertion last.
const std::vector<PlanStep> kTxPlan{{S::TxPattern, {200}}, {S::Amplitude, {200}}, {S::Error, {200}},
                                    {S::TxEnable, {200}},  Settle(200),           {S::UserPattern}};
// The noise steps come after the settle, so they run once the channel's transmitter is enabled.
const std::vector<PlanStep> kTxPlanWithNoise{{S::TxPattern, {200}}, {S::Amplitude, {200}}, {S::Error, {200}},
                                             {S::TxEnable, {200}},  Settle(200),           {S::Noise},
                                             {S::UserPattern}};
// Two failure pauses a step: a refused amplitude, for example, pauses 200 ms and then 200 ms
// before the call returns false. The closing Settle(200) runs at the end of every channel.
const std::vector<PlanStep> kTxPlanBirch{{S::TxPattern, {200, 200}}, {S::Amplitude, {200, 200}},
                                         {S::Error, {200, 200}},     {S::TxEnable, {200, 200}},
                                         Settle(200),                {S::UserPattern, {200}},
                                         Settle(200)};
// Error insertion comes last, after the user pattern, so the pattern is in place when the error is
// set.
const std::vector<PlanStep> kTxPlanBirchAdvanced{{S::TxPattern, {200}}, {S::Amplitude, {200}}, {S::TxEnable, {200}},
                                                 Settle(200),           {S::UserPattern},      {S::Error}};
// The plain plan with 400 ms failure pauses and a 400 ms settle.
const std::vector<PlanStep> kTxPlanMapleEAdvanced{{S::TxPattern, {400}}, {S::Amplitude, {400}}, {S::Error, {400}},
                                                  {S::TxEnable, {400}},  Settle(400),           {S::UserPattern}};
// Cedar sets no error insertion with an advanced record.
const std::vector<PlanStep> kTxPlanCedarAdvanced{{S::TxPattern, {200}}, {S::Amplitude, {200}}, {S::TxEnable, {200}},
                                                 Settle(200), {S::UserPattern}};
// HazelEL and MapleELN hand every setter true (the advanced amplitude the caller's flag), set the
// pattern again after the enables with a plain amplitude, and settle after the user pattern.
const std::vector<PlanStep> kTxPlanForced{
    {S::TxPattern, {200, 100}, kTrue}, {S::Amplitude, {200, 100}, kTrue}, {S::Error, {200, 100}, kTrue},
    {S::TxEnable, {200, 100}},         Settle(200),                       {S::TxPattern, {100}, kTrue},
    {S::Noise, {100}, kTrue},          {S::UserPattern, {}, kTrue, kAfterChannel}, Settle(100)};
// The same as kTxPlanForced without the second pattern step. A refused user pattern still lets the
// channel's Settle(100) run before the call ends.
const std::vector<PlanStep> kTxPlanForcedAdvanced{
    {S::TxPattern, {200, 100}, kTrue}, {S::Amplitude, {200, 100}, kTrue}, {S::Error, {200, 100}, kTrue},
    {S::TxEnable, {200, 100}},         Settle(200),                       {S::Noise, {100}, kTrue},
    {S::UserPattern, {}, kTrue, kAfterChannel}, Settle(100)};
// SpruceFX enables its transmitters only once every channel is set (the closing loop).
const std::vector<PlanStep> kTxPlanSpruce{
    {S::TxPattern, {100}, kTrue}, {S::Amplitude, {100}, kTrue}, {S::Error, {100}, kTrue},
    {S::TxPattern, {100}, kTrue}, {S::Noise, {100}, kTrue},     {S::UserPattern, {}, kTrue, kAfterChannel},
    Settle(100)};
// The advanced variant drops the second pattern step; neither Spruce plan has a TxEnable step,
// because the kEnableLoop closing enables the transmitters.
const std::vector<PlanStep> kTxPlanSpruceAdvanced{
    {S::TxPattern, {100}, kTrue}, {S::Amplitude, {100}, kTrue}, {S::Error, {100}, kTrue},
    {S::Noise, {100}, kTrue},     {S::UserPattern, {}, kTrue, kAfterChannel}, Settle(100)};
// The double-length user pattern takes the place of the plain user pattern.
const std::vector<PlanStep> kTxPlanAlderXF{{S::TxPattern, {200}}, {S::Amplitude, {200}}, {S::Error, {200}},
                                           {S::TxEnable, {200}},  Settle(200),           {S::Noise},
                                           {S::DoublePattern}};

// Receiver plans without failure pauses: a refused step ends the call at once.
const std::vector<PlanStep> kRxPlan{{S::RxPattern}, {S::RxEnable}, {S::DspMode}};
const std::vector<PlanStep> kRxPlanWithCtle{{S::RxPattern}, {S::RxEnable}, {S::DspMode}, {S::Ctle}};
// There is no receiver enable step; the channel settles 100 ms after its DSP mode.
const std::vector<PlanStep> kRxPlanMapleE{{S::RxPattern, {100}}, {S::DspMode, {100}}, Settle(100)};
// The VGA gain step takes the place of the DSP mode; it needs the capability words that
// kVgaApplyToAll reads first.
const std::vector<PlanStep> kRxPlanCedar{{S::RxPattern}, {S::RxEnable}, {S::VgaGain}};
// The DSP register written directly; only its refusal ends the loop, the close then pauses.
const std::vector<PlanStep> kRxPlanHazel{{S::RxPattern, {}, kCaller, kIgnored},
                                         {S::DspRegister, {}, kCaller, kAfterChannel},
                                         {S::Ctle, {}, kFalse, kIgnored},
                                         Settle(100)};
// The DSP mode is always applied; a refused CTLE lets the settle run before the call ends.
const std::vector<PlanStep> kRxPlanMapleELN{{S::RxPattern, {100}}, {S::DspMode, {100}, kTrue},
                                            {S::Ctle, {}, kCaller, kAfterChannel}, Settle(100)};
// MapleEN settles 100 ms after each channel's DSP mode, and before any false.
const std::vector<PlanStep> kRxPlanMapleEN{{S::RxPattern, {100}}, {S::RxEnable, {100}}, {S::DspMode, {100}},
                                           Settle(100)};
// Only the pattern is set; a refusal lets the 100 ms settle run, then the call ends with false.
const std::vector<PlanStep> kRxPlanSpruce{{S::RxPattern, {}, kCaller, kAfterChannel}, Settle(100)};
// The pattern step runs only when the caller's flag is set, with true, and a refusal of it is
// ignored. The DSP register is written without committing the active copy.
const std::vector<PlanStep> kRxPlanAlderXF{{S::RxPattern, {}, kTrue, kIgnored, When::WithApply},
                                           {S::DspRegisterOnly, {}, kCaller, kAfterChannel},
                                           {S::Ctle, {}, kFalse, kIgnored},
                                           Settle(100)};

// No closing step: a call whose channels all succeeded returns true.
constexpr ClosingPlan kNoClosing{};
// 300 ms after every transmitter enable, a refused one included.
constexpr ClosingPlan kEnableLoop{ClosingKind::TxEnableLoop, When::Always, 300, 0};
// Always strobes, then pauses 1000 ms; a failed channel loop also pauses 1000 ms before returning
// false.
constexpr ClosingPlan kHazelClosing{ClosingKind::StrobeThenReApply, When::Always, 1000, 1000};
// Strobes only when the caller's flag is set, otherwise sends an empty request; the pauses are the
// same as Hazel's.
constexpr ClosingPlan kAlderXFClosing{ClosingKind::StrobeThenReApply, When::WithApply, 1000, 1000};

} // namespace

// One model's apply-to-all variant: the two transmitter plans (chosen by the record's advanced
// flag), the receiver plan, their closings, the channels the transmitter plan visits and the
// amplitude clamp.
struct ApplyToAllRow {
    const std::vector<PlanStep>* tx;
    const std::vector<PlanStep>* txAdvanced;
    ClosingPlan txClosing;
    // The receiver body ignores this range and always visits 0 .. count - 1.
    ChannelRange txChannels;
    bool clampAmplitude; // SetAmplitude gets at most the channel's active amplitude maximum
    const std::vector<PlanStep>* rx;
    ClosingPlan rxClosing;
    bool rxReadsOptions; // the receiver plan reads the capability words first (the VGA word)
};

namespace {

// Short name for the usual channel range in the row table.
constexpr auto kCount = ChannelRange::Count;

} // namespace

// transmitter plans (plain, advanced record), closing, channels, amplitude clamp, receiver plan,
// closing, capability words first
const ApplyToAllRow kUnclampedApplyToAll{&kTxPlan, &kTxPlan, kNoClosing, kCount, false, &kRxPlan, kNoClosing, false};
const ApplyToAllRow kCtleApplyToAll{&kTxPlan, &kTxPlan, kNoClosing, kCount, false, &kRxPlanWithCtle, kNoClosing,
                                    false};
const ApplyToAllRow kClampedApplyToAll{&kTxPlan, &kTxPlan, kNoClosing, kCount, true, &kRxPlan, kNoClosing, false};
const ApplyToAllRow kNoiseApplyToAll{&kTxPlanWithNoise, &kTxPlanWithNoise, kNoClosing, kCount, true, &kRxPlan,
                                     kNoClosing, false};
const ApplyToAllRow kSettledChannelsApplyToAll{&kTxPlanBirch, &kTxPlanBirchAdvanced, kNoClosing, kCount, true,
                                               &kRxPlanWithCtle, kNoClosing, false};
const ApplyToAllRow kSlowPacedApplyToAll{&kTxPlan, &kTxPlanMapleEAdvanced, kNoClosing, kCount, true, &kRxPlanMapleE,
                                         kNoClosing, false};
const ApplyToAllRow kVgaApplyToAll{&kTxPlan, &kTxPlanCedarAdvanced, kNoClosing, kCount, true, &kRxPlanCedar,
                                   kNoClosing, true};
const ApplyToAllRow kForcedStrobedApplyToAll{&kTxPlanForced, &kTxPlanForcedAdvanced, kNoClosing, kCount, true,
                                             &kRxPlanHazel, kHazelClosing, false};
const ApplyToAllRow kForcedCtleApplyToAll{&kTxPlanForced, &kTxPlanForcedAdvanced, kNoClosing, kCount, true,
                                          &kRxPlanMapleELN, kNoClosing, false};
// The only row that visits the upper channels while the line mode is set and that enables the
// transmitters in a closing loop.
const ApplyToAllRow kEnableLoopApplyToAll{&kTxPlanSpruce, &kTxPlanSpruceAdvanced, kEnableLoop,
                                          ChannelRange::UpperOnLineMode, true, &kRxPlanSpruce, kNoClosing, false};
const ApplyToAllRow kDoublePatternApplyToAll{&kTxPlanAlderXF, &kTxPlanAlderXF, kNoClosing, kCount, true,
                                             &kRxPlanAlderXF, kAlderXFClosing, false};
// Every transmitter setter handed true, the receivers settled after each channel.
const ApplyToAllRow kForcedSettledApplyToAll{&kTxPlanForced, &kTxPlanForcedAdvanced, kNoClosing, kCount, true,
                                             &kRxPlanMapleEN, kNoClosing, false};

namespace {

// Dereferences the traits pointer, so every model whose plans are asked for needs a row.
const ApplyToAllRow& RowOf(ModelId model) { return *Traits(model).applyToAll; }

// Pauses for each entry in order; an empty list does not pause.
void PauseEach(const std::vector<int32_t>& pauses) {
    for (int32_t ms : pauses) {
        PauseMilliseconds(ms);
    }
}

// Caller passes `apply` on; True and False replace it with a fixed value.
bool FlagOf(StepFlag flag, bool apply) { return flag == StepFlag::Caller ? apply : flag == StepFlag::True; }

// The channels a plan visits, in order.
std::vector<int> Channels(const ModelView& m, ChannelRange range) {
    // The count is capped at kMaxChannels; a zero or negative count gives no channel, and RunPlan
    // then returns true without a call.
    int first = 0;
    int end = std::min<int32_t>(m.self->numberOfChannels, kMaxChannels);
    if (range == ChannelRange::UpperOnLineMode) {
        uint16_t lineMode = 0;
        // The line mode applies only when the word is read and its low byte is not zero; a failed
        // read keeps the normal range.
        if (ReadCommonWord(m, Reg::kLineMode, lineMode) && (lineMode & 0xFF) != 0) {
            // On line mode the range is 8 .. kMaxChannels - 1 whatever the channel count: with 4
            // channels and line mode 0x0001, channels 8 and up are visited.
            first = 8;
            end = kMaxChannels;
        }
    }
    std::vector<int> channels;
    for (int c = std::max(first, 0); c < end; ++c) {
        channels.push_back(c);
    }
    return channels;
}

// Runs the plan on `channels`; `run` performs one step on one channel with the flag it gets. A
// failing step ends the call as the step says; settle steps only pause.
bool RunPlan(const std::vector<int>& channels, const std::vector<PlanStep>& steps, bool apply,
             const std::function<bool(ChannelStep, int, bool)>& run) {
    for (int c : channels) {
        bool channelFailed = false;
        for (const PlanStep& s : steps) {
            // A settle step is handled before its `runs` condition is tested, so it always pauses.
            if (s.step == ChannelStep::Settle) {
                PauseEach(s.failureMs);
                continue;
            }
            // A step skipped by its condition counts neither as success nor as failure.
            if (!Runs(s.runs, apply)) {
                continue;
            }
            // A refusal marked Ignored is passed over like a success.
            if (run(s.step, c, FlagOf(s.flag, apply)) || s.failure == StepFailure::Ignored) {
                continue;
            }
            // Marks the channel failed and keeps going, so the channel's remaining steps, settles
            // included, still run.
            if (s.failure == StepFailure::EndsAfterChannel) {
                channelFailed = true;
                continue;
            }
            // Ends: the step's failure pauses run and the call stops; later channels are not
            // touched.
            PauseEach(s.failureMs);
            return false;
        }
        if (channelFailed) {
            return false;
        }
    }
    // True only when every channel completed.
    return true;
}

// The end of a call whose channels ran: `ran` is their outcome.
bool Close(const ModelView& m, const ClosingPlan& closing, const std::vector<int>& channels, bool ran, bool apply,
           const std::function<bool(int)>& enable) {
    // The closing step is skipped after a failure; only its failure pause runs (1000 ms for
    // Hazel).
    if (!ran) {
        if (closing.failurePauseMs > 0) {
            PauseMilliseconds(closing.failurePauseMs);
        }
        return false;
    }
    switch (closing.kind) {
    case ClosingKind::None:
        return true;
    case ClosingKind::TxEnableLoop: {
        for (int c : channels) {
            const bool enabled = enable(c);
            // The pause follows every enable, the refused one too, before the false is returned.
            PauseMilliseconds(closing.pauseMs);
            if (!enabled) {
                return false;
            }
        }
        return true;
    }
    case ClosingKind::StrobeThenReApply:
        // Leaves the switch to send the strobe below.
        break;
    }
    // Without the strobe the instrument still gets a configuration request, an empty one.
    const bool strobed = WriteCommonWords(m, Runs(closing.strobe, apply) ? std::vector<WordWrite>{kApplyStrobe}
                                                                         : std::vector<WordWrite>{});
    // The pause runs whether or not the strobe was accepted.
    PauseMilliseconds(closing.pauseMs);
    // The re-application runs only after an accepted strobe.
    return strobed && ReApplyNow(m);
}

// With noise off, one EnableNoise(false). With noise on, the enable, level and noise pattern, and
// the burst rate only for a user-defined noise pattern; the chain stops at the first refusal.
bool RunNoiseSteps(IBert& self, ConfigurationSettingForAllTXIbert& s, int c, bool apply) {
    if (!s.noiseEnable) {
        return self.EnableNoise(c, false, apply);
    }
    PatternConfig noisePattern;
    noisePattern.patternType = s.noisePatternType;
    return self.EnableNoise(c, true, apply) && self.SetNoiseLevel(c, s.noiseLevel, apply) &&
           self.SetNoiseTxPattern(c, noisePattern, apply) &&
           (s.noisePatternType != USERDEFINED ||
            self.SetNoiseBurstRate(c, s.noiseBurstRate, s.noiseBurstRateResult, apply));
}

bool WriteDspRegister(const ModelView& m, int c, IBERT_DSPMODE mode, bool commit) {
    // The pending copy takes the new mode before the write, so it holds it even when the write is
    // refused.
    m.self->pendingConfig.dspMode[c] = mode;
    // Only the low 16 bits of the mode reach the register.
    if (!WriteChannelWord(m, Reg::kDspMode, c, static_cast<unsigned short>(static_cast<uint32_t>(mode) & 0xFFFF))) {
        return false;
    }
    if (commit) {
        // The active copy follows only after an accepted write, and only for DspRegister.
        m.self->activeConfig.dspMode[c] = m.self->pendingConfig.dspMode[c];
    }
    return true;
}

} // namespace

// Returns a copy of the model's plan steps together with its closing.
ChannelPlan TxPlan(ModelId model, bool advanced) {
    const ApplyToAllRow& row = RowOf(model);
    return ChannelPlan{advanced ? *row.txAdvanced : *row.tx, row.txClosing};
}

ChannelPlan RxPlan(ModelId model) {
    const ApplyToAllRow& row = RowOf(model);
    return ChannelPlan{*row.rx, row.rxClosing};
}

bool ApplyToAllTxChannelsBody(const ModelView& m, ConfigurationSettingForAllTXIbert& s, bool apply) {
    IBert& self = *m.self;
    const ApplyToAllRow& row = *m.traits.applyToAll;
    PatternConfig pattern;
    pattern.patternType = s.patternType;
    pattern.invert = s.invert;
    // The record holds the limit before the index; the error record the index first.
    ErrorStruct error;
    error.mode = s.errorInsertionMode;
    error.index = s.errorInsertionIndex;
    error.limit = s.errorInsertionLimit;
    // Decided once for the record; user-pattern steps on other patterns succeed without a call.
    const bool userPattern = s.patternType == USERDEFINED;
    const std::vector<int> channels = Channels(m, row.txChannels);
    const ChannelPlan plan = TxPlan(m.traits.id, s.useAdvancedAmplitude);
    const bool ran = RunPlan(channels, plan.steps, apply, [&](ChannelStep step, int c, bool flag) {
        switch (step) {
        case S::TxPattern:
            return self.SetTxPattern(c, pattern, flag);
        case S::Amplitude:
            if (s.useAdvancedAmplitude) {
                // The advanced setter gets the caller's flag rather than the step's, and writes
                // its result back into the record.
                return self.SetAdvancedAmplitude(c, s.advancedAmplitude, s.amplitudeResult, apply);
            }
            // With the clamp, 900 against an active maximum of 800 sends 800; the plain setter
            // gets the step's flag.
            return self.SetAmplitude(
                c, row.clampAmplitude ? std::min(s.amplitude, m.self->activeConfig.amplitudeRange[c].maximum) : s.amplitude, flag);
        case S::Error:
            return s.errorInsertionOn ? self.SetErrorInsertion(c, error, flag) : self.StopErrorInsertion(c, flag);
        case S::TxEnable:
            // TxEnable takes no apply flag; the step's flag is unused here.
            return self.TxEnable(c, s.txEnable);
        case S::Noise:
            return RunNoiseSteps(self, s, c, flag);
        case S::UserPattern:
            return !userPattern || self.SetUserDefinedPattern(c, s.userPattern, flag);
        case S::DoublePattern:
            // Calls the body directly, without any apply flag.
            return !userPattern || SetUserDefinedDoublePatternBody(m, c, s.userDoublePattern);
        default:
            return false; // a receiver step has no place in a transmitter plan
        }
    });
    // The enable callback is used only by a TxEnableLoop closing.
    return Close(m, plan.closing, channels, ran, apply, [&](int c) { return self.TxEnable(c, s.txEnable); });
}

bool ApplyToAllRxChannelsBody(const ModelView& m, const ConfigurationSettingForAllRXIbert& s, bool apply) {
    IBert& self = *m.self;
    const ApplyToAllRow& row = *m.traits.applyToAll;
    PatternConfig pattern;
    pattern.patternType = s.patternType;
    pattern.invert = s.invert;
    // Zeroed, so when the words are not read no channel's VGA bit is set.
    unsigned long words[kFWOptionWordCount] = {};
    // A failed capability read ends the call before any channel is visited.
    if (row.rxReadsOptions && !self.ReadFWOptions(words, false)) {
        return false;
    }
    // Captured by reference, so it carries over from channel to channel.
    bool vgaRan = false;
    const std::vector<int> channels = Channels(m, ChannelRange::Count);
    const ChannelPlan plan = RxPlan(m.traits.id);
    const bool ran = RunPlan(channels, plan.steps, apply, [&](ChannelStep step, int c, bool flag) {
        switch (step) {
        case S::RxPattern:
            return self.SetRxPattern(c, pattern, flag);
        case S::RxEnable:
            return self.RxEnable(c, s.rxEnable);
        case S::DspMode:
            return self.SetDSPmode(c, s.dspMode, flag);
        case S::DspRegister:
        case S::DspRegisterOnly:
            return WriteDspRegister(m, c, s.dspMode, step == S::DspRegister);
        case S::Ctle:
            return self.SetCTLE(c, s.ctle, flag);
        case S::VgaGain:
            // Once a channel's gain was set, every later channel's is too.
            vgaRan = vgaRan || ((words[FWOPT_VGA_CHANNELS] >> c) & 1u) != 0;
            return !vgaRan || self.SetVGAgain(c, 1, s.vgaGain, 1, flag);
        default:
            return false; // a transmitter step has no place in a receiver plan
        }
    });
    // No shown receiver row closes with an enable loop; the callback answers true.
    return Close(m, plan.closing, channels, ran, apply, [](int) { return true; });
}

} // namespace BertAcquisitionManager
} // namespace ZT
