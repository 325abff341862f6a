#ifndef ZT_MODELS_OPERATIONS_FECMODESELECTION_H
#define ZT_MODELS_OPERATIONS_FECMODESELECTION_H

// Choosing a FEC mode: whether the firmware offers it at the active line rate and eye mode, and
// the FEC registers, link mask and mode-register bit that switch it. What differs between models
// is one row of the FEC table.

#include "models/ModelView.h"
#include "models/ReadinessWait.h"
#include "models/SetterConvention.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The rate one FEC link carries, compared with the regime limit.
enum class FecLinkRate {
    LinkShare,   // (channels / FEC links, integer division) x active line rate
    AllChannels, // channels x active line rate
};

// What a FEC mode asks of the active eye mode.
enum class FecEyeRule {
    Any,
    Pam4Only,      // refused outside PAM4, with the model's capability refusal
    Pam4OrRefused, // refused outside PAM4 with status 8 (not supported), whatever the family reports
};

// What follows a FEC mode byte and link mask the instrument did not take.
enum class FecSendFailure {
    Stops,     // false at once: the mode bit never claims a setting the instrument lacks
    GoesOnFalse, // the remaining steps run; the answer is false and the active FEC fields stay
};

// How the apply strobe goes with the mode word.
enum class FecStrobes {
    WithModeWord,          // the mode word's request carries it, by the row's tail
    NoiseThenAgainAfterWait, // the same request is sent again with the noise apply strobe, and
                           // after the wait once more with a second apply strobe, which decides
};

struct FecModeRow {
    int32_t lowest;       // modes accepted besides FEC_DISABLED, inclusive (signed)
    int32_t highest;
    double regimeLimit;   // GBd
    FecLinkRate linkRate;
    FecEyeRule eyeRule;
    bool writesPattern;   // the FEC pattern byte is written and recorded
    FecSendFailure fecSendFailure;
    ReadinessWait beforeDisabling; // before FEC_DISABLED writes anything
    bool programsSi5346;  // the Si5346 is programmed for the pending line rate first
    FecStrobes strobes;
    ReadinessWait afterModeWord;   // after the mode word's request, whether or not it was sent
    SetterTail tail;      // strobe and re-application
};

// The variants a model's row names.
extern const FecModeRow kFamilyOneFec;       // modes up to 11, PAM4 only; stops on a refused byte
extern const FecModeRow kPatternWritingFec;  // modes from 40; the pattern byte too; 23 GBd regimes
extern const FecModeRow kAllChannelsFec;     // modes from 20; the link rate over all channels
extern const FecModeRow kNoiseStrobedFec;    // the long waits; the noise strobed, then the apply strobe again
extern const FecModeRow kFamilyTwoFec;       // disabling and modes up to 11, PAM4 only; the long waits
extern const FecModeRow kAnyEyeFec;          // the same in any eye mode
extern const FecModeRow kPausedWithApplyFec; // any eye mode; two-second pauses; strobe and re-apply with the flag
extern const FecModeRow kUnwaitedFec;        // any eye mode; no waits
extern const FecModeRow kReAppliedFec;       // PAM4 or refused; re-applied whatever the flag
extern const FecModeRow kPam4OrRefusedFec;   // PAM4 or refused
extern const FecModeRow kWithApplyFec;       // PAM4 only; strobe and re-apply with the flag

// Null for a model without FEC mode selection.
const FecModeRow* FecModeOf(ModelId model);

// Which FEC-mode capability words a request is tested against, by regime.
enum class FecRegime {
    Low,       // line rate and link rate below the limit
    High,      // both at or above it (a rate that is not a number counts as at or above)
    LowOrHigh, // one below, one at or above: the low word, failing that the high word
};
FecRegime ChooseFecRegime(double lineRate, double linkRate, double limit);

// The link rate of the row for `channels` channels in `links` FEC links at `lineRate`.
double FecLinkRateOf(const FecModeRow& row, int32_t channels, int32_t links, double lineRate);

bool SetFECModeBody(const ModelView& m, IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
