/*
 * Implements the clocking setters (reference clock source, clock mode, monitor-clock divider and
 * the CDR channel source and divider), each driven by constant tables that a model's traits point
 * to. Each setter first reports kStatusFailed, then checks the value against the model's table and
 * the firmware option words, records it in the pending configuration, and writes it through a
 * ConfigCommonBlock. The clock source follows a per-model script of SourceStep values, and the
 * divider follows the first DividerRevisionRow that matches the board revision. Where a SetterTail
 * is involved, FinishSetter decides the re-application and copies the pending value into the
 * active configuration.
 */
#include "models/operations/ClockSetters.h"

#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "link/ConfigCommonBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/LineRateTables.h"
#include "models/operations/SynthesizerTransfer.h"

#include <array>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Indexed by IBERT_CLOCKMODE value; a zero entry makes ModeMask return 0, so SetClockModeBody
// refuses that mode before fetching any option words.
constexpr ClockModeMasks kSharedModeMasks{0x2, 0x0, 0x1, 0x4, 0x0, 0x0, 0x0};
constexpr ClockModeMasks kCdrModeMasks{0x2, 0x0, 0x1, 0x4, 0x40, 0x0, 0x0};
// Channels 4-7 and the clean clock share one bit; neither CDR mode is ever accepted.
constexpr ClockModeMasks kCleanClockModeMasks{0x2, 0x0, 0x1, 0x20, 0x0, 0x0, 0x20};

using S = SourceStep;
// Strobes and re-applies whether or not the caller asked to apply; the active source is committed
// only after the re-application.
constexpr SetterTail kSourceStrobed{When::Always, When::Always, TailWait::None, CommitPoint::AfterReApply};
// The source with the apply flag's strobe, the wait, then the re-application with the flag.
constexpr SetterTail kSourceWithApply{When::WithApply, When::WithApply, TailWait::None, CommitPoint::AfterReApply};

// The model flag that holds the apply flag of the last clock-source request.
constexpr int kApplyModelFlag = 2;

// Divider -> bit of the divider words; any other value tests bit (value mod 64).
struct DividerBitRow {
    int divider;
    int bit;
};
// Dividers that are powers of two map to consecutive bits, so 16 tests bit 3; DividerBit sends an
// unlisted divider such as 100 to bit 100 & 63 = 36.
constexpr DividerBitRow kDividerBits[] = {{1, 0}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}, {128, 6}};

// Divider tails: kNoTail never strobes and commits right after the send; the strobed tails add a
// long wait, and the WithApply one strobes only when the caller asks to apply.
constexpr SetterTail kNoTail{When::Never, When::Never, TailWait::None, CommitPoint::AfterSend};
constexpr SetterTail kStrobedTail{When::Always, When::Always, TailWait::Long, CommitPoint::AfterReApply};
constexpr SetterTail kStrobedWithApplyTail{When::WithApply, When::Always, TailWait::Long, CommitPoint::AfterReApply};

} // namespace

const ClockModeVariant kSharedClockModes{kSharedModeMasks, 0};
const ClockModeVariant kCdrClockModes{kCdrModeMasks, 0};
// Only the clean-clock variant pauses, for 1000 ms after every clock-mode write.
const ClockModeVariant kCleanClockModes{kCleanClockModeMasks, 1000};

const ClockSourceScript kWrittenWithApplyClockSource{Reg::kClockSource, 0, FamilyOneTail(),
                                                     {S::QueueSource, S::QueueStrobe, S::Send}};
const ClockSourceScript kStrobedAtLmxClockSource{Reg::kClockSourceLmx, 0, kSourceStrobed,
                                                 {S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait}};
const ClockSourceScript kStrobedClockSource{Reg::kClockSource, 0, kSourceStrobed,
                                            {S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait}};
// A second strobe once the instrument has settled.
const ClockSourceScript kStrobedTwiceClockSource{
    Reg::kClockSourceLmx, 500, kSourceStrobed,
    {S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait, S::Pause, S::QueueStrobe, S::Send, S::ShortWait}};
// The block is never emptied, so the second Send carries the source, the strobe and the source
// again; an external source ends the script at ExternalEnds, before that resend.
const ClockSourceScript kResentClockSource{
    Reg::kClockSourceLmx, 500,
    SetterTail{When::Always, When::WithApply, TailWait::None, CommitPoint::AfterReApply},
    {S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait, S::Pause, S::ExternalEnds, S::QueueSource, S::Send,
     S::StrobeOrResend, S::ShortWait}};
// Without ExternalEnds taking over, the last send repeats the whole block with both strobes.
const ClockSourceScript kResentAndStrobedClockSource{
    Reg::kClockSourceLmx, 0, kSourceStrobed,
    {S::QueueSource, S::QueueStrobe, S::Send, S::ExternalEnds, S::QueueSource, S::Send, S::QueueStrobe, S::Send}};
const ClockSourceScript kStrobedWithApplyClockSource{Reg::kClockSourceLmx, 0, kSourceWithApply,
                                                     {S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait}};
// The same after the apply flag went out alone; the later request carries it again.
const ClockSourceScript kFlaggedThenStrobedWithApplyClockSource{
    Reg::kClockSourceLmx, 0, kSourceWithApply,
    {S::QueueApplyFlag, S::Send, S::QueueSource, S::QueueStrobe, S::Send, S::ShortWait}};
// The instrument follows its reference by itself: nothing is written.
const ClockSourceScript kUnwrittenClockSource{
    0, 0, SetterTail{When::Never, When::Never, TailWait::None, CommitPoint::AfterSend},
    {S::ExternalEnds, S::ReadinessQuery}};

// revision, tested, register, scaled, pause, second synthesizer, tail
const DividerVariant kPlainDivider{{{kAnyRevision, true, Reg::kDivider, false, 0, false, kNoTail}}};
const DividerVariant kPausedCleanClockDivider{
    {{kAnyRevision, false, Reg::kCleanClockDivider, false, 200, false, kNoTail}}};
const DividerVariant kCleanClockSynthesizerDivider{
    {{kAnyRevision, false, Reg::kCleanClockDivider, false, 200, true, kNoTail}}};
const DividerVariant kScaledStrobedDivider{
    {{kAnyRevision, true, Reg::kDivider, true, 0, false, kStrobedWithApplyTail}}};
const DividerVariant kStrobedDivider{{{kAnyRevision, true, Reg::kDivider, false, 0, false, kStrobedTail}}};
// Rows are searched in order, so a 0x0301 board matches the first row and never reaches the
// general one.
const DividerVariant kCleanOnRevision301Divider{{
    {0x0301, false, Reg::kCleanClockDivider, false, 200, false, kNoTail},
    {kAnyRevision, true, Reg::kDivider, false, 200, false, kStrobedTail},
}};
const DividerVariant kCleanOnRevisions301And302Divider{{
    {0x0301, false, Reg::kCleanClockDivider, false, 200, false, kNoTail},
    {0x0302, false, Reg::kCleanClockDivider, false, 200, false, kStrobedTail},
    {kAnyRevision, true, Reg::kDivider, false, 200, false, kStrobedTail},
}};

namespace {

// The factor of a scaled divider by the active line rate's band; 1 outside them.
struct DividerScale {
    double low;
    double high;
    int64_t factor;
};
// Bands are inclusive at both ends; at an active rate of 50 a divider of 8 is written as 16, and
// at 25 it is written as 32.
constexpr DividerScale kDividerScales[] = {{45.5, 60.5, 2}, {24.0, 30.0, 4}};

// The model's row for its board; the board information is read only where a row depends on it.
const DividerRevisionRow& DividerRowFor(const ModelView& m, uint16_t& revision) {
    const std::vector<DividerRevisionRow>& rows = m.traits.divider->rows;
    // The board information is read only when a row names a revision or drives the second
    // synthesizer; otherwise revision stays 0.
    bool byRevision = false;
    for (const DividerRevisionRow& row : rows) {
        byRevision = byRevision || row.revision != kAnyRevision || row.secondSynthesizer;
    }
    revision = byRevision ? m.self->GetBoardInformation().hardwareRevision : 0;
    for (const DividerRevisionRow& row : rows) {
        if (row.revision == kAnyRevision || row.revision == revision) {
            return row;
        }
    }
    // Reached only when every row names a revision other than the board's; the plain tested
    // divider register is then used.
    return kPlainDivider.rows.front();
}

unsigned short DividerValue(const DividerRevisionRow& row, double activeRate, int divider) {
    int64_t value = divider;
    if (row.scaledByActiveRate) {
        for (const DividerScale& scale : kDividerScales) {
            // The first band that matches wins, and a rate outside both bands keeps factor 1.
            if (activeRate >= scale.low && activeRate <= scale.high) {
                value *= scale.factor;
                break;
            }
        }
    }
    // Only the low 16 bits go out, so a scaled value of 65536 or more wraps.
    return static_cast<unsigned short>(value & 0xFFFF);
}

// The clean-clock synthesizer at the divider's multiple of the pending rate's output.
bool ProgramCleanClock(const ModelView& m) {
    PlannedOutput output;
    // The output is planned from the pending rate and eye mode; it relies on SetDividerBody having
    // stored pendingConfig.divider first.
    if (!PlanOutput(*m.traits.lineRate, ClockUse::Divider, m.self->pendingConfig.lineRate, m.self->pendingConfig.eyeMode, m.self->rateThreshold,
                    output)) {
        return false;
    }
    // Unless the active source is external, the synthesizer reference is reset to the fixed
    // internal frequency before the transfer.
    if (m.self->activeConfig.clockSource != IBERT_CLOCKSOURCE::EXTERNAL) {
        m.self->synthesizerReference = kSynthesizerReferenceMHz;
    }
    // Example: a divider of 4 with a planned output of 100 MHz asks the second LMX2582 for 400
    // MHz.
    double clean = m.self->pendingConfig.divider * output.mhz;
    return TransferLmx2582(m, m.self->synthesizerReference, clean, m.self->pendingConfig.lineRate, Synthesizer::Second);
}

constexpr uint16_t kExternalWord = 1;
constexpr uint16_t kInternalWord = 0;

uint64_t ModeMask(const ClockModeVariant& modes, IBERT_CLOCKMODE mode) {
    // Unsigned: a negative mode is outside the table too.
    const auto value = static_cast<uint32_t>(mode);
    // The value is cast to unsigned, so a negative mode wraps to a large number and also falls
    // outside the table.
    return value < modes.masks.size() ? modes.masks[value] : 0;
}

// EXTERNAL needs bit 0 of the clock-source word; INTERNAL needs nothing.
bool ExternalOffered(const ModelView& m, IBERT_CLOCKSOURCE source) {
    return source != IBERT_CLOCKSOURCE::EXTERNAL || RequireOption(m, FWOPT_CLOCK_SOURCES, 0, kStatusNotSupported);
}

// A value outside the enumeration is refused with 4 by every family.
bool KnownClockSource(const ModelView& m, IBERT_CLOCKSOURCE source) {
    if (!IsClockSource(source)) {
        // The status is set directly rather than through Report.
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

} // namespace

bool IsClockSource(IBERT_CLOCKSOURCE source) {
    return source == IBERT_CLOCKSOURCE::EXTERNAL || source == IBERT_CLOCKSOURCE::INTERNAL;
}

uint16_t ClockSourceWord(IBERT_CLOCKSOURCE source) {
    return source == IBERT_CLOCKSOURCE::EXTERNAL ? kExternalWord : kInternalWord;
}

IBERT_CLOCKSOURCE ClockSourceOfWord(uint16_t word) {
    return word == kExternalWord ? IBERT_CLOCKSOURCE::EXTERNAL : IBERT_CLOCKSOURCE::INTERNAL;
}

bool ClockSourceApplicable(const ModelView& m, IBERT_CLOCKSOURCE source) {
    // The short-circuit order means an unknown value is refused before any option-word check.
    return KnownClockSource(m, source) && ExternalOffered(m, source);
}

uint64_t ClockModeMask(ModelId model, IBERT_CLOCKMODE mode) {
    return ModeMask(*Traits(model).clockModes, mode);
}

int DividerBit(int divider) {
    for (const DividerBitRow& row : kDividerBits) {
        if (row.divider == divider) {
            return row.bit;
        }
    }
    // Equivalent to divider mod 64 only for non-negative dividers.
    return divider & 63;
}

int DividerWordFor(double pendingRate, double rateThreshold) {
    // A pending rate equal to the threshold uses the low-rate word; for example, threshold 10 and
    // rate 10 give FWOPT_DIVIDERS_LOW_RATE.
    return rateThreshold >= pendingRate ? FWOPT_DIVIDERS_LOW_RATE : FWOPT_DIVIDERS_HIGH_RATE;
}

bool SetClockSourceBody(const ModelView& m, IBERT_CLOCKSOURCE source, bool apply, double frequency) {
    // Sets the default status for any early return that does not set its own.
    m.Report(kStatusFailed);
    const ClockSourceScript* row = m.traits.clockSource;
    if (!ClockSourceApplicable(m, source)) {
        return false;
    }
    const bool external = source == IBERT_CLOCKSOURCE::EXTERNAL;
    // The pending source is recorded before any traffic, but the active one changes only through
    // commit.
    m.self->pendingConfig.clockSource = source;
    const uint16_t word = ClockSourceWord(source);
    const auto commit = [&] { m.self->activeConfig.clockSource = m.self->pendingConfig.clockSource; };
    ConfigCommonBlock block(m.connection);
    bool queued = true;
    // decided holds the result of the last send; a send after a failed queue counts as failed
    // without being attempted.
    bool decided = true; // nothing sent yet
    const auto send = [&] { decided = queued && block.Send(); };
    // Unused script slots are zero, which is End; End only leaves the switch, so the loop runs
    // through them as no-ops.
    for (SourceStep step : row->steps) {
        switch (step) {
        case SourceStep::End:
            break;
        case SourceStep::QueueSource:
            queued = block.AddWriteWord(row->address, word, 0);
            break;
        case SourceStep::QueueStrobe:
            if (row->tail.Strobes(apply)) {
                queued = block.AddWriteWord(Reg::kApplyStrobe, 1, 0);
            }
            break;
        case SourceStep::Send:
            send();
            break;
        case SourceStep::StrobeOrResend:
            if (apply) {
                queued = block.AddWriteWord(Reg::kApplyStrobe, 1, 0);
                send();
            } else if (decided) {
                send();
            }
            break;
        case SourceStep::ShortWait:
            WaitForReadiness(*m.self, m.traits.shortWait);
            break;
        case SourceStep::Pause:
            PauseMilliseconds(row->pauseMs);
            break;
        case SourceStep::ReadinessQuery:
            // This query's answer is discarded; only the exchange itself matters.
            m.self->GetNimbusState();
            break;
        case SourceStep::QueueApplyFlag:
            // The active model flag is set before any send, so it keeps this value even if the
            // request fails.
            m.self->activeConfig.modelFlags[kApplyModelFlag] = apply;
            queued = block.AddWriteWord(Reg::kModelFlagWord, apply ? 1 : 0, 0);
            break;
        case SourceStep::ExternalEnds:
            if (external) {
                // The reference is external only once the synthesizer runs from it: a refused
                // input frequency is no success and leaves the active source as it was.
                const bool followed = SetInputFrequencyBody(m, frequency, m.self->activeConfig.lineRate);
                // This path returns without FinishSetter, so no re-application tail runs for an
                // external source.
                if (!decided || !followed) {
                    return false;
                }
                commit();
                return true;
            }
            break;
        }
    }
    // Only an internal source, or a script without ExternalEnds, reaches this line; the tail then
    // strobes, waits and commits according to the result of the last send.
    return FinishSetter(m, decided, apply, row->tail, commit);
}

bool SetClockModeBody(const ModelView& m, IBERT_CLOCKMODE mode) {
    m.Report(kStatusFailed);
    const uint64_t mask = ModeMask(*m.traits.clockModes, mode);
    // A mode missing from the model's table is refused with the model's capability status, before
    // any option words are fetched.
    if (mask == 0) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    FWOptionWords words{};
    if (!FetchOptionWords(m, words)) {
        return false;
    }
    // The firmware must also advertise one of the mode's bits in its clock-modes word.
    if ((mask & words[FWOPT_CLOCK_MODES]) == 0) {
        m.Report(m.traits.capabilityRefusal);
        return false;
    }
    m.self->pendingConfig.clockMode = mode;
    const bool sent = WriteCommonWords(m, {{Reg::kClockMode, static_cast<unsigned short>(mode)}});
    // The pause runs even when the write failed.
    if (m.traits.clockModes->pauseMs > 0) {
        PauseMilliseconds(m.traits.clockModes->pauseMs);
    }
    if (!sent) {
        return false;
    }
    m.self->activeConfig.clockMode = m.self->pendingConfig.clockMode;
    return true;
}

bool SetDividerBody(const ModelView& m, int divider, bool apply) {
    m.Report(kStatusFailed);
    uint16_t revision = 0;
    const DividerRevisionRow& row = DividerRowFor(m, revision);
    // The capability word is chosen by the pending line rate, but the scaling in DividerValue uses
    // the active one.
    if (row.tested && !RequireOption(m, DividerWordFor(m.self->pendingConfig.lineRate, m.self->rateThreshold), DividerBit(divider))) {
        return false;
    }
    m.self->pendingConfig.divider = divider;
    ConfigCommonBlock block(m.connection);
    // Every later step runs whatever the divider write gave, but never hides its failure.
    bool ok = block.AddWriteWord(row.address, DividerValue(row, m.self->activeConfig.lineRate, divider), 0) && block.Send();
    if (row.pauseMs > 0) {
        PauseMilliseconds(row.pauseMs);
    }
    // kCleanClockRevision is compared with the real board revision, since a secondSynthesizer row
    // forces it to be read.
    if (row.secondSynthesizer && revision == kCleanClockRevision &&
        m.self->activeConfig.clockMode == IBERT_CLOCKMODE::CleanCLK) {
        // ProgramCleanClock is evaluated first, so it runs even after a failed divider write.
        ok = ProgramCleanClock(m) && ok;
    }
    if (row.tail.strobe != When::Never) {
        // The tail goes out in a request of its own, so the divider write is not sent a second
        // time.
        block.ClearBlocks();
        bool strobed = false;
        if (row.tail.Strobes(apply)) {
            strobed = block.AddWriteWord(Reg::kApplyStrobe, 1, 0) && block.Send();
        } else if (ok) {
            strobed = block.Send(); // the emptied block: a request without writes
        }
        ok = ok && strobed;
    }
    return FinishSetter(m, ok, apply, row.tail, [&] { m.self->activeConfig.divider = m.self->pendingConfig.divider; });
}

bool SetCdrChannelSourceBody(const ModelView& m, int channel) {
    m.Report(kStatusFailed);
    // Nothing is stored in the pending or active configuration for the channel source.
    return WriteCommonWords(m, {{Reg::kCdrChannelSource, static_cast<unsigned short>(channel & 0xFFFF)}});
}

bool SetCdrDividerBody(const ModelView& m, int divider) {
    m.Report(kStatusFailed);
    // The pending value stays set after a failed write, while the active one is left unchanged.
    m.self->pendingConfig.cdrDivider = divider;
    if (!WriteCommonWords(m, {{Reg::kCdrDivider, static_cast<unsigned short>(divider & 0xFFFF)}})) {
        return false;
    }
    m.self->activeConfig.cdrDivider = m.self->pendingConfig.cdrDivider;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
