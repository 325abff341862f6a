#ifndef ZT_CORE_DOUBLEPATTERNMODEL_H
#define ZT_CORE_DOUBLEPATTERNMODEL_H

// What an instrument model with double-length user patterns adds to IBert. Such a model derives
// from both; the exported setter finds it by a cross-cast and refuses every other instrument.

#include "core/ConfigurationSettings.h"

namespace ZT {
namespace BertAcquisitionManager {

class DoublePatternModel {
public:
    virtual ~DoublePatternModel() = default;
    // Sets no error status of its own: after false the instrument's status is that of its
    // previous operation.
    virtual bool SetUserDefinedPattern(int channel, UserDefinedDoublePatternDefinition pattern, bool apply) = 0;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
