#include "models/operations/SynthesizerTransfer.h"

#include "clock/LMX2582.h"
#include "link/CommonBlock.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

bool TransferLmx2582(const ModelView& m, double referenceMHz, double& outputMHz, double rate,
                     Synthesizer synthesizer) {
    // A synthesizer is never asked for nothing: no plan for an output that is not above 0.
    if (!(outputMHz > 0.0)) {
        return false;
    }
    LMX2582 planner;
    const std::vector<int> values =
        planner.CalculateOutput(&referenceMHz, &outputMHz, static_cast<LMX2582::Bandwidth>(kSynthesizerBandwidthIndex));
    if (values.empty()) {
        return false;
    }
    const auto& numbers = LMX2582::RegisterNumbers();
    const std::vector<int> registers(numbers.begin(), numbers.end());
    CommonBlock block(m.connection);
    return synthesizer == Synthesizer::First ? block.SetTI(registers, values, rate)
                                             : block.SetTI3(registers, values, rate);
}

} // namespace BertAcquisitionManager
} // namespace ZT
