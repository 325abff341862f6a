/*
 * Turns a channel's tap, level and amplitude settings into register writes, and keeps the pending
 * and active configuration copies in step with what was sent. A per-model TapsRow chooses several
 * things: whether limits are tested, how words are framed, which register layout each taps mode
 * uses, which calibration rule converts an amplitude into taps, and which window
 * SetTXOptimizationBody applies. The tap setters guard the channel, update the pending copy and
 * queue words in a ConfigBlock. They copy into the active copy only after the send succeeds.
 * Amplitude setters go through the calibration: a bisection over a stored cubic finds a main-tap
 * position that scales the stored factors.
 */
#include "models/operations/AmplitudeTaps.h"

#include "link/ConfigBlock.h"
#include "link/ConfigurationSetting.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelRefusals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Which limit a value is checked against.
enum class Limit { Tap, InnerLevel, OuterLevel, ScalingList };

// One field the single-field setter can write: a pointer to its member in AdvancedAmplitude, the
// register it is sent to, and the limit it must pass.
struct TapFieldRow {
    TapField field;
    int32_t AdvancedAmplitude::*member;
    CONFIG_ADDR registerNumber;
    Limit limit;
};
// Row indexes this array by the TapField's integer value, so the entries must stay in the
// enumerators' order.
const TapFieldRow kTapFields[] = {
    {TapField::MainTap, &AdvancedAmplitude::mainTap, CONFIG_MAIN_TAP, Limit::Tap},
    {TapField::PostEmphasis, &AdvancedAmplitude::postEmphasis, CONFIG_POST_EMPHASIS, Limit::Tap},
    {TapField::PreEmphasis, &AdvancedAmplitude::preEmphasis, CONFIG_PRE_EMPHASIS, Limit::Tap},
    {TapField::InnerLevel, &AdvancedAmplitude::innerLevel, CONFIG_INNER_EYE_LEVEL, Limit::InnerLevel},
    {TapField::OuterLevel, &AdvancedAmplitude::outterLevel, CONFIG_OUTER_EYE_LEVEL, Limit::OuterLevel},
    {TapField::ScalingLevel, &AdvancedAmplitude::scalingLevel, CONFIG_SCALING_LEVEL, Limit::ScalingList},
};

// The number of taps in seven taps mode, which is also the first tap held in the upper register
// run.
constexpr int kSevenTaps = 7;

// ---- Tap registers by model and taps mode

constexpr TapsLayout kThreeTapsLayout{_3TAPS, true, {}};
// A layout holds a taps mode, whether it uses the three named tap registers, and up to two runs of
// register, first tap and count; here taps 0 to 6 start at Reg::kSevenTaps.
constexpr TapsLayout kSevenTapsLayout{_7TAPS, false, {{Reg::kSevenTaps, 0, kSevenTaps}, {}}};
// Taps 2 to 4: the ones a write without the flag leaves alone on the models whose flag selects.
constexpr int kFirstCentralTap = 2;
constexpr int kLastCentralTap = 4;
constexpr int kSixTapsMode = 5; // a taps mode without an enumerator

constexpr TapsLayout kThreeOrSeven[] = {kThreeTapsLayout, kSevenTapsLayout};
// Ten taps are 0 to 6 from the seven-tap registers plus 7 to 9 from Reg::kUpperTaps; the six-taps
// mode uses taps 0 to 5 only.
constexpr TapsLayout kTenOrSixLayouts[] = {
    kThreeTapsLayout,
    kSevenTapsLayout,
    {_10TAPS, false, {{Reg::kSevenTaps, 0, kSevenTaps}, {Reg::kUpperTaps, kSevenTaps, 3}}},
    {static_cast<IBERT_TAPSMODE>(kSixTapsMode), false, {{Reg::kSevenTaps, 0, 6}, {}}},
};
// Eleven taps add taps 7 to 10 from Reg::kUpperTaps, and twenty-one taps add taps 7 to 20.
constexpr TapsLayout kElevenOrTwentyOneLayouts[] = {
    kThreeTapsLayout,
    kSevenTapsLayout,
    {_11TAPS, false, {{Reg::kSevenTaps, 0, kSevenTaps}, {Reg::kUpperTaps, kSevenTaps, 4}}},
    {_21TAPS, false, {{Reg::kSevenTaps, 0, kSevenTaps}, {Reg::kUpperTaps, kSevenTaps, 14}}},
};

// The count comes from the array's own length, so a table cannot disagree with its layouts.
template <size_t N>
constexpr TapsTable Table(const TapsLayout (&layouts)[N]) {
    return {layouts, N};
}

// Taps 2, 3 and 4 count as central; QueueRun and CopyLayoutTaps skip them when central taps are
// left out.
bool IsCentralTap(int tap) { return tap >= kFirstCentralTap && tap <= kLastCentralTap; }

// Stored settings below these floors are not used.
constexpr int32_t kInnerLevelFloor = 500;
// FFETapsFromCalibration takes a stored inner level only at or above 500, so a stored 400 leaves
// the rule's default.
constexpr int32_t kOuterLevelFloor = 1000;
constexpr int32_t kScalingFloor = 60;
// The main-tap search: at most ten evaluations, within five amplitude units.
constexpr int kSearchIterations = 10;
// Applied through ReturnXFromYBody: the search stops early once a step lands within 5 of the
// requested amplitude.
constexpr double kSearchTolerance = 5.0;

// Rules in CalibrationRule's field order: the record without calibration (main tap, post-, pre-
// emphasis, inner, outer level), the main-tap rule, the search range, stored emphasis, the
// amplitude curve and its cubic, the scaling cubic, pending taps.

// MapleELN: the search's position over 0..1000 scales the stored main tap and emphasis.
constexpr CalibrationRule kScaledStoredCalibration{859,  -82,  -59, 1000, 2000, MainTapRule::StoredFactors,
                                               1000, true, AmplitudeCurve::StoredCubic, {},   false,
                                               {},   false};
// SpruceFX: the same over 0..168 without emphasis; its table ends stand for the taps at the ends.
constexpr CalibrationRule kStoredEndsCalibration{859, 0,     0, 1000, 2000, MainTapRule::StoredFactors,
                                               168, false, AmplitudeCurve::StoredCubicWithEnds, {}, false,
                                               {},  false};
// AlderXF: fixed polynomials instead of its stored table. Its calibrated taps mode writes the
// pending taps, never the main tap, so the record keeps the default main tap and no emphasis.
constexpr CalibrationRule kFixedPolynomialCalibration{
    859, 0, 0, 0, 0, MainTapRule::Fixed, 1000, false, AmplitudeCurve::FixedCubic,
    {-8.732363342663251e-05, 0.022179081742935203, 6.1150540266041595, 12.360784313717126},
    true,
    {3.3904954506963364e-08, -5.967915721737774e-05, 0.16004525964726513, -1.7713015434168284},
    true};

// Windows of 21 out of 30 and windows of 7 out of 16, capped at a sum of 450.
constexpr TapWindowPlan kCappedSevenWindow{kHostOptimisationTaps, 7, TapWindowScale::Cap, 450.0};
// SetTXOptimizationBody applies the row's plan to the host taps padded to the longest vector.
constexpr TapWindowPlan kCappedTwentyOneWindow{kLongestOptimisationVector, 21, TapWindowScale::Cap, 450.0};

// Upper amplitude of each scaling band, from the lowest level up; above the last: 120.
struct ScalingBand {
    int32_t upTo;
    int32_t level;
};
// Example: amplitude 400 passes 322 and 377 and stops at 426, giving level 80; amplitude 600
// passes every band and gets 120.
constexpr ScalingBand kScalingBands[] = {{322, 60}, {377, 70}, {426, 80}, {473, 90}, {522, 100}, {573, 110}};
constexpr int32_t kTopScalingLevel = 120;

// Range limits are inclusive on both ends, and a scaling level must match an entry of the model's
// list exactly, so an empty list rejects every level.
bool WithinLimit(const ModelView& m, Limit limit, int32_t value) {
    switch (limit) {
    case Limit::Tap:
        return value >= m.self->tapMinimum && value <= m.self->tapMaximum;
    case Limit::InnerLevel:
        return value >= m.self->innerLevelMinimum && value <= m.self->innerLevelMaximum;
    case Limit::OuterLevel:
        return value >= m.self->outerLevelMinimum && value <= m.self->outerLevelMaximum;
    case Limit::ScalingList:
        return std::find(m.self->scalingLevels.begin(), m.self->scalingLevels.end(), value) != m.self->scalingLevels.end();
    }
    return false;
}

const TapFieldRow& Row(TapField field) { return kTapFields[static_cast<int32_t>(field)]; }

// The checks of the four-argument taps setter, in order, by the active modes.
bool RecordWithinLimits(const ModelView& m, const AdvancedAmplitude& r) {
    // Taps are checked only in three and seven taps modes; other modes skip straight to the
    // levels. The eye levels are checked only in PAM4, and the scaling level is always checked.
    if (m.self->activeConfig.tapsMode == _3TAPS) {
        for (int32_t value : {r.mainTap, r.postEmphasis, r.preEmphasis}) {
            if (!WithinLimit(m, Limit::Tap, value)) {
                return false;
            }
        }
    } else if (m.self->activeConfig.tapsMode == _7TAPS) {
        for (int i = 0; i < kSevenTaps; ++i) {
            if (!WithinLimit(m, Limit::Tap, r.taps[i])) {
                return false;
            }
        }
    }
    if (m.self->activeConfig.eyeMode == PAM4 &&
        (!WithinLimit(m, Limit::InnerLevel, r.innerLevel) || !WithinLimit(m, Limit::OuterLevel, r.outterLevel))) {
        return false;
    }
    return WithinLimit(m, Limit::ScalingList, r.scalingLevel);
}

// Converts the signed value to a register word and queues a one-word write; the result is the
// queue's answer.
bool QueueWord(ConfigBlock& block, int registerNumber, int32_t value, int channel) {
    unsigned short word = SignedToWord(value);
    return block.AddWriteBlock(registerNumber, &word, 1, channel);
}

} // namespace

// flag selects the taps, adopts the pending taps mode, tests limits, calibrated taps mode, fixed
// switch rate, range check, calibration rule, optimisation, tap layouts
const TapsRow kFamilyOneTaps{false, false, true, _3TAPS, 0.0, true, &kFamilyOneCalibration, kPerMilleWindow,
                             Table(kThreeOrSeven)};
// Same as kFamilyOneTaps except that limits are not tested.
const TapsRow kFamilyTwoTaps{false, false, false, _3TAPS, 0.0, true, &kFamilyOneCalibration, kPerMilleWindow,
                             Table(kThreeOrSeven)};
// Same as kFamilyTwoTaps but optimises with windows of 7 capped at 450.
const TapsRow kCappedWindowTaps{false, false, false, _3TAPS, 0.0, true, &kFamilyOneCalibration, kCappedSevenWindow,
                                Table(kThreeOrSeven)};
// The flag passed to the setter decides whether the central taps are written; words go one at a
// time.
const TapsRow kFlagSelectedTaps{true, false, false, _3TAPS, 0.0, true, &kFamilyOneCalibration, kPerMilleWindow,
                                Table(kThreeOrSeven)};
const TapsRow kScaledStoredTaps{true, false, false, _3TAPS, 0.0, true, &kScaledStoredCalibration, kPerMilleWindow,
                                Table(kThreeOrSeven)};
// This row also makes the pending taps mode active before a write, and it offers ten and six taps
// layouts besides three and seven.
const TapsRow kStoredEndsTaps{true, true, false, _3TAPS, 0.0, true, &kStoredEndsCalibration, kPerMilleWindow,
                              Table(kTenOrSixLayouts)};
// Calibrated in twenty-one taps mode with a fixed switch rate of 60, so the model's stored rate
// threshold is not used; requested amplitudes are not range-checked.
const TapsRow kFixedPolynomialTaps{false, false, false, _21TAPS, 60.0, false, &kFixedPolynomialCalibration,
                                   kCappedTwentyOneWindow, Table(kElevenOrTwentyOneLayouts)};
const TapsRow kFamilyThreeTaps{true, false, true, _3TAPS, 0.0, true, &kFamilyOneCalibration, kPerMilleWindow,
                               Table(kThreeOrSeven)};
// Tests limits and optimises with the capped seven-tap window.
const TapsRow kLimitedCappedWindowTaps{false, false, true, _3TAPS, 0.0, true, &kFamilyOneCalibration,
                                       kCappedSevenWindow, Table(kThreeOrSeven)};

// Dereferences the model's taps row without a check, so each model's traits must point at one.
const TapsRow& TapsRowOf(ModelId model) { return *Traits(model).taps; }

// The high mode applies when the threshold is at or below the line rate; a positive fixed rate
// replaces the stored threshold. Example: with 60, a line rate of 53.125 gives the low mode and 60
// gives the high mode.
IBERT_CALIBRATION_MODES AmplitudeCalibrationMode(const ModelView& m) {
    const double fixed = m.traits.taps->fixedSwitchRate;
    const bool high = (fixed > 0.0 ? fixed : m.self->rateThreshold) <= m.self->activeConfig.lineRate;
    return static_cast<IBERT_CALIBRATION_MODES>(high ? m.traits.highCalibrationMode : m.traits.lowCalibrationMode);
}

// Reports failure first so any early return leaves a failed status. The pending field changes
// before the register write, so a failed write leaves pending updated and active unchanged.
bool SetTapFieldBody(const ModelView& m, TapField field, int channel, int value) {
    m.Report(kStatusFailed);
    const TapFieldRow& row = Row(field);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (m.traits.taps->testsLimits && !WithinLimit(m, row.limit, value)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    m.self->pendingConfig.advancedAmplitude[channel].*row.member = value;
    unsigned short word = SignedToWord(value);
    if (!ConfigurationSetting(m.connection).SetConfiguration(row.registerNumber, channel, &word, 1)) {
        return false;
    }
    m.self->activeConfig.advancedAmplitude[channel].*row.member = m.self->pendingConfig.advancedAmplitude[channel].*row.member;
    return true;
}

// A linear search of the model's table; a mode the table lacks gives nullptr, and callers then
// queue and copy no taps.
const TapsLayout* TapsLayoutOf(ModelId model, IBERT_TAPSMODE tapsMode) {
    const TapsTable& table = TapsRowOf(model).layouts;
    for (size_t i = 0; i < table.count; ++i) {
        if (table.layouts[i].tapsMode == tapsMode) {
            return &table.layouts[i];
        }
    }
    return nullptr;
}

namespace {

// One run of taps, as one write or word by word, without the central taps when they are left out:
// what stays of a run around them goes as separate writes.
bool QueueRun(ConfigBlock& block, int channel, const AdvancedAmplitude& r, const TapRun& run,
              const TapsFraming& framing) {
    // Walks the run, skipping central taps when they are excluded. Example: taps 0 to 6 without
    // central taps and not word by word go as taps 0 to 1 at register offset 0, then taps 5 to 6
    // at offset 5.
    int tap = run.firstTap;
    const int end = run.firstTap + run.count;
    while (tap < end) {
        if (!framing.centralTaps && IsCentralTap(tap)) {
            ++tap;
            continue;
        }
        // Grows the write while the next tap is contiguous and allowed; word by word, every write
        // holds a single tap.
        int last = tap + 1;
        while (!framing.wordByWord && last < end && (framing.centralTaps || !IsCentralTap(last))) {
            ++last;
        }
        unsigned short words[kTapCount];
        for (int i = tap; i < last; ++i) {
            words[i - tap] = SignedToWord(r.taps[i]);
        }
        // Each tap's register sits at the run's register plus its distance from the run's first
        // tap.
        if (!block.AddWriteBlock(run.registerNumber + (tap - run.firstTap), words, last - tap, channel)) {
            return false;
        }
        tap = last;
    }
    return true;
}

} // namespace

// Queues the taps, then both eye levels in PAM4, then the scaling level. Each step runs only if
// the earlier ones queued, so the first failure stops the rest.
bool QueueTapsRegisters(ConfigBlock& block, int channel, const AdvancedAmplitude& r, const TapsLayout* layout,
                        IBERT_EYEMODE_POPLAR eyeMode, const TapsFraming& framing) {
    bool queued = true;
    // A three-tap layout treats its named taps as central, so with central taps excluded no tap is
    // queued at all.
    if (layout != nullptr && layout->threeTaps) {
        // As a run, the three words go in the order pre-emphasis, post-emphasis, main tap,
        // starting at Reg::kPreEmphasis.
        if (framing.centralTaps && framing.threeTapsAsRun) {
            queued = block.AddWriteWords(Reg::kPreEmphasis, {SignedToWord(r.preEmphasis), SignedToWord(r.postEmphasis),
                                                             SignedToWord(r.mainTap)},
                                         channel);
        } else if (framing.centralTaps) {
            queued = QueueWord(block, Reg::kPreEmphasis, r.preEmphasis, channel) &&
                     QueueWord(block, Reg::kPostEmphasis, r.postEmphasis, channel) &&
                     QueueWord(block, Reg::kMainTap, r.mainTap, channel);
        }
    } else if (layout != nullptr) {
        for (const TapRun& run : layout->runs) {
            // The && skips the remaining runs once one fails.
            queued = queued && QueueRun(block, channel, r, run, framing);
        }
    }
    if (eyeMode == PAM4) {
        queued = queued && QueueWord(block, Reg::kInnerEyeLevel, r.innerLevel, channel) &&
                 QueueWord(block, Reg::kOuterEyeLevel, r.outterLevel, channel);
    }
    return queued && QueueWord(block, Reg::kScalingLevel, r.scalingLevel, channel);
}

// Copies the same taps QueueTapsRegisters would write: none for a null layout, none for a
// three-tap layout without central taps, and otherwise every run tap except 2 to 4 when those are
// excluded.
void CopyLayoutTaps(AdvancedAmplitude& to, const AdvancedAmplitude& from, const TapsLayout* layout, bool centralTaps) {
    if (layout == nullptr || (layout->threeTaps && !centralTaps)) {
        return;
    }
    if (layout->threeTaps) {
        to.preEmphasis = from.preEmphasis;
        to.postEmphasis = from.postEmphasis;
        to.mainTap = from.mainTap;
        return;
    }
    for (const TapRun& run : layout->runs) {
        for (int tap = run.firstTap; tap < run.firstTap + run.count; ++tap) {
            if (centralTaps || !IsCentralTap(tap)) {
                to.taps[tap] = from.taps[tap];
            }
        }
    }
}

// Flag-selecting models send each word alone and let apply decide whether central taps go out;
// other models keep the framing's defaults. Pending is updated before the send, and active only
// after it succeeds.
bool WriteTapsRecord(const ModelView& m, int channel, const AdvancedAmplitude& r, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const TapsRow& row = *m.traits.taps;
    // Done before the layout lookup so that the layout follows the adopted mode.
    if (row.adoptsPendingTapsMode) {
        m.self->activeConfig.tapsMode = m.self->pendingConfig.tapsMode;
    }
    TapsFraming framing;
    if (row.flagSelectsTaps) {
        framing.wordByWord = true;
        framing.centralTaps = apply;
    }
    AdvancedAmplitude& pending = m.self->pendingConfig.advancedAmplitude[channel];
    const TapsLayout* layout = TapsLayoutOf(m.traits.id, m.self->activeConfig.tapsMode);
    CopyLayoutTaps(pending, r, layout, framing.centralTaps);
    if (m.self->activeConfig.eyeMode == PAM4) {
        pending.innerLevel = r.innerLevel;
        pending.outterLevel = r.outterLevel;
    }
    // The scaling level reaches pending in every eye mode, and it is always queued.
    pending.scalingLevel = r.scalingLevel;
    ConfigBlock block(m.connection);
    const bool queued = QueueTapsRegisters(block, channel, r, layout, m.self->activeConfig.eyeMode, framing);
    if (!queued || !block.Send()) {
        return false;
    }
    // Every tap of the mode becomes active, the ones left alone with their pending values; the
    // levels follow the pending copy in every eye mode, written or not.
    AdvancedAmplitude& active = m.self->activeConfig.advancedAmplitude[channel];
    CopyLayoutTaps(active, pending, layout);
    active.innerLevel = pending.innerLevel;
    active.outterLevel = pending.outterLevel;
    active.scalingLevel = pending.scalingLevel;
    return true;
}

// Checks limits, writes the record and clears the calibrated mode. Only in the row's calibrated
// taps mode, and only if the calibrations initialise, does it work out the amplitude of these taps
// into the out parameter and save it as the approximate amplitude; otherwise that parameter is
// left as passed in. The return value reflects the taps write only.
bool SetAdvancedAmplitudeBody(const ModelView& m, int channel, const AdvancedAmplitude& record, int& amplitude,
                              bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const TapsRow& row = *m.traits.taps;
    if (row.testsLimits && !RecordWithinLimits(m, record)) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    if (!WriteTapsRecord(m, channel, record, apply)) {
        return false;
    }
    // The taps no longer come from a calibrated amplitude.
    m.self->activeConfig.amplitudeRange[channel].calibrationMode = -1;
    if (m.self->activeConfig.tapsMode != row.calibratedTapsMode) {
        return true;
    }
    const IBERT_CALIBRATION_MODES mode = AmplitudeCalibrationMode(m);
    if (!m.self->InitializeCalibrations(false)) {
        return true;
    }
    amplitude = m.self->CalculateAmplitude(record, channel, mode);
    SaveApproximateAmplitudeBody(m, channel, amplitude);
    return true;
}

// Refuses unless the active taps mode is the calibrated one and the calibration is valid. Where
// the row checks ranges, coefficients 4 and 5 of the channel's mode act as minimum and maximum.
// Example: with 100 to 800, a request of 900 is out of range; NaN bounds, or a maximum not above
// the minimum, report an invalid calibration.
bool SetAmplitudeBody(const ModelView& m, int channel, int amplitude, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const TapsRow& row = *m.traits.taps;
    if (m.self->activeConfig.tapsMode != row.calibratedTapsMode) {
        m.Report(RefusalStatus(m.traits.id, Refusal::TapsMode));
        return false;
    }
    if (!m.self->InitializeCalibrations(false)) {
        return false;
    }
    const IBERT_CALIBRATION_MODES mode = AmplitudeCalibrationMode(m);
    if (!m.self->calibrationValid) {
        m.Report(RefusalStatus(m.traits.id, Refusal::InvalidCalibration));
        return false;
    }
    if (row.checksAmplitudeRange) {
        const double minimum = m.self->calibrationCoefficients[channel][mode][4];
        const double maximum = m.self->calibrationCoefficients[channel][mode][5];
        if (std::isnan(minimum) || std::isnan(maximum) || !(maximum > minimum)) {
            m.Report(kStatusInvalidCalibration);
            return false;
        }
        const double requested = amplitude;
        if (requested < minimum || requested > maximum) {
            m.Report(kStatusOutOfRange);
            return false;
        }
    }
    // Set before the write, so a failed write still leaves the requested amplitude pending.
    m.self->pendingConfig.amplitude[channel] = amplitude;
    // The computed taps go out unchecked: a calibration may ask for scaling level 60.
    const AdvancedAmplitude record = CalculateFFETapsBody(m, amplitude, channel, mode);
    if (!WriteTapsRecord(m, channel, record, apply)) {
        return false;
    }
    m.self->activeConfig.amplitudeRange[channel].calibrationMode = mode;
    SaveApproximateAmplitudeBody(m, channel, amplitude);
    return true;
}

// Pending and active both take the amplitude whatever the send returns; only the return value
// shows whether the word reached the instrument.
bool SaveApproximateAmplitudeBody(const ModelView& m, int channel, int amplitude) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    m.self->pendingConfig.amplitude[channel] = amplitude;
    ConfigBlock block(m.connection);
    const bool sent = QueueWord(block, Reg::kApproximateAmplitude, amplitude, channel) && block.Send();
    // The instrument's answer does not hold the amplitude back from the active copy.
    m.self->activeConfig.amplitude[channel] = amplitude;
    return sent;
}

// Under a pending-taps rule, every one of the kTapCount taps is replaced by the channel's pending
// taps, and only for a channel index inside the arrays.
AdvancedAmplitude CalculateFFETapsBody(const ModelView& m, int amplitude, int channel, IBERT_CALIBRATION_MODES mode) {
    const CalibrationRule& rule = *m.traits.taps->rule;
    AdvancedAmplitude record = FFETapsFromCalibration(amplitude, CachedTables(m, channel, mode), rule);
    if (rule.pendingTaps && channel >= 0 && channel < kMaxChannels) {
        const AdvancedAmplitude& pending = m.self->pendingConfig.advancedAmplitude[channel];
        std::copy(pending.taps, pending.taps + kTapCount, record.taps);
    }
    return record;
}

// Delegates to AmplitudeFromCalibration with the channel's cached tables for the mode, the model's
// low calibration mode and its rule.
int32_t CalculateAmplitudeBody(const ModelView& m, const AdvancedAmplitude& taps, int channel,
                               IBERT_CALIBRATION_MODES mode) {
    return AmplitudeFromCalibration(taps, CachedTables(m, channel, mode), mode, m.traits.lowCalibrationMode,
                                    *m.traits.taps->rule);
}

// The host's taps are copied into a zero-filled vector of the longest length, so a plan with a
// longer window reads zeros beyond them. Only the host's count is copied back. A null pointer
// returns at once without touching anything.
bool SetTXOptimizationBody(const ModelView& m, short* taps) {
    if (taps == nullptr) {
        return false;
    }
    short vector[kLongestOptimisationVector] = {};
    std::copy(taps, taps + kHostOptimisationTaps, vector);
    OptimiseTapWindow(vector, m.traits.taps->optimisation);
    std::copy(vector, vector + kHostOptimisationTaps, taps);
    // The answer carries nothing: the taps were rewritten in place.
    return false;
}

int32_t ScalingLevelForAmplitude(int32_t amplitude) {
    for (const ScalingBand& band : kScalingBands) {
        if (amplitude <= band.upTo) {
            return band.level;
        }
    }
    return kTopScalingLevel;
}

// Bisects for the x whose polynomial value meets the target, moving up when the value is below it,
// which only homes in where the polynomial rises with x. Example: over a range of 1000, x starts
// at 500, then moves by 250, 125 and so on.
int ReturnXFromYBody(const double* coefficients, int degree, double range, int target, int iterations,
                     double tolerance) {
    double step = range * 0.5;
    double x = step;
    for (int i = 0; i < iterations; ++i) {
        const double y = Polynomial(coefficients, degree, x);
        if (tolerance > std::fabs(target - y)) {
            break;
        }
        step *= 0.5;
        x += target > y ? step : -step;
    }
    // x stays within [0, range]; a range no int can hold saturates instead of overflowing.
    int32_t result = 0;
    // A NaN x keeps the result at 0.
    if (!TruncateToInt32(x, result) && !std::isnan(x)) {
        result = x > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
    return result;
}

int ReturnXFromYBody(double a, double b, double c, double d, double range, int target, int iterations,
                     double tolerance) {
    const double coefficients[4] = {a, b, c, d};
    // The four coefficients go to Polynomial in the order given, as degree 3.
    return ReturnXFromYBody(coefficients, 3, range, target, iterations, tolerance);
}

namespace {

// A stored factor scaled by the search's position over its range, truncated toward zero.
int32_t ScaledFactor(int32_t factor, int32_t position, int32_t range) {
    // The 64-bit product keeps large factors from overflowing before the division. Example: factor
    // -82 at position 500 over 1000 gives -41.
    return static_cast<int32_t>(static_cast<int64_t>(factor) * position / range);
}

// The scaling level of an amplitude by a fixed cubic; a value no int holds takes the band's.
int32_t ScalingFromCubic(const CalibrationRule& rule, int32_t amplitude) {
    // If the cubic's value fits an int32, it is truncated into the level; otherwise the band table
    // decides.
    int32_t level = 0;
    return TruncateToInt32(CalibrationCubic(rule.scalingCubic, amplitude), level) ? level
                                                                                  : ScalingLevelForAmplitude(amplitude);
}

} // namespace

// Starts from the rule's default record and a scaling level from the cubic or the bands. It
// returns that record for fixed rules, unusable or missing tables, or when no settings are stored.
// The stored settings are read as pre-emphasis, main tap, post-emphasis, inner, outer and scaling
// levels at indices 0 to 5.
AdvancedAmplitude FFETapsFromCalibration(int32_t amplitude, const CalibrationTables& tables,
                                         const CalibrationRule& rule) {
    AdvancedAmplitude r;
    r.mainTap = rule.mainTap;
    r.postEmphasis = rule.postEmphasis;
    r.preEmphasis = rule.preEmphasis;
    r.innerLevel = rule.innerLevel;
    r.outterLevel = rule.outerLevel;
    r.scalingLevel = rule.scalingFromCubic ? ScalingFromCubic(rule, amplitude) : ScalingLevelForAmplitude(amplitude);
    if (rule.mainTapRule == MainTapRule::Fixed || !tables.usable || tables.table == nullptr ||
        tables.settings == nullptr || NoSettingsStored(tables.settings)) {
        return r;
    }
    const double* cal = tables.table;
    const int32_t* opt = tables.settings;
    // If any table value is not a number, no search runs and the rule's main tap serves as the
    // position.
    const bool search = AllNumbers(cal, kCalibrationTableValues);
    const int32_t position = search ? ReturnXFromYBody(cal[0], cal[1], cal[2], cal[3], rule.searchRange, amplitude,
                                                       kSearchIterations, kSearchTolerance)
                                    : rule.mainTap;
    if (rule.mainTapRule == MainTapRule::SearchedTap) {
        r.mainTap = position;
        // The stored emphasis scales with the main tap found; a stored -1 is a number like any other.
        const double ratio = opt[1] != 0 ? static_cast<double>(r.mainTap) / opt[1] : 1.0;
        if (rule.storedEmphasis && opt[0] != 0) {
            r.preEmphasis = static_cast<int32_t>(std::trunc(opt[0] * ratio));
        }
        if (rule.storedEmphasis && opt[2] != 0) {
            r.postEmphasis = static_cast<int32_t>(std::trunc(opt[2] * ratio));
        }
    } else {
        // Without a search the default main tap stands, and serves as the position of the factors.
        if (search) {
            // Example: a stored main tap of 860 at position 500 over a range of 1000 gives 430.
            r.mainTap = ScaledFactor(opt[1], position, rule.searchRange);
        }
        if (rule.storedEmphasis && opt[0] != 0) {
            r.preEmphasis = ScaledFactor(opt[0], position, rule.searchRange);
        }
        if (rule.storedEmphasis && opt[2] != 0) {
            r.postEmphasis = ScaledFactor(opt[2], position, rule.searchRange);
        }
    }
    // Stored levels replace the defaults only at or above their floors; this applies to both
    // main-tap rules.
    if (opt[3] >= kInnerLevelFloor) {
        r.innerLevel = opt[3];
    }
    if (opt[4] >= kOuterLevelFloor) {
        r.outterLevel = opt[4];
    }
    if (opt[5] >= kScalingFloor) {
        r.scalingLevel = opt[5];
    }
    return r;
}

// Scans x from 0 to 1000 for the first integer whose cubic lies within the tolerance of the
// target, doubling the tolerance over five passes: 0.5, 1, 2, 4, 8. It returns -1 for null
// coefficients or if no pass finds a match. Example: if the nearest value is 1.5 off, the pass
// with tolerance 2 returns the smallest x within 2.
int InverseCubic(const double* coefficients, double target) {
    if (coefficients == nullptr) {
        return -1;
    }
    constexpr int kPasses = 5;
    constexpr int kLargestTap = 1000;
    double tolerance = 0.5;
    const double atZero = std::fabs(target - CalibrationCubic(coefficients, 0.0));
    for (int pass = 0; pass < kPasses; ++pass) {
        if (tolerance >= atZero) {
            return 0;
        }
        for (int x = 1; x <= kLargestTap; ++x) {
            if (tolerance >= std::fabs(target - CalibrationCubic(coefficients, x))) {
                return x;
            }
        }
        tolerance *= 2;
    }
    return -1;
}

} // namespace BertAcquisitionManager
} // namespace ZT
