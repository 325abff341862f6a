#include "models/operations/FecModeSelection.h"

#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/SetterConvention.h"
#include "models/operations/SignallingModes.h"

#include <limits>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int32_t kNoBound = std::numeric_limits<int32_t>::max();
constexpr int32_t kNoFloor = std::numeric_limits<int32_t>::min();

// Family one: no waits, the strobe and re-application with the apply flag.
constexpr SetterTail kWithApply = FamilyOneTail();
// Family two: the strobe and re-application whatever the apply flag says (W), both only with it
// (A), or the strobe with it and the re-application whatever it says (S). The waits are the row's.
constexpr SetterTail kAlways{When::Always, When::Always, TailWait::None, CommitPoint::AfterReApply};
constexpr SetterTail kOnlyWithApply{When::WithApply, When::WithApply, TailWait::None, CommitPoint::AfterReApply};
constexpr SetterTail kReAppliedAlways{When::WithApply, When::Always, TailWait::None, CommitPoint::AfterReApply};

constexpr ReadinessWait kTwoSeconds = PauseOnly(2000);

} // namespace

// accepted modes (lowest, highest), regime limit, link rate, eye rule, writes the pattern, after a
// refused FEC byte, wait before disabling, Si5346, strobes, wait after the mode word, tail
const FecModeRow kFamilyOneFec{kNoFloor, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4Only, false,
                               FecSendFailure::Stops, kNoWait, false, FecStrobes::WithModeWord, kNoWait, kWithApply};
const FecModeRow kPatternWritingFec{40, kNoBound, 23.0, FecLinkRate::LinkShare, FecEyeRule::Any, true,
                                    FecSendFailure::Stops, kNoWait, false, FecStrobes::WithModeWord, kNoWait,
                                    kWithApply};
const FecModeRow kAllChannelsFec{20, kNoBound, 50.0, FecLinkRate::AllChannels, FecEyeRule::Any, false,
                                 FecSendFailure::Stops, kNoWait, false, FecStrobes::WithModeWord, kNoWait, kWithApply};
const FecModeRow kNoiseStrobedFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4Only, false,
                                  FecSendFailure::GoesOnFalse, LongWait(), true, FecStrobes::NoiseThenAgainAfterWait,
                                  LongWait(3000), kAlways};
const FecModeRow kFamilyTwoFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4Only, false,
                               FecSendFailure::GoesOnFalse, LongWait(), false, FecStrobes::WithModeWord, LongWait(),
                               kAlways};
const FecModeRow kAnyEyeFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Any, false,
                            FecSendFailure::GoesOnFalse, LongWait(), false, FecStrobes::WithModeWord, LongWait(),
                            kAlways};
const FecModeRow kPausedWithApplyFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Any, false,
                                     FecSendFailure::GoesOnFalse, kTwoSeconds, false, FecStrobes::WithModeWord,
                                     kTwoSeconds, kOnlyWithApply};
const FecModeRow kUnwaitedFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Any, false,
                              FecSendFailure::GoesOnFalse, kNoWait, false, FecStrobes::WithModeWord, kNoWait, kAlways};
const FecModeRow kReAppliedFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4OrRefused, false,
                               FecSendFailure::GoesOnFalse, LongWait(), false, FecStrobes::WithModeWord, LongWait(),
                               kReAppliedAlways};
const FecModeRow kPam4OrRefusedFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4OrRefused, false,
                                   FecSendFailure::GoesOnFalse, LongWait(), false, FecStrobes::WithModeWord,
                                   LongWait(), kAlways};
const FecModeRow kWithApplyFec{FEC_DISABLED, 11, 50.0, FecLinkRate::LinkShare, FecEyeRule::Pam4Only, false,
                               FecSendFailure::GoesOnFalse, LongWait(), false, FecStrobes::WithModeWord, LongWait(),
                               kOnlyWithApply};

namespace {

// Any of the low 16 bits of the availability word means the firmware has FEC at all.
constexpr uint64_t kFecAvailableBits = 0xFFFF;
// The regime words of eye mode e are these minus e: PAM4 (0) 32 and 34, NRZ (1) 31 and 33.
constexpr int64_t kLowRegimeWordBase = FWOPT_FEC_MODES_PAM4_LOW;
constexpr int64_t kHighRegimeWordBase = FWOPT_FEC_MODES_PAM4_HIGH;

bool InRange(const FecModeRow& row, int32_t mode) { return mode >= row.lowest && mode <= row.highest; }

bool HasBit(uint64_t word, int32_t mode) {
    const int64_t bit = ((static_cast<int64_t>(mode) % 64) + 64) % 64;
    return ((word >> bit) & 1u) != 0;
}

// The capability test of a mode other than FEC_DISABLED, at the active rate and eye mode; the
// eye rule is the caller's.
bool FecModeOffered(const ModelView& m, const FecModeRow& row, const FWOptionWords& words, int32_t mode) {
    if (!InRange(row, mode) || !EyeModeKnown(m, m.self->activeConfig.eyeMode)) {
        return false;
    }
    // An eye mode whose regime words lie outside the capability block offers nothing.
    const int64_t low = kLowRegimeWordBase - m.self->activeConfig.eyeMode;
    const int64_t high = kHighRegimeWordBase - m.self->activeConfig.eyeMode;
    if (low < 0 || high < 0 || low >= kFWOptionWordCount || high >= kFWOptionWordCount) {
        return false;
    }
    const double rate = m.self->activeConfig.lineRate;
    const double linkRate = FecLinkRateOf(row, m.self->numberOfChannels, m.self->numberOfFECLinks, rate);
    switch (ChooseFecRegime(rate, linkRate, row.regimeLimit)) {
    case FecRegime::Low:
        return HasBit(words[low], mode);
    case FecRegime::High:
        return HasBit(words[high], mode);
    case FecRegime::LowOrHigh:
        return HasBit(words[low], mode) || HasBit(words[high], mode);
    }
    return false;
}

// Sends the FEC mode byte (with the pattern byte where the row writes it) and the link mask in one
// request.
bool SendFecRegisters(const ModelView& m, const FecModeRow& row, IBERT_FECMODE mode, IBERT_FECPATTERN pattern) {
    CommonBlock block(m.connection);
    bool queued = block.AddWriteByte(Reg::kFecMode, static_cast<unsigned char>(mode & 0xFF));
    if (queued && row.writesPattern) {
        queued = block.AddWriteByte(Reg::kFecPattern, static_cast<unsigned char>(pattern & 0xFF));
    }
    return queued && block.AddWriteWord(Reg::kFecLinkMask, m.self->pendingConfig.fecLinkMask) && block.Send();
}

// The mode word with its FEC bit, the strobes the row sends around it and the wait after it;
// true when the deciding send went through.
bool SendModeWord(const ModelView& m, const FecModeRow& row, uint16_t word, bool apply) {
    ConfigCommonBlock block(m.connection);
    bool queued = block.AddWriteWord(Reg::kModeRegister, ModeWord(m, word), 0);
    if (row.tail.Strobes(apply)) {
        queued = queued && block.AddWriteWord(Reg::kApplyStrobe, 1, 0);
    }
    bool sent = queued && block.Send();
    const bool strobesAgain = row.strobes == FecStrobes::NoiseThenAgainAfterWait;
    if (strobesAgain && block.AddWriteWord(Reg::kNoiseApplyStrobe, 1, 0)) {
        block.Send(); // the noise generator's take-over decides nothing
    }
    WaitForReadiness(*m.self, row.afterModeWord);
    if (strobesAgain) {
        sent = block.AddWriteWord(Reg::kApplyStrobe, 1, 0) && block.Send();
    }
    return sent;
}

} // namespace

const FecModeRow* FecModeOf(ModelId model) { return Traits(model).fec; }

FecRegime ChooseFecRegime(double lineRate, double linkRate, double limit) {
    // Written as "below" so that a rate that is not a number falls on the high side.
    const bool rateBelow = lineRate < limit;
    const bool linkBelow = linkRate < limit;
    if (rateBelow && linkBelow) {
        return FecRegime::Low;
    }
    if (!rateBelow && !linkBelow) {
        return FecRegime::High;
    }
    return FecRegime::LowOrHigh;
}

double FecLinkRateOf(const FecModeRow& row, int32_t channels, int32_t links, double lineRate) {
    if (row.linkRate == FecLinkRate::AllChannels) {
        return channels * lineRate;
    }
    // The link count is a model constant of at least one; never divide by less.
    return (channels / (links > 0 ? links : 1)) * lineRate;
}

bool SetFECModeBody(const ModelView& m, IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    m.Report(kStatusFailed);
    const FecModeRow* row = m.traits.fec;
    FWOptionWords words{};
    // Every model reads the words here if the object has not read them yet.
    if (row == nullptr || !FetchOptionWords(m, words, OptionSource::ReadOnFirstUse) ||
        (words[FWOPT_FEC_AVAILABLE] & kFecAvailableBits) == 0) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    const bool enabled = mode != FEC_DISABLED;
    if (!enabled) {
        WaitForReadiness(*m.self, row->beforeDisabling);
    } else if (!FecModeOffered(m, *row, words, mode)) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    } else if (m.self->activeConfig.eyeMode != PAM4 && row->eyeRule != FecEyeRule::Any) {
        if (row->eyeRule == FecEyeRule::Pam4OrRefused) {
            // The request cannot be carried out: never an answer of success that changed nothing.
            m.self->errorStatus = kStatusNotSupported;
            return false;
        }
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    m.self->pendingConfig.fecMode = mode;
    m.self->pendingConfig.fecEnabled = enabled;
    if (row->writesPattern) {
        m.self->pendingConfig.fecPattern = pattern;
    }
    if (row->programsSi5346) {
        CommonBlock synthesizer(m.connection);
        if (!synthesizer.SetSilab(m.self->pendingConfig.lineRate)) {
            return ClockFailed(m);
        }
    }
    uint16_t modeWord = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, modeWord)) {
        return false;
    }
    m.self->pendingConfig.fecLinkMask = m.self->GetFECModeLinksSettings(mode, m.self->activeConfig.eyeMode).laneMask;
    // The mode bit must never claim, with success, a FEC setting the instrument did not receive.
    const bool fecSent = SendFecRegisters(m, *row, mode, pattern);
    if (!fecSent && row->fecSendFailure == FecSendFailure::Stops) {
        return false;
    }
    const uint16_t word = static_cast<uint16_t>((modeWord & ~Reg::kModeFec) | (enabled ? Reg::kModeFec : 0));
    const bool sent = SendModeWord(m, *row, word, apply);
    const bool finished = FinishSetter(m, sent, apply, row->tail, [&] {
        if (!fecSent) {
            return;
        }
        m.self->activeConfig.fecEnabled = m.self->pendingConfig.fecEnabled;
        m.self->activeConfig.fecMode = m.self->pendingConfig.fecMode;
        m.self->activeConfig.fecLinkMask = m.self->pendingConfig.fecLinkMask;
        if (row->writesPattern) {
            m.self->activeConfig.fecPattern = m.self->pendingConfig.fecPattern;
        }
    });
    return finished && fecSent;
}

} // namespace BertAcquisitionManager
} // namespace ZT
