/*
 * Binds an instrument object to its model's traits and connection, and writes a status only where
 * the model's family reports one.
 */
#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

ModelView::ModelView(IBert& object, ModelId model)
    : self(&object), traits(Traits(model)), connection(object.connection) {}

void ModelView::Report(int32_t status) const {
    if (traits.rules.status == StatusPolicy::Reports) {
        self->errorStatus = status;
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
