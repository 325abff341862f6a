#ifndef ZT_MODELS_OPERATIONS_FECMODESELECTION_H
#define ZT_MODELS_OPERATIONS_FECMODESELECTION_H

// Choosing a FEC mode: whether the firmware offers it at the active line rate and eye mode, and
// the FEC registers, link mask and mode-register bit that switch it. What differs between models
// is one row of the FEC table.

#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Which FEC modes a model accepts besides FEC_DISABLED (a signed comparison with `bound`).
enum class FecModeRange { AtLeast, AtMost };

// The rate one FEC link carries, compared with the regime limit.
enum class FecLinkRate {
    LinkShare,   // (channels / FEC links, integer division) x active line rate
    AllChannels, // channels x active line rate
};

struct FecModeRow {
    ModelId model;
    FecModeRange range;
    int32_t bound;
    double regimeLimit;   // GBd
    FecLinkRate linkRate;
    bool pam4Only;        // modes other than FEC_DISABLED need an active PAM4 eye
    bool writesPattern;   // the FEC pattern byte is written and recorded
};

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
