#ifndef ZT_TESTS_COMPILE_MODELTABLEFIXTURE_H
#define ZT_TESTS_COMPILE_MODELTABLEFIXTURE_H

// A per-model table the way the library writes one, for fixtures that must (or must not) compile.

#include "models/ModelIndexed.h"

namespace fixture {

using ZT::BertAcquisitionManager::ModelId;
using ZT::BertAcquisitionManager::ModelIndexed;

struct Row {
    ModelId id;
    int channels;
};

} // namespace fixture

#endif
