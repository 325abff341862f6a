#ifndef ZT_MODELS_OPERATIONS_LINERATEPLAN_H
#define ZT_MODELS_OPERATIONS_LINERATEPLAN_H

// The line rate of the Si5346 models: the rate bands that map a line rate to the synthesizer's
// output frequency and to the rate-band code, and the line-rate setter built on them.

#include "link/CommonBlock.h"
#include "models/ModelView.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Pure plan: the synthesizer frequency in MHz of `rate` on the model, from the first band that
// holds it. False when no band does (a NaN rate included); `frequency` is then left alone.
bool ClockOutFor(ModelId model, double rate, double& frequency);
// The rate-band code of `rate` on the model; the model's fallback code when no band holds it.
int32_t RateBandCodeFor(ModelId model, double rate);

// The frequency of the pending line rate: status 1, or 4 with false when no band holds it.
bool GetClockOutBody(const ModelView& m, double& frequency);
int32_t SearchForDividerBody(const ModelView& m, double rate);

// How programming the Si5346 for the clock output of the pending line rate went.
enum class ClockOutProgram {
    NoBand,     // no band holds the rate: status 4, nothing sent
    Refused,    // the program did not go through (the caller decides the status)
    Programmed,
};
// Programs the Si5346 on `block`, which is left empty for the caller's next request.
ClockOutProgram ProgramClockOut(const ModelView& m, CommonBlock& block);

// Stores the rate as pending, programs the synthesizer (9 when that fails), writes the rate-band
// code where the model has one, updates the mode register with the apply strobe (and, where the
// model has it, the noise apply strobe) in one request, makes the rate active, writes the
// line-rate register and, with `apply`, re-applies the channels.
bool SetLinerateBody(const ModelView& m, const double* rate, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
