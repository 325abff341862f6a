#ifndef ZT_MODELS_OPERATIONS_ERRORINSERTION_H
#define ZT_MODELS_OPERATIONS_ERRORINSERTION_H

// Error insertion on a channel's generator: started with an explicit mode, index and limit,
// stopped, or chosen from a requested error rate. The apply flags travel down to the stop, which
// ignores them: none of these writes the apply strobe or re-applies.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

bool StopErrorInsertionBody(const ModelView& m, int channel);
// Stops the running insertion through the object's own StopErrorInsertion first, then writes the
// setting in the model's layout of the two insertion words.
bool SetErrorInsertionBody(const ModelView& m, int channel, const ErrorStruct& setting, bool apply);
// Starts the closest setting through the object's own SetErrorInsertion, searching the indexes up
// to the model's bound and taking that bound as the limit; `obtained` is written only on success.
bool SetErrorRateBody(const ModelView& m, int channel, double rate, double& obtained, bool apply);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
