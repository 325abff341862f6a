#include "models/operations/ApplyToAll.h"

#include "core/Pacing.h"

#include <algorithm>
#include <functional>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using S = ChannelStep;

// Transmitter plans. The Alder B, D and E plans and the later models' plans differ in the
// amplitude clamp only; BirchB settles at the end of every channel, and with an advanced record
// enables before it settles and sets error insertion last.
const std::vector<PlanStep> kTxPlan{{S::TxPattern, 1}, {S::Amplitude, 1}, {S::Error, 1},
                                    {S::TxEnable, 1},  {S::Settle, 0},    {S::UserPattern, 0}};
const std::vector<PlanStep> kTxPlanWithNoise{{S::TxPattern, 1}, {S::Amplitude, 1}, {S::Error, 1}, {S::TxEnable, 1},
                                             {S::Settle, 0},    {S::Noise, 0},     {S::UserPattern, 0}};
const std::vector<PlanStep> kTxPlanBirch{{S::TxPattern, 2}, {S::Amplitude, 2}, {S::Error, 2},   {S::TxEnable, 2},
                                         {S::Settle, 0},    {S::UserPattern, 1}, {S::Settle, 0}};
const std::vector<PlanStep> kTxPlanBirchAdvanced{{S::TxPattern, 1}, {S::Amplitude, 1},   {S::TxEnable, 1},
                                                 {S::Settle, 0},    {S::UserPattern, 0}, {S::Error, 0}};

const std::vector<PlanStep> kRxPlan{{S::RxPattern, 0}, {S::RxEnable, 0}, {S::DspMode, 0}};
const std::vector<PlanStep> kRxPlanWithCtle{{S::RxPattern, 0}, {S::RxEnable, 0}, {S::DspMode, 0}, {S::Ctle, 0}};
const std::vector<PlanStep> kRxPlanMapleE{{S::RxPattern, 1}, {S::DspMode, 1}, {S::Settle, 0}};

constexpr int32_t kTxSettleMs = 200;
constexpr int32_t kRxSettleMs = 100;

struct ApplyToAllRow {
    ModelId model;
    const std::vector<PlanStep>* tx;
    const std::vector<PlanStep>* txAdvanced;
    int32_t txSettleMs;
    int32_t txAdvancedSettleMs;
    bool clampAmplitude; // SetAmplitude gets at most the channel's active amplitude maximum
    const std::vector<PlanStep>* rx;
};

// One row per model, in ModelId order.
const ApplyToAllRow kRows[] = {
    {ModelId::AlderB, &kTxPlan, &kTxPlan, kTxSettleMs, kTxSettleMs, false, &kRxPlanWithCtle},
    {ModelId::AlderD, &kTxPlan, &kTxPlan, kTxSettleMs, kTxSettleMs, false, &kRxPlan},
    {ModelId::AlderE, &kTxPlan, &kTxPlan, kTxSettleMs, kTxSettleMs, false, &kRxPlan},
    {ModelId::AlderEN, &kTxPlanWithNoise, &kTxPlanWithNoise, kTxSettleMs, kTxSettleMs, true, &kRxPlan},
    {ModelId::BirchB, &kTxPlanBirch, &kTxPlanBirchAdvanced, kTxSettleMs, kTxSettleMs, true, &kRxPlanWithCtle},
    {ModelId::MapleD, &kTxPlan, &kTxPlan, kTxSettleMs, kTxSettleMs, true, &kRxPlan},
    {ModelId::MapleE, &kTxPlan, &kTxPlan, kTxSettleMs, 2 * kTxSettleMs, true, &kRxPlanMapleE},
};

const ApplyToAllRow& RowOf(ModelId model) { return kRows[static_cast<int32_t>(model)]; }

// Runs the plan on channels 0 .. count-1; `run` performs one step on one channel. A failing step
// ends the call with false after its failure pauses; settle steps only pause.
bool RunPlan(int32_t channels, const ChannelPlan& plan, const std::function<bool(ChannelStep, int)>& run) {
    const int count = std::min<int32_t>(channels, kMaxChannels);
    for (int c = 0; c < count; ++c) {
        for (const PlanStep& s : plan.steps) {
            if (s.step == ChannelStep::Settle) {
                PauseMilliseconds(plan.settleMs);
                continue;
            }
            if (!run(s.step, c)) {
                for (int i = 0; i < s.failurePauses; ++i) {
                    PauseMilliseconds(plan.settleMs);
                }
                return false;
            }
        }
    }
    return true;
}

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

} // namespace

ChannelPlan TxPlan(ModelId model, bool advanced) {
    const ApplyToAllRow& row = RowOf(model);
    return advanced ? ChannelPlan{*row.txAdvanced, row.txAdvancedSettleMs} : ChannelPlan{*row.tx, row.txSettleMs};
}

ChannelPlan RxPlan(ModelId model) { return ChannelPlan{*RowOf(model).rx, kRxSettleMs}; }

bool ApplyToAllTxChannelsBody(const ModelView& m, ConfigurationSettingForAllTXIbert& s, bool apply) {
    IBert& self = m.self;
    const ApplyToAllRow& row = RowOf(m.traits.id);
    PatternConfig pattern;
    pattern.patternType = s.patternType;
    pattern.invert = s.invert;
    // The record holds the limit before the index; the error record the index first.
    ErrorStruct error;
    error.mode = s.errorInsertionMode;
    error.index = s.errorInsertionIndex;
    error.limit = s.errorInsertionLimit;
    const bool userPattern = s.patternType == USERDEFINED;
    return RunPlan(m.channels, TxPlan(m.traits.id, s.useAdvancedAmplitude), [&](ChannelStep step, int c) {
        switch (step) {
        case S::TxPattern:
            return self.SetTxPattern(c, pattern, apply);
        case S::Amplitude:
            if (s.useAdvancedAmplitude) {
                return self.SetAdvancedAmplitude(c, s.advancedAmplitude, s.amplitudeResult, apply);
            }
            return self.SetAmplitude(
                c, row.clampAmplitude ? std::min(s.amplitude, m.active.amplitudeRange[c].maximum) : s.amplitude, apply);
        case S::Error:
            return s.errorInsertionOn ? self.SetErrorInsertion(c, error, apply) : self.StopErrorInsertion(c, apply);
        case S::TxEnable:
            return self.TxEnable(c, s.txEnable);
        case S::Noise:
            return RunNoiseSteps(self, s, c, apply);
        case S::UserPattern:
            return !userPattern || self.SetUserDefinedPattern(c, s.userPattern, apply);
        default:
            return false; // a receiver step has no place in a transmitter plan
        }
    });
}

bool ApplyToAllRxChannelsBody(const ModelView& m, const ConfigurationSettingForAllRXIbert& s, bool apply) {
    IBert& self = m.self;
    PatternConfig pattern;
    pattern.patternType = s.patternType;
    pattern.invert = s.invert;
    return RunPlan(m.channels, RxPlan(m.traits.id), [&](ChannelStep step, int c) {
        switch (step) {
        case S::RxPattern:
            return self.SetRxPattern(c, pattern, apply);
        case S::RxEnable:
            return self.RxEnable(c, s.rxEnable);
        case S::DspMode:
            return self.SetDSPmode(c, s.dspMode, apply);
        case S::Ctle:
            return self.SetCTLE(c, s.ctle, apply);
        default:
            return false; // a transmitter step has no place in a receiver plan
        }
    });
}

} // namespace BertAcquisitionManager
} // namespace ZT
