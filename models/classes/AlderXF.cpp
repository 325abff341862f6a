/*
 * Builds the AlderXF model, adds a degree-six main-tap search and sends double-length user
 * patterns to the double-pattern writer.
 */
#include "models/classes/AlderXF.h"

#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ChannelPatterns.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXF::AlderXF(ztconnection* connection) : TableModel(connection, ModelId::AlderXF) {}
AlderXF::AlderXF() : TableModel(ModelId::AlderXF) {}
AlderXF::~AlderXF() = default;

int AlderXF::ReturnXFromY(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double range,
                          int target, int iterations, double tolerance) {
    // The seven coefficients keep the order given, a0 first, and go to the search body with 6, the
    // degree the header names.
    const double coefficients[7] = {a0, a1, a2, a3, a4, a5, a6};
    return ReturnXFromYBody(coefficients, 6, range, target, iterations, tolerance);
}

// The apply flag is dropped.
bool AlderXF::SetUserDefinedPattern(int channel, UserDefinedDoublePatternDefinition pattern, bool) {
    return SetUserDefinedDoublePatternBody(View(), channel, pattern);
}

} // namespace BertAcquisitionManager
} // namespace ZT
