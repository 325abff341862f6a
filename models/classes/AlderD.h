#ifndef ZT_MODELS_CLASSES_ALDERD_H
#define ZT_MODELS_CLASSES_ALDERD_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Four-channel instrument of the oldest generation (board 8114), with its own pattern codes,
// calibration modes 0 and 2 and AFE trim.
class AlderD : public TableModel {
public:
    explicit AlderD(ztconnection* connection);
    AlderD();
    ~AlderD() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
