#ifndef ZT_MODELS_CLASSES_SPRUCEFX_H
#define ZT_MODELS_CLASSES_SPRUCEFX_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Eight-channel instrument (board 8122) with an LMX2582 synthesizer, precoding, link training and
// line modes.
class SpruceFX : public TableModel {
public:
    explicit SpruceFX(ztconnection* connection);
    SpruceFX();
    ~SpruceFX() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
