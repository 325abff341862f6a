#ifndef ZT_MODELS_CLASSES_ALDEREN_H
#define ZT_MODELS_CLASSES_ALDEREN_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// The noise-generator variant of the AlderE boards (8112 and 8113 whose capability word 26
// is 1), with a shallow loopback.
class AlderEN : public TableModel {
public:
    explicit AlderEN(ztconnection* connection);
    AlderEN();
    ~AlderEN() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
