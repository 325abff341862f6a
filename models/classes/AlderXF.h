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

    // The main-tap search over a polynomial of degree six, its highest coefficient first.
    static int ReturnXFromY(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double range,
                            int target, int iterations, double tolerance);

    using TableModel::SetUserDefinedPattern;
    bool SetUserDefinedPattern(int channel, UserDefinedDoublePatternDefinition pattern, bool apply) override;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
