#ifndef ZT_MODELS_OPERATIONS_DEFAULTCONFIGURATION_H
#define ZT_MODELS_OPERATIONS_DEFAULTCONFIGURATION_H

// The model's default configuration: written to the instrument in the stages of the whole apply,
// by the model's default plan (clock program, default rate, channel passes and rows, pauses,
// closing request), then the fields without a register reset in the active copy.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

// True only when the clock program and every request were accepted; the active-only defaults are
// set whatever happened. `apply` decides the apply strobe on the models whose plan says so. A
// model without a default plan refuses with 8 and sends nothing.
bool ResetConfigToDefaultBody(const ModelView& m, bool apply);

// The default plans a model's row names.
struct DefaultPlan;
extern const DefaultPlan kSi5346Defaults;         // the Si5346; channels split after 4
extern const DefaultPlan kPacedSi5346Defaults;    // the Si5346; channel by channel, paced
extern const DefaultPlan kLmxDefaults;            // the LMX2582; channel by channel, paced
extern const DefaultPlan kSixteenChannelDefaults; // the line mode; sixteen channels in two passes each
extern const DefaultPlan kTwentyOneTapDefaults;   // the LMX2582; 21 taps
extern const DefaultPlan kFamilyThreeDefaults;    // the LMX2582 at ten times its reference
extern const DefaultPlan kMonitorClockDefaults;   // the same with 7 taps and the monitor clock

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
