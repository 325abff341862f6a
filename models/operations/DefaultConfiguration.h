#ifndef ZT_MODELS_OPERATIONS_DEFAULTCONFIGURATION_H
#define ZT_MODELS_OPERATIONS_DEFAULTCONFIGURATION_H

// The model's default configuration: written to the instrument in the stages of the whole apply,
// by the model's default plan (channel rows, sends, pauses, closing request), then the fields
// without a register reset in the active copy.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

// True only when the synthesizer and every request were accepted; the active-only defaults are
// set whatever happened. A model without a default plan refuses with 8 and sends nothing.
bool ResetConfigToDefaultBody(const ModelView& m);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
