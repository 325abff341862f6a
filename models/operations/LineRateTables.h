#ifndef ZT_MODELS_OPERATIONS_LINERATETABLES_H
#define ZT_MODELS_OPERATIONS_LINERATETABLES_H

// The line-rate tables of every model: the rate bands that give a line rate its synthesizer
// output and its rate-band code, and the columns that shape each model's line-rate change. Pure
// data and lookups; the setters built on them are in LineRatePlan.

#include "core/ConfigurationSettings.h"
#include "models/ModelTraits.h"
#include "models/SetterConvention.h"

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

constexpr int32_t kNoCode = -1;

// What a band gives the synthesizer: r x 1000 / divisor MHz for the line rate r, a fixed
// frequency, or nothing (a rate the model cannot clock).
struct BandOutput {
    enum class Kind : uint8_t { None, Divisor, Fixed };
    Kind kind = Kind::None;
    double value = 0.0;
};
constexpr BandOutput Over(double divisor) { return {BandOutput::Kind::Divisor, divisor}; }
constexpr BandOutput Fixed(double mhz) { return {BandOutput::Kind::Fixed, mhz}; }
constexpr BandOutput kNoOutput{};

constexpr bool kClosed = true;
constexpr bool kOpen = false;

// A range of line rates (GBd), each end open or closed, with its synthesizer output by the pending
// eye mode and its rate-band code. A rate that does not compare (NaN) lies in no band.
struct RateBand {
    double low;
    bool lowClosed;
    double high;
    bool highClosed;
    BandOutput pam4;
    BandOutput nrz;
    BandOutput other; // eye modes 2 and 3
    int32_t code;     // kNoCode: the band gives none

    bool Holds(double rate) const {
        const bool aboveLow = lowClosed ? rate >= low : rate > low;
        const bool belowHigh = highClosed ? rate <= high : rate < high;
        return aboveLow && belowHigh;
    }
    const BandOutput& For(IBERT_EYEMODE_POPLAR eye) const { return eye == PAM4 ? pam4 : eye == NRZ ? nrz : other; }
};

constexpr RateBand Band(double low, bool lowClosed, double high, bool highClosed, BandOutput out,
                        int32_t code = kNoCode) {
    return {low, lowClosed, high, highClosed, out, out, out, code};
}
constexpr RateBand ByEye(double low, bool lowClosed, double high, bool highClosed, BandOutput pam4, BandOutput nrz,
                         BandOutput other, int32_t code = kNoCode) {
    return {low, lowClosed, high, highClosed, pam4, nrz, other, code};
}
// One exact rate: the closed band [rate, rate].
constexpr RateBand Exactly(double rate, BandOutput out, int32_t code = kNoCode) {
    return Band(rate, kClosed, rate, kClosed, out, code);
}
constexpr RateBand ExactlyByEye(double rate, BandOutput pam4, BandOutput nrz, BandOutput other) {
    return ByEye(rate, kClosed, rate, kClosed, pam4, nrz, other);
}

// What a rate in no band gets: r / below under the rate threshold, r / atOrAbove at or above it.
// Both 0: nothing.
struct RestRow {
    double below;
    double atOrAbove;
};
constexpr RestRow kNoRest{0.0, 0.0};
constexpr RestRow kRestAtThreshold{170.0, 340.0};

// Bands tested in order, the first that holds the rate decides; then the rest row.
struct RateTable {
    std::vector<RateBand> bands;
    RestRow rest;
};

// The tables a model keeps for its operations, where they differ.
enum class ClockUse {
    LineRate,       // SetLinerate (family one: also GetClockOut)
    ClockOut,       // the clock-output query
    Divider,        // the clean-clock synthesizer behind SetDivider
    InputFrequency, // SetInputFrequency
    Jitter,         // the synthesizer that follows the jitter enables
};

// A key rate of a nearest-key lookup and its code.
struct CodeKey {
    double rate;
    int32_t code;
};

// The code of the key equal to `rate`, else of the nearest key: the key above wins only when it is
// strictly nearer, so a tie goes to the lower key; below the least key the least, above the
// greatest the greatest. `keys` ascend. kNoCode for no keys.
int32_t NearestKeyCode(const std::vector<CodeKey>& keys, double rate);

// How a rate finds its rate-band code: the first of the bands that holds it, when that band has a
// code; else the fallback.
enum class CodeBands {
    LineRateTable, // the bands of the line-rate table
    Own,           // bands of their own
};
enum class CodeFallback {
    None,       // no code: a model that writes one refuses the rate
    Fixed,      // one code
    NearestKey, // the code of the nearest key
};
struct CodeRule {
    CodeBands source;
    std::vector<RateBand> bands; // CodeBands::Own
    CodeFallback fallback;
    int32_t fixed;               // CodeFallback::Fixed
    std::vector<CodeKey> keys;   // CodeFallback::NearestKey, ascending
};

// ---- The line-rate change of a model ----------------------------------------------------------

// The instrument's settling time after a global change: a pause, up to `polls` readiness queries
// one second apart (ending at the first ready answer), and a pause after them.
struct Settle {
    int32_t beforeMs;
    int32_t polls;
    int32_t afterMs;
};
constexpr Settle kNoSettle{0, 0, 0};

// How the apply strobes follow a global write on the configuration block that carries it.
enum class StrobePattern {
    // The apply strobe (as `strobe` says) and the noise apply strobe (where `noiseStrobe`) go with
    // the writes in one request, which decides; then the settle.
    Single,
    // The apply strobe is added and the block sent; the noise apply strobe is added and the block
    // sent again; the settle; the apply strobe is added once more and the block sent: that last
    // request, which repeats the earlier writes, decides.
    Triple,
};
struct StrobePlan {
    StrobePattern pattern;
    When strobe;      // Single; Triple: its first apply strobe
    bool noiseStrobe; // Single
    Settle settle;
    Settle afterDeciding = kNoSettle; // after the deciding request, whatever it gave
};

// Where the synthesizer reference comes from before a line-rate change programs the LMX2582.
enum class ReferenceRule {
    Kept,                  // left as it is
    Internal,              // the board's own reference, always
    ActiveSourceInternal,  // the board's own while the active clock source is not EXTERNAL
    PendingSourceInternal, // the same by the pending clock source
};

// When the LMX2582 runs at ten times the table's output.
enum class TimesTen {
    Never,
    Always,
    WithPendingJitter, // while the pending PM or FM injection is on
};

// How the Si5346 takes part.
enum class Si5346Step {
    None,
    TableFrequency, // programmed for the table's output; a failure is status 9 and false
    LineRateItself, // programmed with the line rate itself; a failure is status 9 and false
};

// How the rate-band code reaches its register.
enum class CodeWrite {
    None,
    Plain,         // the plain address space, kept in both configurations once sent
    Configuration, // a configuration register, kept in neither
};

// What SetInputFrequency does on a model.
enum class InputFrequencyKind {
    None,          // the hosts' answer: false, nothing sent
    Synthesizer,   // the clock source and the LMX2582 from the external reference, then strobes
    FrequencyWord, // the apply strobe, then the frequency in whole MHz
};

// The steps of a model's line-rate change; the defaults are family one's plain sequence.
struct LineRateSteps {
    bool refusesBeforeStoring = false;         // a refused rate is not stored as pending
    bool referenceFlag = false;                // the reference-bypass register, before the synthesizer
    ReferenceRule reference = ReferenceRule::Kept;
    bool lmx = false;                          // an LMX2582 for the table's output
    TimesTen timesTen = TimesTen::Never;
    int32_t lmxPauseMs = 0;                    // after the LMX2582
    bool secondSynthesizer = false;            // the clean-clock synthesizer, then a second pause
    Si5346Step si5346 = Si5346Step::TableFrequency;
    CodeWrite codeWrite = CodeWrite::None;
    bool dRateRule = false;                    // clears mode bits 1-2; below the threshold PAM4 becomes NRZ
    bool clearsJitter = false;                 // the jitter enable := 0, with its pause, before the mode word
    // The family-three order: every jitter source switched off through the enables after the
    // LMX2582, then a pause.
    bool jitterSourcesOff = false;
    int32_t jitterOffPauseMs = 0;
    StrobePlan strobes{StrobePattern::Single, When::WithApply, false, kNoSettle};
    When reApply = When::WithApply;
    int32_t closingPauseMs = 0;                // after everything that follows the deciding strobe
};

// A model's line-rate variant: its tables and the shape of its line-rate change.
struct LineRateRow {
    RateTable lineRateTable{};
    // A use without a table of its own (no bands, no rest row) takes the line-rate table.
    RateTable clockOutTable{};
    RateTable dividerTable{};
    RateTable inputTable{};
    RateTable jitterTable{};
    CodeRule codes{CodeBands::LineRateTable, {}, CodeFallback::None, kNoCode, {}};
    LineRateSteps steps{};
    InputFrequencyKind input = InputFrequencyKind::None;
    StrobePlan inputStrobes{StrobePattern::Single, When::Always, false, kNoSettle};
};

// The variants the model sheet names: family one's by its bands (E, D with the D rate rule, E with
// the noise strobe) and the boards' own.
extern const LineRateRow kELineRate, kDRateLineRate, kNoiseStrobedELineRate, kAlderBLineRate, kBirchBLineRate;
extern const LineRateRow kBirchELineRate, kCedarLineRate, kHazelELLineRate, kMapleELNLineRate, kSpruceFXLineRate,
    kAlderXFLineRate;
extern const LineRateRow kMapleENLineRate, kAlderXENLineRate;

// A synthesizer output planned for a rate.
struct PlannedOutput {
    double mhz = 0.0;
    bool fixed = false; // a fixed frequency of the table, not a quotient
};

// Pure: the output the model's table for `use` gives `rate` with eye mode `eye` and rate threshold
// `threshold` (the split of the rest row). False for a rate that is not a positive finite number,
// and where the table gives nothing; `out` is then left alone.
bool PlanOutput(const LineRateRow& row, ClockUse use, double rate, IBERT_EYEMODE_POPLAR eye, double threshold,
                PlannedOutput& out);
bool PlanOutput(ModelId model, ClockUse use, double rate, IBERT_EYEMODE_POPLAR eye, double threshold,
                PlannedOutput& out);

// Pure: the clock-output frequency in MHz of `rate` (the Si5346's on the models that carry one),
// from the first band that holds it. False when no band does (a NaN rate included); `frequency` is then left alone.
// The split of the rest rows is the model's rate threshold.
bool ClockOutFor(const ModelTraits& traits, double rate, double& frequency);
// Pure: the rate-band code of `rate` on the model; kNoCode where it has none.
int32_t RateBandCodeFor(const LineRateRow& row, double rate);
int32_t RateBandCodeFor(ModelId model, double rate);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
