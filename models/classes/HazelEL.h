#ifndef ZT_MODELS_CLASSES_HAZELEL_H
#define ZT_MODELS_CLASSES_HAZELEL_H

#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Sixteen-channel instrument (board 8123) with two FEC links, an LMX2582 synthesizer, jitter and
// noise injection and daughter cards.
class HazelEL : public TableModel {
public:
    explicit HazelEL(ztconnection* connection);
    HazelEL();
    ~HazelEL() override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
