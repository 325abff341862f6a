#ifndef ZT_MODELS_CLASSES_ALDERXF_H
#define ZT_MODELS_CLASSES_ALDERXF_H

#include "core/DoublePatternModel.h"
#include "models/classes/TableModel.h"

namespace ZT {
namespace BertAcquisitionManager {

// Four-channel instrument (boards 8101 to 8105) with two FEC links, an LMX2582 synthesizer and
// double-length user patterns.
class AlderXF : public TableModel, public DoublePatternModel {
public:
    explicit AlderXF(ztconnection* connection);
    AlderXF();
    ~AlderXF() override;

    using TableModel::SetUserDefinedPattern;
    bool SetUserDefinedPattern(int channel, UserDefinedDoublePatternDefinition pattern, bool apply) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
