/*
 * Builds each model's line-rate row from constant rate-band tables and answers the pure lookups on
 * them. PlanOutput picks the row's table for a ClockUse, falling back to the line-rate table when
 * that use has none. The first band holding the rate decides, then the rest row, and the result is
 * either a fixed frequency or the rate in MHz over a divisor. ClockOutFor runs the same lookup for
 * the clock output with PAM4. RateBandCodeFor finds a code in band order, then through the row's
 * fallback. The rows are namespace-scope constants built in definition order from the tables above
 * them.
 */
#include "models/operations/LineRateTables.h"

#include "models/operations/SynthesizerTransfer.h"

#include <cmath>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// A band with this output gives the same fixed frequency for any rate it holds, so PlanOutput
// reports it with fixed set to true.
constexpr BandOutput kReference = Fixed(kSynthesizerReferenceMHz);

// ---- Family one ---------------------------------------------------------------------------------

const std::vector<RateBand> kEBands = {
    Band(23.0, kClosed, 29.0, kClosed, Over(170)),
    Band(46.0, kClosed, 58.0, kClosed, Over(340)),
};

// Family one rows have no rest row, so a rate between 14.2 and 22.0, or outside both ranges, gets
// no output at all.
const std::vector<RateBand> kDBands = {
    Band(9.0, kClosed, 14.2, kClosed, Over(66)),
    Band(22.0, kClosed, 29.5, kClosed, Over(165)),
};

const std::vector<RateBand> kAlderBBands = {
    Band(1.12, kClosed, 1.55, kOpen, Over(8), 0),
    Band(2.24, kClosed, 3.12, kOpen, Over(16), 1),
    Band(3.12, kClosed, 3.6, kOpen, Over(20), 2),
    Band(3.6, kClosed, 4.4, kOpen, Over(40), 3),
    Band(4.4, kClosed, 6.1, kClosed, Over(33), 4),
    Band(6.5, kClosed, 9.0, kOpen, Over(48), 6),
    Band(9.0, kClosed, 12.5, kOpen, Over(66), 12),
    Band(12.5, kClosed, 14.0, kOpen, Over(80), 23),
    Band(14.0, kClosed, 18.0, kOpen, Over(96), 25),
    Band(18.0, kClosed, 24.0, kOpen, Over(136), 32),
    Band(24.0, kClosed, 29.0, kOpen, Over(165), 38),
    Band(29.0, kClosed, 29.88, kOpen, Over(180), 43),
};

// Unlike AlderB, 29.0 has its own exact row with divisor 165. The split into [6.5, 6.9] and [7.0,
// 9.0) leaves rates between 6.9 and 7.0 with no output.
const std::vector<RateBand> kBirchBBands = {
    Band(1.12, kClosed, 1.56, kClosed, Over(8)),
    Band(2.24, kClosed, 3.12, kOpen, Over(16)),
    Band(3.12, kClosed, 3.74, kOpen, Over(20)),
    Band(3.74, kClosed, 4.4, kOpen, Over(40)),
    Band(4.4, kClosed, 6.1, kClosed, Over(33)),
    Band(6.5, kClosed, 6.9, kClosed, Over(48)),
    Band(7.0, kClosed, 9.0, kOpen, Over(48)),
    Band(9.0, kClosed, 12.5, kOpen, Over(66)),
    Band(12.5, kClosed, 14.0, kOpen, Over(80)),
    Band(14.0, kClosed, 18.0, kOpen, Over(96)),
    Band(18.0, kClosed, 24.0, kOpen, Over(136)),
    Band(24.0, kClosed, 29.0, kOpen, Over(165)),
    Exactly(29.0, Over(165)),
};

// BirchB's own code search; every other rate, 29.0 included, gets 43.
const std::vector<RateBand> kBirchBCodeBands = {
    Band(1.12, kClosed, 1.56, kClosed, kNoOutput, 0),
    Band(2.24, kClosed, 3.12, kOpen, kNoOutput, 1),
    Band(3.12, kClosed, 3.74, kOpen, kNoOutput, 2),
    Band(3.74, kClosed, 4.4, kOpen, kNoOutput, 3),
    Band(4.4, kClosed, 6.1, kClosed, kNoOutput, 4),
    Band(6.5, kClosed, 9.0, kOpen, kNoOutput, 6),
    Band(9.0, kClosed, 12.5, kOpen, kNoOutput, 12),
    Band(12.5, kClosed, 14.0, kOpen, kNoOutput, 23),
    Band(14.0, kClosed, 18.0, kOpen, kNoOutput, 25),
    Band(18.0, kClosed, 24.0, kOpen, kNoOutput, 32),
    Band(24.0, kClosed, 29.0, kOpen, kNoOutput, 38),
};

// ---- BirchE, Cedar, HazelEL -------------------------------------------------------------------

// The LMX2582 runs at ten times these outputs.
const std::vector<RateBand> kBirchEBands = {
    Exactly(25.78125, kReference, 0),
    Exactly(26.5625, kReference, 1),
    Exactly(41.25, kReference, 2),
    Exactly(51.5625, kReference, 3),
    Exactly(53.125, kReference, 4),
    Exactly(56.25, kReference, 5),
    Exactly(20.625, kReference, 6),
    Exactly(21.5625, kReference, 7),
    Exactly(21.65625, kReference, 8),
    Band(18.5, kClosed, 21.0, kOpen, Over(132), 6),
    Band(21.0, kClosed, 22.0, kOpen, Over(138), 7),
    Band(22.0, kClosed, 29.0, kClosed, Over(165), 0),
    Band(29.0, kOpen, 30.0, kClosed, Over(170), 1),
    Band(36.0, kOpen, 46.0, kClosed, Over(264), 2),
    Band(46.0, kOpen, 58.0, kClosed, Over(330), 3),
    Band(58.0, kOpen, 61.0, kOpen, Over(340), 4),
    Exactly(61.0, Over(360), 5),
};
// The family-three LMX2582 table: BirchE's bands with their codes; MapleEN's own row for 56 GBd
// comes before the band that would hold it.
const RateBand kMapleEN56 = Exactly(56.0, Fixed(155.55555555555554), 5);
// Takes the table by value and returns the copy with kMapleEN56 inserted just before the first
// band that holds 56.0, so FirstBand meets the exact row first. On BirchE's bands that band is
// (46, 58], so 56.0 gets the fixed frequency instead of 56000 / 330. A table with no band holding
// 56.0 comes back unchanged.
std::vector<RateBand> WithMapleEN56(std::vector<RateBand> bands) {
    for (auto it = bands.begin(); it != bands.end(); ++it) {
        if (it->Holds(56.0)) {
            // The insert invalidates the iterator, so the loop must stop right away; stopping also
            // keeps the row from being inserted twice.
            bands.insert(it, kMapleEN56);
            break;
        }
    }
    return bands;
}

// A rate in no band takes the code of the nearest band end.
const std::vector<CodeKey> kBirchEGapEnds = {{18.5, 6}, {30.0, 1}, {36.0, 2}, {61.0, 5}};

// The exact rows come before the ranges, so 56.25 takes code 5 rather than the 3 of (46, 58].
// Rates below 21, between 30 and 36, or above 61 fall through to the nearest-key fallback.
const std::vector<RateBand> kCedarCodeBands = {
    Exactly(25.78125, kNoOutput, 0),
    Exactly(26.5625, kNoOutput, 1),
    Exactly(41.25, kNoOutput, 2),
    Exactly(51.5625, kNoOutput, 3),
    Exactly(53.125, kNoOutput, 4),
    Exactly(56.25, kNoOutput, 5),
    Band(21.0, kClosed, 29.0, kClosed, kNoOutput, 0),
    Band(29.0, kOpen, 30.0, kClosed, kNoOutput, 1),
    Band(36.0, kClosed, 46.0, kClosed, kNoOutput, 2),
    Band(46.0, kOpen, 58.0, kClosed, kNoOutput, 3),
    Band(58.0, kOpen, 61.0, kClosed, kNoOutput, 4),
};
// Example: 33.0 lies 3 from both 30.0 and 36.0. The key above wins only when strictly nearer, so
// the tie gives code 1.
const std::vector<CodeKey> kCedarGapEnds = {{21.0, 0}, {30.0, 1}, {36.0, 2}, {61.0, 4}};

// Ten times these while PM or FM injection is pending.
const std::vector<RateBand> kHazelELBands = {
    Exactly(25.0, kReference),
    Exactly(25.78125, kReference),
    Exactly(26.5625, kReference),
    Exactly(28.125, kReference),
    Exactly(50.0, kReference),
    Exactly(51.5625, kReference),
    Exactly(53.125, kReference),
    Exactly(56.25, kReference),
    Band(8.0, kClosed, 25.7, kOpen, Over(160)),
    Band(25.7, kClosed, 26.5, kOpen, Over(165)),
    Band(26.5, kClosed, 28.0, kOpen, Over(170)),
    Band(28.0, kClosed, 36.0, kClosed, Over(180)),
    Band(36.2, kClosed, 51.5, kOpen, Over(320)),
    Band(51.5, kClosed, 53.1, kOpen, Over(330)),
    Band(53.1, kClosed, 56.2, kOpen, Over(340)),
    Band(56.2, kClosed, 70.0, kOpen, Over(360)),
};
const std::vector<CodeKey> kHazelELKeys = {{25.0, 0},  {25.78125, 1}, {26.5625, 2}, {28.125, 3},
                                           {50.0, 4},  {51.5625, 5},  {53.125, 6},  {56.25, 7}};

// ---- MapleELN, SpruceFX, AlderXF --------------------------------------------------------------

// MapleELN's table in pieces: its uses differ in a few rows.
const std::vector<RateBand> kMapleHead = {
    Exactly(1.25, kReference),
    Exactly(3.125, kReference),
    Exactly(5.15625, kReference),
    Exactly(10.3125, kReference),
    ExactlyByEye(21.25, kReference, Over(165), Over(165)),
};
// The setting and divider tables use this row and the query table uses kMaple25Query. The two
// differ only in the PAM4 divisor, 170 against 136.
const RateBand kMaple25Setting = ExactlyByEye(25.78125, Over(170), kReference, Over(165));
const RateBand kMaple25Query = ExactlyByEye(25.78125, Over(136), kReference, Over(165));
const std::vector<RateBand> kMapleMiddle = {
    ExactlyByEye(26.5625, kReference, Over(165), Over(165)),
    ExactlyByEye(51.5625, Over(340), kReference, Over(330)),
    ExactlyByEye(53.125, kReference, Over(330), Over(330)),
};
// kMaple32 is joined only into the setting and divider tables, and kMaple64 only into the setting
// table. Elsewhere, 32.0 falls to the tail's [22, 33] row and 64.0 to [37, 66].
const RateBand kMaple32 = Exactly(32.0, kReference);
const RateBand kMaple64 = Exactly(64.0, kReference);
// These ranges are joined after the exact rows, so an exact rate such as 1.25 takes the fixed
// reference rather than 1250 / 8 from [1.0, 1.5].
const std::vector<RateBand> kMapleRanges = {
    Band(1.0, kClosed, 1.5, kClosed, Over(8)),
    Band(2.55, kClosed, 4.0, kClosed, Over(20)),
    Band(4.1, kClosed, 5.9, kClosed, Over(33)),
    Band(7.3, kClosed, 11.8, kClosed, Over(66)),
};
// The setting row ends open at 22.0, where the tail's [22, 33] row takes over. The query row runs
// to 31.0, so for 25.0 the query gives 25000 / 136 while the setting gives 25000 / 170.
const RateBand kMaple12Setting = ByEye(12.0, kClosed, 22.0, kOpen, Over(136), Over(165), Over(165));
const RateBand kMaple12Query = ByEye(12.0, kClosed, 31.0, kOpen, Over(136), Over(165), Over(165));
// A band that holds the rate but has no output for the eye ends the lookup. So PAM4 in (36, 37)
// makes PlanOutput return false without reaching the rest row.
const std::vector<RateBand> kMapleTail = {
    ByEye(22.0, kClosed, 33.0, kClosed, Over(170), Over(165), Over(165)),
    // PAM4 between 36 and 37 has no divisor.
    ByEye(33.0, kOpen, 36.0, kClosed, Over(170), Over(330), Over(330)),
    ByEye(36.0, kOpen, 37.0, kOpen, kNoOutput, Over(330), Over(330)),
    ByEye(37.0, kClosed, 66.0, kClosed, Over(340), Over(330), Over(330)),
};

// Concatenates the parts in the order given. FirstBand scans in that order, so an earlier part
// wins where rates overlap.
std::vector<RateBand> Join(std::initializer_list<std::vector<RateBand>> parts) {
    std::vector<RateBand> joined;
    for (const auto& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// All three Maple tables carry kRestAtThreshold. A rate in no band, such as 0.5, gets 500 / 170 ≈
// 2.94 MHz below the threshold passed to PlanOutput, and 500 / 340 at or above it.
const RateTable kMapleSetting{
    Join({kMapleHead, {kMaple25Setting}, kMapleMiddle, {kMaple32, kMaple64}, kMapleRanges, {kMaple12Setting},
          kMapleTail}),
    kRestAtThreshold};
const RateTable kMapleDivider{
    Join({kMapleHead, {kMaple25Setting}, kMapleMiddle, {kMaple32}, kMapleRanges, {kMaple12Setting}, kMapleTail}),
    kRestAtThreshold};
// MapleELN uses this table for the clock output and the input frequency, and SpruceFX uses it for
// the clock output.
const RateTable kMapleQuery{
    Join({kMapleHead, {kMaple25Query}, kMapleMiddle, kMapleRanges, {kMaple12Query}, kMapleTail}), kRestAtThreshold};

// The keys ascend by rate, as NearestKeyCode needs, although their codes do not. Example: 30.0 is
// 3.43 above 26.57 and 21.58 below 51.58, so it takes code 5.
const std::vector<CodeKey> kMapleKeys = {{1.25, 0},  {3.125, 1}, {5.0, 2},   {10.0, 3},   {21.25, 6},
                                         {25.78, 4}, {26.57, 5}, {51.58, 8}, {53.148, 7}};
// MapleELN's own code bands: only 32.0 and 64.0 get a band code, and every other rate goes to the
// nearest key.
const std::vector<RateBand> kMapleCodeOverrides = {Exactly(32.0, kNoOutput, 9), Exactly(64.0, kNoOutput, 10)};

constexpr BandOutput kSpruceReference = Fixed(312.5);
// With kNoRest, a rate outside these rows, such as 40.0, has no output. The exact 106.25 row is
// met before [97, 116], so 106.25 gets 312.5 MHz rather than a quotient.
const RateTable kSpruceSetting{{
                                   Exactly(106.25, kSpruceReference),
                                   Exactly(53.125, kSpruceReference),
                                   Exactly(26.5625, kSpruceReference),
                                   Band(26.0, kClosed, 29.0, kClosed, Over(85)),
                                   Band(49.0, kClosed, 58.0, kClosed, Over(170)),
                                   Band(97.0, kClosed, 116.0, kClosed, Over(340)),
                               },
                               kNoRest};
// With two keys, the midpoint 79.6875 is a tie that goes to the lower key. So every rate up to
// 79.6875 takes code 0 and every rate above it takes 1.
const std::vector<CodeKey> kSpruceKeys = {{53.125, 0}, {106.25, 1}};

const std::vector<RateBand> kAlderXFExact = {
    Exactly(25.78125, kReference),
    Exactly(26.5625, kReference),
    Exactly(53.125, kReference),
    Exactly(106.25, kReference),
};
const RateTable kAlderXFSetting{Join({kAlderXFExact,
                                      {
                                          Band(24.0, kClosed, 30.0, kClosed, Over(170)),
                                          Band(46.5, kClosed, 60.5, kOpen, Over(340)),
                                          Band(100.0, kClosed, 120.0, kClosed, Over(680)),
                                      }}),
                                kRestAtThreshold};
// Differs from the setting table between 24 and 30. Example: 29.0 is in no band here, so the rest
// row gives 29000 / 170 below the threshold and 29000 / 340 at or above it. The setting table
// gives 29000 / 170 from [24, 30] whatever the threshold.
const RateTable kAlderXFInput{Join({kAlderXFExact,
                                    {
                                        Band(24.0, kClosed, 26.0, kOpen, Over(165)),
                                        Band(26.0, kClosed, 28.0, kOpen, Over(170)),
                                        Band(46.5, kClosed, 60.0, kClosed, Over(340)),
                                        Band(100.0, kClosed, 140.0, kOpen, Over(680)),
                                    }}),
                              kRestAtThreshold};
// A rate outside this list is refused; there is no code 3.
const std::vector<RateBand> kAlderXFCodeBands = {
    Exactly(26.5625, kNoOutput, 1),
    Exactly(41.25, kNoOutput, 2),
    Exactly(53.125, kNoOutput, 4),
    Exactly(56.25, kNoOutput, 5),
    Exactly(20.625, kNoOutput, 6),
    Exactly(21.5625, kNoOutput, 7),
    Exactly(21.65625, kNoOutput, 8),
    Exactly(106.25, kNoOutput, 9),
    Band(24.0, kClosed, 26.0, kOpen, kNoOutput, 0),
    Band(26.0, kClosed, 30.0, kClosed, kNoOutput, 1),
    Band(46.0, kClosed, 60.5, kClosed, kNoOutput, 4),
    Band(100.0, kClosed, 130.0, kOpen, kNoOutput, 9),
};

// ---- Steps ----------------------------------------------------------------------------------------

constexpr int32_t kNoPolls = 0;

// Family two stores only a rate it can clock, leaves the Si5346 out unless the row names it,
// writes the code as a configuration register, strobes and re-applies whatever the apply flag
// says.
LineRateSteps FamilyTwoSteps() {
    LineRateSteps steps;
    steps.refusesBeforeStoring = true;
    steps.si5346 = Si5346Step::None;
    steps.codeWrite = CodeWrite::Configuration;
    steps.reApply = When::Always;
    return steps;
}

// An LMX2582 from the board's reference with a one-second pause after it.
LineRateSteps LmxSteps(ReferenceRule reference, TimesTen timesTen, int32_t pauseMs) {
    // Starts from family two's steps, so every row built on it refuses before storing, writes the
    // code as a configuration register and always re-applies, unless the row overrides these.
    LineRateSteps steps = FamilyTwoSteps();
    steps.reference = reference;
    steps.lmx = true;
    steps.timesTen = timesTen;
    steps.lmxPauseMs = pauseMs;
    return steps;
}

// The noise-strobe flag is false because it only counts for Single, and afterDeciding keeps its
// default kNoSettle.
StrobePlan Triple(Settle settle) { return {StrobePattern::Triple, When::Always, false, settle}; }

// Family one: its bands and nothing else; the models differ only in a column.
LineRateRow FamilyOne(const std::vector<RateBand>& bands) {
    // Every other field keeps its default: no synthesizer retune, the table-frequency step, no
    // code write, and one strobe with apply. Every use then reads these bands through TableFor.
    LineRateRow row;
    row.lineRateTable = {bands, kNoRest};
    return row;
}

LineRateRow AlderBLineRate() {
    LineRateRow row = FamilyOne(kAlderBBands);
    // All AlderB bands carry codes, so the fixed fallback 0 only reaches rates in no band.
    row.codes = {CodeBands::LineRateTable, {}, CodeFallback::Fixed, 0, {}};
    row.steps.codeWrite = CodeWrite::Plain;
    return row;
}

LineRateRow DRateLineRate() {
    LineRateRow row = FamilyOne(kDBands);
    row.steps.dRateRule = true;
    return row;
}

LineRateRow NoiseStrobedELineRate() {
    LineRateRow row = FamilyOne(kEBands);
    row.steps.strobes.noiseStrobe = true;
    return row;
}

LineRateRow BirchBLineRate() {
    LineRateRow row = FamilyOne(kBirchBBands);
    // The own code bands lack the exact 29.0 row and the 6.9–7.0 gap of kBirchBBands. So 6.95 has
    // no output yet still takes code 6, and 29.0 takes the fallback 43.
    row.codes = {CodeBands::Own, kBirchBCodeBands, CodeFallback::Fixed, 43, {}};
    row.steps.codeWrite = CodeWrite::Plain;
    return row;
}

LineRateRow BirchELineRate() {
    LineRateRow row;
    row.lineRateTable = {kBirchEBands, kRestAtThreshold};
    // Codes come from kBirchEBands, for example 56.0 gets 3 from (46, 58]. Gap rates take the
    // nearest gap end and get their output from the rest row.
    row.codes = {CodeBands::LineRateTable, {}, CodeFallback::NearestKey, kNoCode, kBirchEGapEnds};
    row.steps = LmxSteps(ReferenceRule::Internal, TimesTen::Always, 1000);
    row.steps.si5346 = Si5346Step::LineRateItself;
    row.steps.strobes = Triple({2000, kLongWaitCalls, 0});
    return row;
}

LineRateRow CedarLineRate() {
    LineRateRow row;
    // Cedar keeps no rate tables, so PlanOutput returns false for every use. Its code comes from
    // kCedarCodeBands, and its synthesizer step takes the line rate itself.
    row.codes = {CodeBands::Own, kCedarCodeBands, CodeFallback::NearestKey, kNoCode, kCedarGapEnds};
    row.steps = FamilyTwoSteps();
    row.steps.si5346 = Si5346Step::LineRateItself;
    row.steps.strobes = {StrobePattern::Single, When::Always, false, {3000, kLongWaitCalls, 2000}};
    row.steps.closingPauseMs = 3000;
    return row;
}

LineRateRow HazelELLineRate() {
    LineRateRow row;
    row.lineRateTable = {kHazelELBands, kNoRest};
    // The own bands are empty, so every rate gets its code from kHazelELKeys.
    row.codes = {CodeBands::Own, {}, CodeFallback::NearestKey, kNoCode, kHazelELKeys};
    row.steps = LmxSteps(ReferenceRule::Internal, TimesTen::WithPendingJitter, 1000);
    row.steps.strobes = Triple({2000, kNoPolls, 0});
    return row;
}

LineRateRow MapleELNLineRate() {
    LineRateRow row;
    // MapleELN leaves the jitter table empty, so jitter lookups fall back to kMapleSetting.
    row.lineRateTable = kMapleSetting;
    row.clockOutTable = kMapleQuery;
    row.dividerTable = kMapleDivider;
    row.inputTable = kMapleQuery;
    row.codes = {CodeBands::Own, kMapleCodeOverrides, CodeFallback::NearestKey, kNoCode, kMapleKeys};
    row.steps = LmxSteps(ReferenceRule::ActiveSourceInternal, TimesTen::Never, 3000);
    row.steps.referenceFlag = true;
    row.steps.secondSynthesizer = true;
    row.steps.strobes = Triple({4000, kNoPolls, 0});
    row.input = InputFrequencyKind::Synthesizer;
    row.inputStrobes = Triple({4000, kNoPolls, 0});
    return row;
}

LineRateRow SpruceFXLineRate() {
    LineRateRow row;
    row.lineRateTable = kSpruceSetting;
    row.clockOutTable = kMapleQuery;
    row.codes = {CodeBands::Own, {}, CodeFallback::NearestKey, kNoCode, kSpruceKeys};
    row.steps = LmxSteps(ReferenceRule::Internal, TimesTen::WithPendingJitter, 1000);
    row.steps.strobes = Triple({2000, kNoPolls, 0});
    row.input = InputFrequencyKind::FrequencyWord;
    row.inputStrobes = {StrobePattern::Single, When::Always, false, {2000, kNoPolls, 0}};
    return row;
}

LineRateRow AlderXFLineRate() {
    LineRateRow row;
    row.lineRateTable = kAlderXFSetting;
    row.inputTable = kAlderXFInput;
    // Its jitter enables retune from BirchE's bands.
    row.jitterTable = {kBirchEBands, kRestAtThreshold};
    // With no fallback, a rate outside kAlderXFCodeBands, such as 35.0, gets kNoCode.
    row.codes = {CodeBands::Own, kAlderXFCodeBands, CodeFallback::None, kNoCode, {}};
    row.steps = LmxSteps(ReferenceRule::PendingSourceInternal, TimesTen::Never, 1000);
    row.steps.clearsJitter = true;
    // Both the strobes and the re-apply follow the apply flag here, unlike family two's default of
    // always.
    row.steps.strobes = {StrobePattern::Single, When::WithApply, false, {2000, kNoPolls, 0}};
    row.steps.reApply = When::WithApply;
    row.input = InputFrequencyKind::Synthesizer;
    row.inputStrobes = {StrobePattern::Single, When::Always, false, kNoSettle};
    return row;
}

// Family three: the LMX2582 from the table, the Si5346 for the clock output of the E bands (a
// rate outside them is refused before anything is stored or sent), the jitter off, the code as a
// configuration register and the three strobes; the channels are re-applied with apply.
LineRateRow FamilyThree(std::vector<RateBand> lmxBands) {
    LineRateRow row;
    row.lineRateTable = {std::move(lmxBands), kRestAtThreshold};
    // The clock output reads kEBands with no rest row, so only rates in [23, 29] or [46, 58] have
    // one.
    row.clockOutTable = {kEBands, kNoRest};
    row.steps = LmxSteps(ReferenceRule::Internal, TimesTen::Never, 1000);
    row.steps.si5346 = Si5346Step::TableFrequency;
    row.steps.jitterSourcesOff = true;
    row.steps.reApply = When::WithApply;
    return row;
}

// The LMX2582 at ten times the table; the last strobe decides before the long poll.
LineRateRow MapleENLineRate() {
    LineRateRow row = FamilyThree(WithMapleEN56(kBirchEBands));
    row.steps.timesTen = TimesTen::Always;
    // afterDeciding runs the long poll after the deciding request. AlderXEN instead puts it in the
    // settle before the last strobe.
    row.steps.strobes = {StrobePattern::Triple, When::WithApply, false, {2000, kNoPolls, 0}, {0, kLongWaitCalls, 0}};
    return row;
}

// The LMX2582 at the table itself; the long poll comes before the last strobe.
LineRateRow AlderXENLineRate() {
    LineRateRow row = FamilyThree(kBirchEBands);
    row.steps.jitterOffPauseMs = 1000;
    row.steps.strobes = {StrobePattern::Triple, When::WithApply, false, {2000, kLongWaitCalls, 0}};
    return row;
}
// A linear scan in table order that returns a pointer into `bands`, valid only while that vector
// lives. A NaN rate fails every Holds and gets nullptr.
const RateBand* FirstBand(const std::vector<RateBand>& bands, double rate) {
    for (const RateBand& band : bands) {
        if (band.Holds(rate)) {
            return &band;
        }
    }
    return nullptr;
}

// A table that has only a rest row still counts as the use's own table. A rest row counts as
// present only when its `below` divisor is nonzero.
bool Empty(const RateTable& table) { return table.bands.empty() && table.rest.below == 0.0; }

const RateTable& TableFor(const LineRateRow& row, ClockUse use) {
    const RateTable* table = &row.lineRateTable;
    switch (use) {
    case ClockUse::LineRate: break;
    case ClockUse::ClockOut: table = &row.clockOutTable; break;
    case ClockUse::Divider: table = &row.dividerTable; break;
    case ClockUse::InputFrequency: table = &row.inputTable; break;
    case ClockUse::Jitter: table = &row.jitterTable; break;
    }
    // Example: FamilyThree's ClockOut use gets kEBands, while its Divider use, whose table is
    // empty, gets the line-rate table.
    return Empty(*table) ? row.lineRateTable : *table;
}

} // namespace

int32_t NearestKeyCode(const std::vector<CodeKey>& keys, double rate) {
    if (keys.empty()) {
        return kNoCode;
    }
    if (!(rate > keys.front().rate)) {
        return keys.front().code; // at or below the least key, or no number at all
    }
    // Walks adjacent pairs and stops at the first upper key at or above the rate. The result is
    // only the nearest key when the keys ascend.
    for (size_t i = 1; i < keys.size(); ++i) {
        const CodeKey& below = keys[i - 1];
        const CodeKey& above = keys[i];
        if (rate <= above.rate) {
            if (rate == above.rate) {
                return above.code;
            }
            // Example with Maple's keys: 26.2 is 0.42 above 25.78 and 0.37 below 26.57, so the
            // upper key's code 5 wins.
            return rate - below.rate > above.rate - rate ? above.code : below.code;
        }
    }
    // Reached only when the rate is above the greatest key.
    return keys.back().code;
}

// These rows are initialized in definition order after the tables above them in this file. Static
// initialization in other files has no such order relative to them.
const LineRateRow kELineRate = FamilyOne(kEBands);
const LineRateRow kDRateLineRate = DRateLineRate();
const LineRateRow kNoiseStrobedELineRate = NoiseStrobedELineRate();
const LineRateRow kAlderBLineRate = AlderBLineRate();
const LineRateRow kBirchBLineRate = BirchBLineRate();
const LineRateRow kBirchELineRate = BirchELineRate();
const LineRateRow kCedarLineRate = CedarLineRate();
const LineRateRow kHazelELLineRate = HazelELLineRate();
const LineRateRow kMapleELNLineRate = MapleELNLineRate();
const LineRateRow kSpruceFXLineRate = SpruceFXLineRate();
const LineRateRow kAlderXFLineRate = AlderXFLineRate();
const LineRateRow kMapleENLineRate = MapleENLineRate();
const LineRateRow kAlderXENLineRate = AlderXENLineRate();

bool PlanOutput(const LineRateRow& row, ClockUse use, double rate, IBERT_EYEMODE_POPLAR eye, double threshold,
                PlannedOutput& out) {
    // Zero, negative, infinite and NaN rates are refused before any lookup, so no division by a
    // divisor ever sees them.
    if (!std::isfinite(rate) || rate <= 0.0) {
        return false;
    }
    const RateTable& table = TableFor(row, use);
    BandOutput output = kNoOutput;
    if (const RateBand* band = FirstBand(table.bands, rate)) {
        output = band->For(eye);
    } else if (table.rest.below != 0.0) {
        // Example: 0.5 GBd under the threshold gives Over(170), which the Divisor case turns into
        // 500 / 170 ≈ 2.94 MHz.
        output = Over(rate >= threshold ? table.rest.atOrAbove : table.rest.below);
    }
    switch (output.kind) {
    case BandOutput::Kind::None:
        return false;
    case BandOutput::Kind::Fixed:
        out = {output.value, true};
        return true;
    case BandOutput::Kind::Divisor:
        // Example: AlderB at 4.4 gives 4400 / 33 ≈ 133.33 MHz, reported with fixed set to false.
        out = {rate * 1000.0 / output.value, false};
        return true;
    }
    return false;
}

bool PlanOutput(ModelId model, ClockUse use, double rate, IBERT_EYEMODE_POPLAR eye, double threshold,
                PlannedOutput& out) {
    // A model whose traits carry no line-rate row gets false without touching `out`.
    const LineRateRow* row = Traits(model).lineRate;
    return row != nullptr && PlanOutput(*row, use, rate, eye, threshold, out);
}

bool ClockOutFor(const ModelTraits& traits, double rate, double& frequency) {
    PlannedOutput out;
    // The clock output is always planned with the PAM4 column, whatever the pending eye mode.
    if (traits.lineRate == nullptr ||
        !PlanOutput(*traits.lineRate, ClockUse::ClockOut, rate, PAM4, traits.rateThreshold, out)) {
        return false;
    }
    frequency = out.mhz;
    return true;
}

int32_t RateBandCodeFor(const LineRateRow& row, double rate) {
    const CodeRule& rule = row.codes;
    const RateBand* band = FirstBand(rule.source == CodeBands::Own ? rule.bands : row.lineRateTable.bands, rate);
    // A holding band without a code does not end the search. For example, kELineRate's bands carry
    // no codes and its fallback is None, so every rate gets kNoCode.
    if (band != nullptr && band->code != kNoCode) {
        return band->code;
    }
    switch (rule.fallback) {
    case CodeFallback::None: return kNoCode;
    case CodeFallback::Fixed: return rule.fixed;
    case CodeFallback::NearestKey: return NearestKeyCode(rule.keys, rate);
    }
    return kNoCode;
}

int32_t RateBandCodeFor(ModelId model, double rate) {
    const LineRateRow* row = Traits(model).lineRate;
    // A model without a line-rate row has no code.
    return row != nullptr ? RateBandCodeFor(*row, rate) : kNoCode;
}

} // namespace BertAcquisitionManager
} // namespace ZT
