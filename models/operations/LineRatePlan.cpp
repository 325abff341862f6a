#include "models/operations/LineRatePlan.h"

#include "core/Pacing.h"
#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/ReadinessWait.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/JitterEnable.h"
#include "models/operations/SynthesizerTransfer.h"

#include <cmath>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

void PauseIfAny(int32_t milliseconds) {
    if (milliseconds > 0) {
        PauseMilliseconds(milliseconds);
    }
}

void RunSettle(const ModelView& m, const Settle& settle) {
    PauseIfAny(settle.beforeMs);
    WaitForReadiness(*m.self, ReadinessWait{0, settle.polls, 1000});
    PauseIfAny(settle.afterMs);
}

bool AddWord(ConfigCommonBlock& block, const WordWrite& write) {
    return block.AddWriteWord(write.address, write.value, 0);
}

// Adds the strobes to `block`, which carries the global writes, and sends it as the plan says;
// true when the deciding request went through. The settle runs whatever the requests gave.
bool StrobeAndSettle(const ModelView& m, ConfigCommonBlock& block, const StrobePlan& plan, bool apply) {
    if (plan.pattern == StrobePattern::Triple) {
        // The first two requests only prepare the instrument; the third, which repeats them, decides.
        if (!Runs(plan.strobe, apply) || AddWord(block, kApplyStrobe)) {
            block.Send();
        }
        if (AddWord(block, kNoiseApplyStrobe)) {
            block.Send();
        }
        RunSettle(m, plan.settle);
        const bool decided = AddWord(block, kApplyStrobe) && block.Send();
        RunSettle(m, plan.afterDeciding);
        return decided;
    }
    bool added = true;
    if (Runs(plan.strobe, apply)) {
        added = AddWord(block, kApplyStrobe);
    }
    if (plan.noiseStrobe) {
        added = added && AddWord(block, kNoiseApplyStrobe);
    }
    const bool sent = added && block.Send();
    RunSettle(m, plan.settle);
    RunSettle(m, plan.afterDeciding);
    return sent;
}

// The mode word for the pending rate; the D rule may switch the pending eye mode to NRZ.
uint16_t ModeWordForRate(const ModelView& m, const LineRateSteps& steps, uint16_t word) {
    const double rate = m.self->pendingConfig.lineRate;
    word = static_cast<uint16_t>(word & ~Reg::kModeHighRate);
    if (steps.dRateRule) {
        word = static_cast<uint16_t>(word & ~Reg::kModeBit2);
    }
    if (rate > m.self->rateThreshold) {
        word = static_cast<uint16_t>(word | Reg::kModeHighRate);
    }
    if (steps.dRateRule) {
        if (m.self->activeConfig.eyeMode == PAM4 && rate < m.self->rateThreshold) {
            word = static_cast<uint16_t>(word | Reg::kModeNrz);
            m.self->pendingConfig.eyeMode = NRZ;
        } else {
            m.self->pendingConfig.eyeMode = m.self->activeConfig.eyeMode;
        }
    }
    return ModeWord(m, word);
}

bool Internal(IBERT_CLOCKSOURCE source) { return source != IBERT_CLOCKSOURCE::EXTERNAL; }

// What a rate brings before anything is stored or sent: its synthesizer output and its code.
struct RatePlan {
    PlannedOutput output;
    int32_t code = kNoCode;
};

// False for a rate the model cannot clock: not a positive finite number, no output in the
// table where the row programs one, no code where it writes one.
bool PlanRate(const ModelView& m, const LineRateRow& row, double rate, RatePlan& plan) {
    if (!std::isfinite(rate) || rate <= 0.0) {
        return false;
    }
    const LineRateSteps& steps = row.steps;
    if ((steps.lmx || steps.si5346 == Si5346Step::TableFrequency) &&
        !PlanOutput(row, ClockUse::LineRate, rate, m.self->pendingConfig.eyeMode, m.self->rateThreshold, plan.output)) {
        return false;
    }
    double clockOut = 0.0;
    if (steps.si5346 == Si5346Step::TableFrequency && !ClockOutFor(m.traits, rate, clockOut)) {
        return false;
    }
    if (steps.codeWrite != CodeWrite::None) {
        plan.code = RateBandCodeFor(row, rate);
        if (plan.code == kNoCode) {
            return false;
        }
    }
    return true;
}

void TakeReference(const ModelView& m, ReferenceRule rule) {
    const bool internal = rule == ReferenceRule::Internal ||
                          (rule == ReferenceRule::ActiveSourceInternal && Internal(m.self->activeConfig.clockSource)) ||
                          (rule == ReferenceRule::PendingSourceInternal && Internal(m.self->pendingConfig.clockSource));
    if (internal) {
        m.self->synthesizerReference = kSynthesizerReferenceMHz;
    }
}

// The LMX2582 for the planned output and, on the boards that have it, the clean-clock synthesizer
// at the divider's multiple. False, at once, when either program did not go through.
bool ProgramSynthesizers(const ModelView& m, const LineRateSteps& steps, double output) {
    const bool jitter = m.self->pendingConfig.pmEnable || m.self->pendingConfig.fmEnable;
    if (steps.timesTen == TimesTen::Always || (steps.timesTen == TimesTen::WithPendingJitter && jitter)) {
        output *= 10.0;
    }
    const uint16_t revision = steps.secondSynthesizer ? m.self->GetBoardInformation().hardwareRevision : 0;
    if (!TransferLmx2582(m, m.self->synthesizerReference, output, m.self->pendingConfig.lineRate)) {
        return false;
    }
    PauseIfAny(steps.lmxPauseMs);
    if (!steps.secondSynthesizer) {
        return true;
    }
    if (revision == kCleanClockRevision && m.self->pendingConfig.clockMode == IBERT_CLOCKMODE::CleanCLK) {
        double clean = m.self->activeConfig.divider * output;
        if (!TransferLmx2582(m, m.self->synthesizerReference, clean, m.self->pendingConfig.lineRate, Synthesizer::Second)) {
            return false;
        }
    }
    PauseMilliseconds(1000);
    return true;
}

bool WriteLineRateRegister(const ModelView& m) {
    CommonBlock block(m.connection);
    Words4 image = DoubleToWords(m.self->pendingConfig.lineRate);
    return block.AddWriteBlock(Reg::kLineRate, image.data(), static_cast<int>(image.size()), 0) && block.Send();
}

// The register word of an external frequency: its whole megahertz, low 16 bits.
unsigned short WholeMegahertz(double frequency) {
    double whole = std::fmod(std::trunc(frequency), 65536.0);
    if (whole < 0.0) {
        whole += 65536.0;
    }
    return static_cast<unsigned short>(whole);
}

} // namespace

bool GetClockOutBody(const ModelView& m, double& frequency) {
    m.Report(kStatusFailed);
    if (!ClockOutFor(m.traits, m.self->pendingConfig.lineRate, frequency)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

int32_t SearchForDividerBody(const ModelView& m, double rate) { return RateBandCodeFor(*m.traits.lineRate, rate); }

ClockOutProgram ProgramClockOut(const ModelView& m, CommonBlock& block) {
    double frequency = 0.0;
    if (!GetClockOutBody(m, frequency)) {
        return ClockOutProgram::NoBand;
    }
    const bool programmed = block.SetSilab(frequency);
    block.ClearBlocks();
    return programmed ? ClockOutProgram::Programmed : ClockOutProgram::Refused;
}

bool GetClockOutQueryBody(const ModelView& m, double& frequency, bool synthesizer) {
    m.self->errorStatus = kStatusFailed;
    if (!synthesizer && m.self->pendingConfig.clockMode == IBERT_CLOCKMODE::MONITORCLK_CH0toCH3) {
        const double divider = m.self->pendingConfig.divider != 0 ? m.self->pendingConfig.divider : 1;
        frequency = m.self->pendingConfig.lineRate * 1000.0 / divider;
        return true;
    }
    PlannedOutput out;
    if (!PlanOutput(*m.traits.lineRate, ClockUse::ClockOut, m.self->pendingConfig.lineRate, m.self->pendingConfig.eyeMode, m.self->rateThreshold, out)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    frequency = out.mhz;
    return true;
}

bool SetLinerateBody(const ModelView& m, const double* rate, bool apply) {
    m.Report(kStatusFailed);
    const LineRateRow* row = m.traits.lineRate;
    if (rate == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    if (row == nullptr) {
        return false;
    }
    const LineRateSteps& steps = row->steps;
    if (!steps.refusesBeforeStoring) {
        // Family one keeps whatever was asked for, clockable or not.
        m.self->pendingConfig.lineRate = *rate;
    }
    RatePlan plan;
    if (!PlanRate(m, *row, *rate, plan)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    m.self->pendingConfig.lineRate = *rate;

    if (steps.referenceFlag) {
        const bool bypass = plan.output.fixed && Internal(m.self->activeConfig.clockSource);
        WriteCommonWords(m, {{Reg::kReferenceBypass, static_cast<unsigned short>(bypass ? 1 : 0)}});
    }
    TakeReference(m, steps.reference);
    // A synthesizer that was not programmed ends the change there: the rate does not become active.
    if (steps.lmx && !ProgramSynthesizers(m, steps, plan.output.mhz)) {
        return ClockFailed(m);
    }
    if (steps.jitterSourcesOff) {
        // The enables' other answers decide nothing; their programs of the same synthesizer do.
        if (!SwitchJitterOff(m)) {
            return ClockFailed(m);
        }
        PauseIfAny(steps.jitterOffPauseMs);
    }
    CommonBlock block(m.connection);
    // The band was checked above: only the program can fail here.
    if (steps.si5346 == Si5346Step::TableFrequency && ProgramClockOut(m, block) != ClockOutProgram::Programmed) {
        return ClockFailed(m);
    }
    if (steps.si5346 == Si5346Step::LineRateItself && !block.SetSilab(m.self->pendingConfig.lineRate)) {
        return ClockFailed(m);
    }

    const auto code = static_cast<unsigned short>(plan.code & 0xFFFF);
    if (steps.codeWrite == CodeWrite::Plain) {
        m.self->pendingConfig.rateBandCode = plan.code;
        if (!WritePlainWord(m, Reg::kRateBandCode, code)) {
            return false;
        }
        m.self->activeConfig.rateBandCode = m.self->pendingConfig.rateBandCode;
    } else if (steps.codeWrite == CodeWrite::Configuration && !WriteCommonWords(m, {{Reg::kRateBandCode, code}})) {
        return false;
    }

    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, word)) {
        return false;
    }
    word = ModeWordForRate(m, steps, word);
    if (steps.clearsJitter) {
        const bool cleared = WritePlainWord(m, Reg::kJitterOn, 0);
        PauseMilliseconds(200);
        if (!cleared) {
            return false;
        }
    }
    ConfigCommonBlock strobed(m.connection);
    const bool added = strobed.AddWriteWord(Reg::kModeRegister, word, 0);
    if (!StrobeAndSettle(m, strobed, steps.strobes, apply) || !added) {
        return false;
    }

    // Active before the line-rate register, so that the re-application writes for the new rate.
    m.self->activeConfig.lineRate = m.self->pendingConfig.lineRate;
    if (steps.dRateRule) {
        m.self->activeConfig.eyeMode = m.self->pendingConfig.eyeMode;
    }
    const bool result = WriteLineRateRegister(m) && (!Runs(steps.reApply, apply) || ReApplyNow(m));
    PauseIfAny(steps.closingPauseMs);
    return result;
}

bool RetunePendingOutput(const ModelView& m, ClockUse use, double times) {
    PlannedOutput output;
    if (!PlanOutput(*m.traits.lineRate, use, m.self->pendingConfig.lineRate, m.self->pendingConfig.eyeMode, m.self->rateThreshold, output)) {
        return false;
    }
    double mhz = output.mhz * times;
    return TransferLmx2582(m, kSynthesizerReferenceMHz, mhz, m.self->pendingConfig.lineRate);
}

bool SetTIBody(const ModelView& m, bool timesTen) {
    const bool accepted = RetunePendingOutput(m, ClockUse::LineRate, timesTen ? 10.0 : 1.0);
    if (accepted) {
        PauseMilliseconds(1000);
    }
    return accepted;
}

bool SetInputFrequencyBody(const ModelView& m, double frequency, double rate) {
    const LineRateRow* row = m.traits.lineRate;
    if (row == nullptr || row->input == InputFrequencyKind::None) {
        return false;
    }
    if (row->input == InputFrequencyKind::FrequencyWord) {
        if (!std::isfinite(frequency)) {
            m.self->errorStatus = kStatusOutOfRange;
            return false;
        }
        WriteCommonWords(m, {kApplyStrobe});
        CommonBlock block(m.connection);
        unsigned short words[2] = {WholeMegahertz(frequency), 0};
        const bool sent = block.AddWriteBlock(Reg::kInputFrequency, words, 2, 0) && block.Send();
        RunSettle(m, row->inputStrobes.settle);
        return sent && ReApplyNow(m);
    }

    PlannedOutput output;
    if (!std::isfinite(frequency) || frequency <= 0.0 ||
        !PlanOutput(*row, ClockUse::InputFrequency, rate, m.self->pendingConfig.eyeMode, m.self->rateThreshold, output)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    // The program first: a reference the synthesizer cannot run from is refused before anything is
    // sent, and a refused one is never kept for later line rates.
    double mhz = output.mhz;
    const std::vector<int> image = PlanLmx2582(frequency, mhz);
    if (image.empty()) {
        return ClockFailed(m);
    }
    ConfigCommonBlock block(m.connection);
    const bool added = block.AddWriteWord(Reg::kClockSourceLmx, ClockSourceWord(m.self->pendingConfig.clockSource), 0);
    if (added) {
        block.Send();
    }
    if (!SendLmx2582(m, image, rate)) {
        return ClockFailed(m);
    }
    m.self->synthesizerReference = frequency;
    PauseMilliseconds(1000);
    return StrobeAndSettle(m, block, row->inputStrobes, true) && added && ReApplyNow(m);
}

} // namespace BertAcquisitionManager
} // namespace ZT
