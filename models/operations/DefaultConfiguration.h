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

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
