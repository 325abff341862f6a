#include "models/operations/SignallingModes.h"

#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "models/SetterConvention.h"
#include "models/operations/ChannelRefusals.h"
#include "models/operations/DspModePlan.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The taps mode owns bit 9 alone and sets it for every mode but _3TAPS...
constexpr TapsBitsRule kTapsBitNine{Reg::kModeTaps, Reg::kModeTaps, {{_3TAPS, 0}, {}}, 1};
// ...or bits 9 and 10: _10TAPS sets bit 10, the unnamed mode 5 bit 9, any other mode neither...
constexpr TapsBitsRule kTapsTenOrFive{Reg::kModeTaps | Reg::kModeTapsHigh, 0,
                                      {{_10TAPS, Reg::kModeTapsHigh}, {5, Reg::kModeTaps}}, 2};
// ...or bits 9 and 10: _21TAPS sets both, any other mode bit 10 alone.
constexpr TapsBitsRule kTapsTwentyOne{Reg::kModeTaps | Reg::kModeTapsHigh, Reg::kModeTapsHigh,
                                      {{_21TAPS, Reg::kModeTaps | Reg::kModeTapsHigh}, {}}, 1};

// Strobe and re-application with the apply flag, no wait.
constexpr SetterTail kWithApply = FamilyOneTail();
// The same after the model's short readiness wait...
constexpr SetterTail kWithApplyAfterWait{When::WithApply, When::WithApply, TailWait::Short, CommitPoint::AfterReApply};
// ...both whatever the apply flag says...
constexpr SetterTail kAlwaysAfterWait{When::Always, When::Always, TailWait::Short, CommitPoint::AfterReApply};
// ...or the strobe with the apply flag and the re-application whatever it says.
constexpr SetterTail kReApplyAlwaysAfterWait{When::WithApply, When::Always, TailWait::Short,
                                             CommitPoint::AfterReApply};

// The taps mode is active before the re-application, which must write the taps of the new mode.
constexpr SetterTail CopiedFirst(SetterTail tail) {
    tail.commit = CommitPoint::BeforeReApply;
    return tail;
}

constexpr ModeChangeTails kFamilyOneTails{kWithApply, kWithApply, CopiedFirst(kWithApply), kWithApply};
constexpr ModeChangeTails kStrobedTails{kAlwaysAfterWait, kAlwaysAfterWait, CopiedFirst(kAlwaysAfterWait),
                                        kAlwaysAfterWait};
constexpr ModeChangeTails kWaitedTails{kWithApplyAfterWait, kWithApplyAfterWait, CopiedFirst(kWithApplyAfterWait),
                                         kAlwaysAfterWait};
constexpr ModeChangeTails kTenOrFiveTails{kAlwaysAfterWait, kWithApplyAfterWait, CopiedFirst(kAlwaysAfterWait),
                                         kAlwaysAfterWait};
constexpr ModeChangeTails kTwentyOneTails{kWithApplyAfterWait, kReApplyAlwaysAfterWait,
                                        CopiedFirst(kReApplyAlwaysAfterWait), kAlwaysAfterWait};
constexpr ModeChangeTails kQuietTails{kAlwaysAfterWait, kAlwaysAfterWait, CopiedFirst(kAlwaysAfterWait),
                                        kWithApplyAfterWait};
constexpr ModeChangeTails kWithApplyTails{kWithApplyAfterWait, kWithApplyAfterWait, CopiedFirst(kWithApplyAfterWait),
                                          kWithApplyAfterWait};

constexpr EyeModeStatus kFailedFirst = EyeModeStatus::FailedFirst;

// Eye modes with a bit of their own; any other mode m tests bit (3 - m) mod 64.
struct EyeModeBit {
    int32_t mode;
    int bit;
};
constexpr EyeModeBit kEyeModeBits[] = {{PAM4, 4}, {NRZ, 3}, {2, 1}, {3, 0}};

// Gray coding is offered by bit 1 of the eye-mode word.
constexpr int kGrayCodingBit = 1;
constexpr int kShallowLoopbackBit = 0;
// MapleE's own re-apply takes a second value; its DSP-mode setter passes this one.
constexpr int32_t kDspReApplySettle = 100;

const SignallingRow& RowOf(const ModelView& m) { return *m.traits.signalling; }

bool TrimsTheFrontEnd(const ModelView& m) { return RowOf(m).afeTrim; }

} // namespace

// Family two accepts any AFE trim option and changes nothing.
const SignallingRow kFamilyOneSignalling{false, kTapsBitNine, kFamilyOneTails, kFailedFirst};
const SignallingRow kTrimmingSignalling{true, kTapsBitNine, kFamilyOneTails, kFailedFirst};
const SignallingRow kStrobedSignalling{false, kTapsBitNine, kStrobedTails, kFailedFirst};
const SignallingRow kWaitedSignalling{false, kTapsBitNine, kWaitedTails, kFailedFirst};
const SignallingRow kTenOrFiveTapsSignalling{false, kTapsTenOrFive, kTenOrFiveTails, kFailedFirst};
const SignallingRow kTwentyOneTapsSignalling{false, kTapsTwentyOne, kTwentyOneTails, kFailedFirst};
const SignallingRow kQuietEyeModeSignalling{false, kTapsBitNine, kQuietTails, EyeModeStatus::Untouched};
const SignallingRow kWithApplySignalling{false, kTapsBitNine, kWithApplyTails, EyeModeStatus::RefusalOnly};

const SignallingRow* SignallingOf(ModelId model) { return Traits(model).signalling; }

int EyeModeOptionBit(int32_t mode) {
    for (const EyeModeBit& entry : kEyeModeBits) {
        if (entry.mode == mode) {
            return entry.bit;
        }
    }
    // Wide arithmetic: 3 - m must not overflow for the most negative mode.
    return static_cast<int>((((3 - static_cast<int64_t>(mode)) % 64) + 64) % 64);
}

bool EyeModeKnown(const ModelView& m, int32_t mode) {
    return m.traits.rules.eyeModes == EyeModeRange::ByResidue || (mode >= 0 && mode <= 3);
}

TapsBits TapsModeBits(ModelId model, int32_t mode) {
    const SignallingRow* row = SignallingOf(model);
    if (row == nullptr) {
        return {0, 0};
    }
    const TapsBitsRule& rule = row->taps;
    for (int i = 0; i < rule.listedCount; ++i) {
        if (rule.listed[i].mode == mode) {
            return {rule.field, rule.listed[i].set};
        }
    }
    return {rule.field, rule.otherwise};
}

bool SetEyeModeBody(const ModelView& m, IBERT_EYEMODE_POPLAR mode, bool apply) {
    const EyeModeStatus status = RowOf(m).eyeModeStatus;
    if (status == EyeModeStatus::FailedFirst) {
        m.Report(kStatusFailed);
    }
    const int32_t refusal = status == EyeModeStatus::Untouched ? kLeaveStatus : m.traits.capabilityRefusal;
    // A mode the family does not know is refused before its bit is sought.
    if (!EyeModeKnown(m, mode)) {
        if (refusal != kLeaveStatus) {
            m.Report(refusal);
        }
        return false;
    }
    if (!RequireOption(m, FWOPT_EYE_MODES, EyeModeOptionBit(mode), refusal)) {
        return false;
    }
    m.self->pendingConfig.eyeMode = mode;
    const bool nrz = (static_cast<int32_t>(mode) & 1) != 0;
    return ChangeModeBits(m, Reg::kModeNrz, nrz ? Reg::kModeNrz : 0, apply, RowOf(m).tails.eyeMode,
                          [&] { m.self->activeConfig.eyeMode = m.self->pendingConfig.eyeMode; });
}

bool SetGrayCodingBody(const ModelView& m, bool enable, bool apply) {
    m.Report(kStatusFailed);
    if (m.self->activeConfig.eyeMode != PAM4) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    if (!RequireOption(m, FWOPT_EYE_MODES, kGrayCodingBit)) {
        return false;
    }
    m.self->pendingConfig.grayCoding = enable;
    return ChangeModeBits(m, Reg::kModeGrayCoding, enable ? Reg::kModeGrayCoding : 0, apply,
                          RowOf(m).tails.grayCoding, [&] { m.self->activeConfig.grayCoding = m.self->pendingConfig.grayCoding; });
}

bool GetGrayCodingBody(const ModelView& m, bool* enabled) {
    m.Report(kStatusFailed);
    if (enabled == nullptr) {
        return false;
    }
    if (m.self->activeConfig.eyeMode != PAM4) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, word)) {
        return false;
    }
    *enabled = (word & Reg::kModeGrayCoding) != 0;
    return true;
}

bool SetTapsModeBody(const ModelView& m, IBERT_TAPSMODE mode, bool apply) {
    m.Report(kStatusFailed);
    m.self->pendingConfig.tapsMode = mode;
    const TapsBits bits = TapsModeBits(m.traits.id, mode);
    return ChangeModeBits(m, bits.field, bits.set, apply, RowOf(m).tails.tapsMode, [&] {
        m.self->activeConfig.tapsMode = m.self->pendingConfig.tapsMode;
        // The re-application of the models that carry taps across a mode change reads it.
        m.self->tapsModeChanged = true;
    });
}

bool SetAFETrimBody(const ModelView& m, IBERT_AFETRIM_OPT option, bool apply) {
    m.Report(kStatusFailed);
    if (!TrimsTheFrontEnd(m)) {
        return true;
    }
    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, word)) {
        return false;
    }
    m.self->pendingConfig.afeTrim = option;
    // Only the option's two low bits fit the register; the configuration keeps the whole value.
    const uint16_t field = static_cast<uint16_t>((static_cast<uint32_t>(option) & 3u) << Reg::kModeAfeTrimShift);
    const bool sent = WriteModeRegister(m, static_cast<uint16_t>((word & ~Reg::kModeAfeTrim) | field), apply);
    return FinishSetter(m, sent, apply, CommitPoint::AfterReApply, [&] { m.self->activeConfig.afeTrim = m.self->pendingConfig.afeTrim; });
}

bool SetShallowLoopbackBody(const ModelView& m, bool enable, bool apply) {
    m.Report(kStatusFailed);
    FWOptionWords words{};
    if (!FetchOptionWords(m, words)) {
        return false;
    }
    // An instrument without the loopback answers as a failed request, not as a missing option.
    if (((words[FWOPT_SHALLOW_LOOPBACK] >> kShallowLoopbackBit) & 1u) == 0) {
        return false;
    }
    m.self->pendingConfig.shallowLoopback = enable;
    // With the loopback on, the generator patterns stay as the instrument holds them.
    const int32_t mask = enable ? 0xFFFE : 0xFFFF;
    return ChangeModeBits(
        m, Reg::kModeShallowLoopback, enable ? Reg::kModeShallowLoopback : 0, apply, RowOf(m).tails.shallowLoopback,
        [&] { m.self->activeConfig.shallowLoopback = m.self->pendingConfig.shallowLoopback; }, mask);
}

bool SetDSPmodeBody(const ModelView& m, int channel, IBERT_DSPMODE mode, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const uint16_t mask = DspModeMask(m.traits.id, mode);
    FWOptionWords words{};
    if (mask == 0 || !FetchOptionWords(m, words) || (words[FWOPT_DSP_MODES] & mask) == 0) {
        m.Report(RefusalStatus(m.traits.id, Refusal::DspMode));
        return false;
    }
    const DspModePlan& plan = m.traits.dspMode->plan;
    m.self->pendingConfig.dspMode[channel] = mode;
    const bool written = !Runs(plan.registerWrite, apply) ||
                         WriteChannelWord(m, Reg::kDspMode, channel, static_cast<unsigned short>(mode));
    // Without the strobe the instrument still gets a configuration request, an empty one; after a
    // refused register it gets neither.
    const bool sent =
        written && WriteCommonWords(m, Runs(plan.strobe, apply) ? std::vector<WordWrite>{kApplyStrobe}
                                                                : std::vector<WordWrite>{});
    if (plan.pauseMs > 0) {
        PauseMilliseconds(plan.pauseMs);
    }
    if (plan.ctleRewrite) {
        m.self->SetCTLE(channel, m.self->activeConfig.ctle[channel], false);
    }
    const SetterTail tail{When::Never, plan.reApply, plan.readinessWait ? TailWait::Short : TailWait::None,
                          CommitPoint::BeforeReApply};
    return FinishSetter(
        m, sent, apply, tail, [&] { m.self->activeConfig.dspMode[channel] = m.self->pendingConfig.dspMode[channel]; }, kRouteMask,
        kDspReApplySettle);
}

bool SetCTLEBody(const ModelView& m, int channel, int value) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    m.self->pendingConfig.ctle[channel] = value;
    if (!WriteChannelWord(m, Reg::kCtle, channel, static_cast<unsigned short>(value & 0xFFFF))) {
        return false;
    }
    const auto commit = [&] { m.self->activeConfig.ctle[channel] = m.self->pendingConfig.ctle[channel]; };
    if (m.traits.dspMode->ctle == CtleTail::Commit) {
        commit();
        return true;
    }
    // Every call strobes and re-applies, whatever the apply flag.
    const bool strobed = WriteCommonWords(m, {kApplyStrobe});
    PauseMilliseconds(kCtleReApplyPauseMs);
    const SetterTail tail{When::Never, When::Always, TailWait::None, CommitPoint::AfterReApply};
    return FinishSetter(m, strobed, true, tail, commit);
}

} // namespace BertAcquisitionManager
} // namespace ZT
