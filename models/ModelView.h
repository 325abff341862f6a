#ifndef ZT_MODELS_MODELVIEW_H
#define ZT_MODELS_MODELVIEW_H

#include "core/IBert.h"
#include "models/ModelTraits.h"

namespace ZT {
namespace BertAcquisitionManager {

// One instrument object as the shared bodies of the model operations see it: the object itself
// (its virtual operations and its state, under their own names), its model's constants and its
// connection. A model class makes one per call; it owns nothing. Bodies take it as const: what
// it refers to stays writable.
class ModelView {
public:
    ModelView(IBert& object, ModelId model);

    // Leaves `status` as the operation's outcome where the model's family reports one; a family
    // that leaves the status alone keeps what an earlier call left. Refusals of a channel or
    // value outside its range, and of a null pointer, are written directly by every family.
    void Report(int32_t status) const;

    IBert* const self;
    const ModelTraits& traits;
    ztconnection* const connection;
};

static_assert(sizeof(ModelView) <= 12 * sizeof(void*), "the view stays a few pointers");

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
