#include "models/operations/JitterEnable.h"

#include "link/ConfigCommonBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/LineRateTables.h"
#include "models/operations/SynthesizerTransfer.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using Flag = bool ConfigurationSettings::*;

// What each source has of its own, the same on every model.
struct SourceRegisters {
    Flag enable;
    Flag otherEnable;   // the other sinusoidal source's
    Flag others[3];     // the other three sources'
    int enableRegister; // the PM enable register; 0: the source has none
    int valueRegister;
};

constexpr Flag kP = &ConfigurationSettings::pmEnable;
constexpr Flag kR = &ConfigurationSettings::pmRjEnable;
constexpr Flag kF = &ConfigurationSettings::fmEnable;
constexpr Flag kG = &ConfigurationSettings::fmRjEnable;
constexpr SourceRegisters kPm{kP, kF, {kR, kF, kG}, Reg::kPmEnable, Reg::kPmSinusoidal};
constexpr SourceRegisters kFm{kF, kP, {kP, kR, kG}, 0, Reg::kFmEnable};
constexpr SourceRegisters kPmRj{kR, kG, {kP, kF, kG}, Reg::kPmEnable, Reg::kPmRjEnable};
constexpr SourceRegisters kFmRj{kG, kR, {kP, kR, kF}, 0, Reg::kFmRjEnable};

const SourceRegisters& RegistersOf(JitterSource source) {
    switch (source) {
    case JitterSource::Pm: return kPm;
    case JitterSource::Fm: return kFm;
    case JitterSource::PmRj: return kPmRj;
    case JitterSource::FmRj: return kFmRj;
    }
    return kPm;
}

constexpr ClockWordRule kOnRevision = ClockWordRule::CleanClockOnRevision;
constexpr ClockWordRule kReferenceClock = ClockWordRule::ReferenceClock;
constexpr JitterOnRule kThisOrOther = JitterOnRule::ThisOrOther;
constexpr JitterOnRule kAnyOther = JitterOnRule::ThisOrAnyOther;
constexpr PmEnableWord kThisFlag = PmEnableWord::ThisFlag;
constexpr PmEnableWord kEitherFlag = PmEnableWord::EitherFlag;
constexpr JitterSynthesizer kNoSynthesizer = JitterSynthesizer::None;
constexpr JitterSynthesizer kLineRateOutput = JitterSynthesizer::LineRateOutput;
constexpr ValueWord kArgument = ValueWord::Argument;
constexpr ValueWord kFlag = ValueWord::EnableFlag;
constexpr EnableForm kVirtual = EnableForm::Virtual;
constexpr EnableForm kOwnForm = EnableForm::TwoArgument;

// The sinusoidal enable of the clean-clock boards in the instrument interface's form.
constexpr JitterEnableRow OnRevisionEnable(JitterSource source) {
    return {source, kVirtual, kOnRevision, kThisOrOther, kArgument, false, kNoSynthesizer, kThisFlag, false};
}

} // namespace

// Each row: source, form, clock word, jitter-on word, value word, clock-source mirror, synthesizer,
// PM enable word, leading CleanCLK.
const JitterEnables kNoJitterEnables{};
const JitterEnables kSinusoidalJitterEnables{{
    OnRevisionEnable(JitterSource::Pm),
    OnRevisionEnable(JitterSource::Fm),
}};
const JitterEnables kMirroredFmJitterEnables{{
    OnRevisionEnable(JitterSource::Pm),
    {JitterSource::Fm, kOwnForm, ClockWordRule::CleanClockAlways, kThisOrOther, kFlag, true, kNoSynthesizer,
     kThisFlag, false},
}};
const JitterEnables kRetunedJitterEnables{{
    {JitterSource::Pm, kVirtual, ClockWordRule::None, kThisOrOther, kArgument, false, JitterSynthesizer::TableOutput,
     kThisFlag, false},
    {JitterSource::Fm, kVirtual, ClockWordRule::None, kThisOrOther, kArgument, false, JitterSynthesizer::TableOutput,
     kThisFlag, false},
}};
// On with any of the four sources; the PM sinusoidal value word is its flag.
const JitterEnables kFourSourceJitterEnables{{
    {JitterSource::Pm, kVirtual, kOnRevision, kAnyOther, kFlag, false, kNoSynthesizer, kEitherFlag, false},
    {JitterSource::PmRj, kVirtual, kOnRevision, kAnyOther, kFlag, false, kNoSynthesizer, kEitherFlag, false},
    {JitterSource::Fm, kVirtual, kOnRevision, kAnyOther, kArgument, false, kNoSynthesizer, kThisFlag, false},
    {JitterSource::FmRj, kVirtual, kOnRevision, kAnyOther, kFlag, false, kNoSynthesizer, kThisFlag, false},
}};
// The sinusoidal enables exist only in the model's own form, for its line-rate change.
const JitterEnables kReferenceClockJitterEnables{{
    {JitterSource::Pm, kOwnForm, kReferenceClock, kAnyOther, kFlag, false, kLineRateOutput, kEitherFlag, false},
    {JitterSource::PmRj, kVirtual, kReferenceClock, kAnyOther, kFlag, false, kLineRateOutput, kEitherFlag, false},
    {JitterSource::Fm, kOwnForm, kReferenceClock, kAnyOther, kFlag, false, kLineRateOutput, kThisFlag, true},
    {JitterSource::FmRj, kVirtual, kReferenceClock, kAnyOther, kFlag, false, kLineRateOutput, kThisFlag, false},
}};

namespace {

// The sources in the order a line-rate change switches them off.
constexpr JitterSource kSwitchOffOrder[] = {JitterSource::Pm, JitterSource::PmRj, JitterSource::Fm,
                                            JitterSource::FmRj};

constexpr double kTimesTen = 10.0;

// The clock-mode word: CleanCLK while a jitter source is on, where the row's rule applies on this
// board; otherwise the active mode. The active mode itself never changes here.
unsigned short ActiveClockWord(const ModelView& m) {
    return static_cast<unsigned short>(static_cast<int32_t>(m.self->activeConfig.clockMode) & 0xFFFF);
}

unsigned short ClockWord(const ModelView& m, const JitterEnableRow& row, bool sourceOn) {
    const unsigned short active = ActiveClockWord(m);
    if (row.clock == ClockWordRule::ReferenceClock) {
        return sourceOn ? static_cast<unsigned short>(IBERT_CLOCKMODE::REFCLK) : active;
    }
    // Every rule that writes the word reads the board information, also where it does not decide.
    const uint16_t revision = m.self->GetBoardInformation().hardwareRevision;
    const bool cleanClock = row.clock == ClockWordRule::CleanClockAlways ||
                            (row.clock == ClockWordRule::CleanClockOnRevision && revision == kCleanClockRevision);
    return cleanClock && sourceOn ? static_cast<unsigned short>(IBERT_CLOCKMODE::CleanCLK) : active;
}

} // namespace

const JitterEnableRow* JitterEnableRowFor(const JitterEnables& enables, JitterSource source, EnableForm form) {
    for (const JitterEnableRow& row : enables.rows) {
        if (row.source == source && row.form == form) {
            return &row;
        }
    }
    return nullptr;
}

namespace {

// The use of the line-rate tables the row's synthesizer is programmed from.
ClockUse SynthesizerUse(const JitterEnableRow& row) {
    return row.synthesizer == JitterSynthesizer::TableOutput ? ClockUse::Jitter : ClockUse::LineRate;
}

// How an enable went: its jitter request, and the synthesizer programs it made (true where it made
// none).
struct EnableOutcome {
    bool accepted;
    bool programmed;
};

EnableOutcome RunEnable(const ModelView& m, const JitterEnableRow& row, int enable, uint16_t value) {
    const SourceRegisters& source = RegistersOf(row.source);
    m.self->pendingConfig.*source.enable = enable != 0;
    bool othersOn = m.self->pendingConfig.*source.otherEnable;
    if (row.jitterOn == JitterOnRule::ThisOrAnyOther) {
        othersOn = m.self->pendingConfig.*source.others[0] || m.self->pendingConfig.*source.others[1] || m.self->pendingConfig.*source.others[2];
    }
    // Only enable 1 switches the source on for the instrument-wide words; any other non-zero
    // enable is recorded as on but leaves them as if off.
    const bool sourceOn = enable == 1 || othersOn;

    ConfigCommonBlock block(m.connection);
    // Every clock-mode request's answer is unused: the words go again at the head of the jitter
    // request.
    if (row.leadingCleanClock) {
        const bool sinusoidalOn = enable == 1 || m.self->pendingConfig.pmEnable;
        const unsigned short word =
            sinusoidalOn ? static_cast<unsigned short>(IBERT_CLOCKMODE::CleanCLK) : ActiveClockWord(m);
        if (block.AddWriteWord(Reg::kClockMode, word)) {
            (void)block.Send();
        }
    }
    if (row.clock != ClockWordRule::None) {
        if (block.AddWriteWord(Reg::kClockMode, ClockWord(m, row, sourceOn))) {
            (void)block.Send();
        }
    }
    bool programmed = true;
    // The injection goes off whatever the synthesizer says; the answer tells of both.
    const bool synthesizer = row.synthesizer == JitterSynthesizer::TableOutput;
    if (synthesizer && enable == 0) {
        programmed = RetunePendingOutput(m, ClockUse::Jitter, 1.0);
    }
    // The line rate's synthesizer leaves ten times its output only once no source is left on.
    const bool followsLineRate = row.synthesizer == JitterSynthesizer::LineRateOutput && !othersOn;
    if (followsLineRate && enable == 0) {
        programmed = SetTIBody(m, false);
    }

    const unsigned short jitterOn = sourceOn ? 1 : 0;
    bool queued = block.AddWriteWord(Reg::kJitterOn, jitterOn);
    if (row.mirrorsToClockSource) {
        queued = queued && block.AddWriteWord(Reg::kClockSourceLmx, jitterOn);
    }
    if (source.enableRegister != 0) {
        const bool pmOn = row.pmEnable == PmEnableWord::EitherFlag ? m.self->pendingConfig.pmEnable || m.self->pendingConfig.pmRjEnable
                                                                   : m.self->pendingConfig.*source.enable;
        queued = queued && block.AddWriteWord(source.enableRegister, pmOn ? 1 : 0);
    }
    const unsigned short word = row.value == ValueWord::Argument ? value : (m.self->pendingConfig.*source.enable ? 1 : 0);
    queued = queued && block.AddWriteWord(source.valueRegister, word);
    const bool accepted = queued && block.Send();

    // Retuned whatever the jitter request's answer.
    if (synthesizer && enable == 1) {
        programmed = RetunePendingOutput(m, ClockUse::Jitter, kTimesTen);
    }
    if (followsLineRate && enable == 1) {
        programmed = SetTIBody(m, true);
    }
    // A source that went off is off, retuned or not; one that came on counts only once the
    // synthesizer followed it.
    if (accepted && (programmed || enable == 0)) {
        m.self->activeConfig.*source.enable = m.self->pendingConfig.*source.enable;
    }
    return {accepted, programmed};
}

} // namespace

bool EnableJitterBody(const ModelView& m, const JitterEnableRow& row, int enable, uint16_t value) {
    m.Report(kStatusFailed);
    // Switching a source on takes the synthesizer to ten times the pending line rate's output:
    // without a rate that has one there is nothing to take it to, and nothing is sent.
    PlannedOutput output;
    if (enable == 1 && row.synthesizer != JitterSynthesizer::None &&
        !PlanOutput(*m.traits.lineRate, SynthesizerUse(row), m.self->pendingConfig.lineRate, m.self->pendingConfig.eyeMode, m.self->rateThreshold,
                    output)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    const EnableOutcome outcome = RunEnable(m, row, enable, value);
    if (!outcome.programmed) {
        return ClockFailed(m);
    }
    return outcome.accepted;
}

bool EnableOwnFormJitterBody(const ModelView& m, JitterSource source, int enable) {
    const JitterEnableRow* row = JitterEnableRowFor(*m.traits.jitterEnables, source, EnableForm::TwoArgument);
    return row != nullptr && EnableJitterBody(m, *row, enable, 0);
}

namespace {

// The enable a line-rate change switches a source off by: the model's own form where it has one.
const JitterEnableRow* SwitchOffRow(const JitterEnables& enables, JitterSource source) {
    const JitterEnableRow* row = JitterEnableRowFor(enables, source, EnableForm::TwoArgument);
    return row != nullptr ? row : JitterEnableRowFor(enables, source, EnableForm::Virtual);
}

} // namespace

bool SwitchJitterOff(const ModelView& m) {
    bool any = false;
    for (JitterSource source : kSwitchOffOrder) {
        any = any || SwitchOffRow(*m.traits.jitterEnables, source) != nullptr;
    }
    if (!any) {
        return true;
    }
    m.self->pendingConfig.pmEnable = false;
    m.self->pendingConfig.pmRjEnable = false;
    m.self->pendingConfig.fmEnable = false;
    m.self->pendingConfig.fmRjEnable = false;
    bool programmed = true;
    for (JitterSource source : kSwitchOffOrder) {
        const JitterEnableRow* row = SwitchOffRow(*m.traits.jitterEnables, source);
        if (row != nullptr) {
            m.Report(kStatusFailed);
            programmed = RunEnable(m, *row, 0, 0).programmed && programmed;
        }
    }
    return programmed;
}

} // namespace BertAcquisitionManager
} // namespace ZT
