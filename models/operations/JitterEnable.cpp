#include "models/operations/JitterEnable.h"

#include "link/ConfigCommonBlock.h"
#include "models/RegisterMap.h"
#include "models/operations/LineRateTables.h"
#include "models/operations/SynthesizerTransfer.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// What the two sources have of their own, the same on every model.
struct SourceRegisters {
    bool ConfigurationSettings::*enable;
    bool ConfigurationSettings::*otherEnable;
    int enableRegister; // receives the pending enable; 0: the source has none
    int valueRegister;
};

constexpr SourceRegisters kPm{&ConfigurationSettings::pmEnable, &ConfigurationSettings::fmEnable, Reg::kPmEnable,
                              Reg::kPmSinusoidal};
constexpr SourceRegisters kFm{&ConfigurationSettings::fmEnable, &ConfigurationSettings::pmEnable, 0,
                              Reg::kFmEnable};

// The rows of the models' enables. A model, source and form without a row has no such enable.
constexpr ClockWordRule kOnRevision = ClockWordRule::CleanClockOnRevision;
constexpr JitterOnRule kThisOrOther = JitterOnRule::ThisOrOther;
const JitterEnableRow kJitterEnables[] = {
    // model, source, form, clock word, jitter-on word, value word, clock-source mirror, synthesizer
    {ModelId::BirchE, JitterSource::Pm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::BirchE, JitterSource::Fm, EnableForm::TwoArgument, ClockWordRule::CleanClockAlways, kThisOrOther,
     ValueWord::EnableFlag, true, JitterSynthesizer::None},
    {ModelId::HazelEL, JitterSource::Pm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::HazelEL, JitterSource::Fm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::MapleELN, JitterSource::Pm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::MapleELN, JitterSource::Fm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::SpruceFX, JitterSource::Pm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::SpruceFX, JitterSource::Fm, EnableForm::Virtual, kOnRevision, kThisOrOther, ValueWord::Argument, false,
     JitterSynthesizer::None},
    {ModelId::AlderXF, JitterSource::Pm, EnableForm::Virtual, ClockWordRule::None, kThisOrOther, ValueWord::Argument,
     false, JitterSynthesizer::TableOutput},
    {ModelId::AlderXF, JitterSource::Fm, EnableForm::Virtual, ClockWordRule::None, kThisOrOther, ValueWord::Argument,
     false, JitterSynthesizer::TableOutput},
};

constexpr double kTimesTen = 10.0;

// The clock-mode word: CleanCLK while a jitter source is on, where the row's rule applies on this
// board; otherwise the active mode. The active mode itself never changes here.
unsigned short ClockWord(const ModelView& m, const JitterEnableRow& row, bool sourceOn) {
    const auto active = static_cast<unsigned short>(static_cast<int32_t>(m.active.clockMode) & 0xFFFF);
    // Every rule that writes the word reads the board information, also where it does not decide.
    const uint16_t revision = m.self.GetBoardInformation().hardwareRevision;
    const bool cleanClock = row.clock == ClockWordRule::CleanClockAlways ||
                            (row.clock == ClockWordRule::CleanClockOnRevision && revision == kCleanClockRevision);
    return cleanClock && sourceOn ? static_cast<unsigned short>(IBERT_CLOCKMODE::CleanCLK) : active;
}

// The synthesizer at `times` its table output for the pending line rate; false when the table has
// none for it.
bool RetuneSynthesizer(const ModelView& m, double times) {
    PlannedOutput out;
    if (!PlanOutput(m.traits.id, ClockUse::Jitter, m.pending.lineRate, m.pending.eyeMode, m.rateThreshold, out)) {
        return false;
    }
    double mhz = out.mhz * times;
    return TransferLmx2582(m, kSynthesizerReferenceMHz, mhz, m.pending.lineRate);
}

} // namespace

const JitterEnableRow* JitterEnableRowFor(ModelId model, JitterSource source, EnableForm form) {
    for (const JitterEnableRow& row : kJitterEnables) {
        if (row.model == model && row.source == source && row.form == form) {
            return &row;
        }
    }
    return nullptr;
}

bool EnableJitterBody(const ModelView& m, const JitterEnableRow& row, int enable, uint16_t value) {
    const SourceRegisters& source = row.source == JitterSource::Pm ? kPm : kFm;
    m.pending.*source.enable = enable != 0;
    const bool otherOn = m.pending.*source.otherEnable;
    // Only enable 1 switches the source on for the instrument-wide words; any other non-zero
    // enable is recorded as on but leaves them as if off.
    const bool sourceOn = enable == 1 || otherOn;

    ConfigCommonBlock block(m.connection);
    if (row.clock != ClockWordRule::None) {
        if (block.AddWriteWord(Reg::kClockMode, ClockWord(m, row, sourceOn))) {
            (void)block.Send(); // the jitter request repeats the word
        }
    }
    const bool synthesizer = row.synthesizer == JitterSynthesizer::TableOutput;
    if (synthesizer && enable == 0) {
        (void)RetuneSynthesizer(m, 1.0); // the injection goes off whatever the synthesizer says
    }

    const unsigned short jitterOn = sourceOn ? 1 : 0;
    bool queued = block.AddWriteWord(Reg::kJitterOn, jitterOn);
    if (row.mirrorsToClockSource) {
        queued = queued && block.AddWriteWord(Reg::kClockSourceLmx, jitterOn);
    }
    if (source.enableRegister != 0) {
        queued = queued && block.AddWriteWord(source.enableRegister, m.pending.*source.enable ? 1 : 0);
    }
    const unsigned short word = row.value == ValueWord::Argument ? value : (m.pending.*source.enable ? 1 : 0);
    queued = queued && block.AddWriteWord(source.valueRegister, word);
    bool accepted = queued && block.Send();

    if (synthesizer && enable == 1) {
        // Retuned whatever the jitter request's answer; both must have gone through.
        const bool retuned = RetuneSynthesizer(m, kTimesTen);
        accepted = accepted && retuned;
    }
    if (accepted) {
        m.active.*source.enable = m.pending.*source.enable;
    }
    return accepted;
}

} // namespace BertAcquisitionManager
} // namespace ZT
