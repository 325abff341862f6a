/*
 * Both constructors store the model id and then set the row's constants on the new object.
 */
#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

TableModel::TableModel(ztconnection* connection, ModelId model) : IBert(connection), model_(model) {
    // The body runs after model_ is set, so Row() already finds this model's row.
    SetRowConstants(*this, Row(), true);
}

TableModel::TableModel(ModelId model) : IBert(), model_(model) { SetRowConstants(*this, Row(), false); }

TableModel::~TableModel() = default;

} // namespace BertAcquisitionManager
} // namespace ZT
