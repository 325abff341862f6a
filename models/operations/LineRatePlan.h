#ifndef ZT_MODELS_OPERATIONS_LINERATEPLAN_H
#define ZT_MODELS_OPERATIONS_LINERATEPLAN_H

// The line rate of every model and the clocks derived from it: the line-rate setter run over the
// model's row of the line-rate tables, the clock-output queries and the external-reference change.

#include "link/CommonBlock.h"
#include "models/ModelView.h"
#include "models/operations/LineRateTables.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Family one's frequency of the pending line rate: status 1, or 4 with false when no band holds it.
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

// The instrument's clock-output query: status 1; without `synthesizer` and in clock mode
// MONITORCLK_CH0toCH3 the line rate over the divider, otherwise the synthesizer output of the
// pending rate; 4 with false where the table gives none.
bool GetClockOutQueryBody(const ModelView& m, double& frequency, bool synthesizer);

// Brings the instrument to the rate by the model's row: checks the rate (4 when the model cannot
// clock it), stores it as pending, programs the synthesizers, writes the rate-band code and the
// mode word with the row's strobes and settling time, makes the rate active, writes the line-rate
// register and re-applies the channels where the row and `apply` say so.
bool SetLinerateBody(const ModelView& m, const double* rate, bool apply);

// Programs the LMX2582 for `times` the table's `use` output of the pending line rate, from the
// board's own reference. False when the table has no output for the rate; otherwise the transfer's
// outcome. No status, no pause.
bool RetunePendingOutput(const ModelView& m, ClockUse use, double times);

// Programs the LMX2582 for the table's output of the pending line rate, or ten times it, from the
// board's own reference; a pause of a second once the transfer went through. No status.
bool SetTIBody(const ModelView& m, bool timesTen);

// Takes an external reference of `frequency` MHz for the line rate `rate` by the model's row;
// false with nothing sent on a model without one.
bool SetInputFrequencyBody(const ModelView& m, double frequency, double rate);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
