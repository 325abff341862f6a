/*
 * Computes an LMX2582 register image for a requested output and sends it over the instrument
 * connection to one of two synthesizers. TransferLmx2582 is PlanLmx2582 followed by SendLmx2582,
 * so an empty plan stops the transfer before any traffic.
 */
#include "models/operations/SynthesizerTransfer.h"

#include "clock/LMX2582.h"
#include "link/CommonBlock.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

std::vector<int> PlanLmx2582(double referenceMHz, double& outputMHz) {
    // A synthesizer is never asked for nothing: no plan for an output that is not above 0.
    if (!(outputMHz > 0.0)) {
        return {};
    }
    LMX2582 planner;
    // The planner gets both frequencies by address, so `outputMHz` comes back as the frequency the
    // plan reaches.
    return planner.CalculateOutput(&referenceMHz, &outputMHz,
                                   static_cast<LMX2582::Bandwidth>(kSynthesizerBandwidthIndex));
}

bool TransferLmx2582(const ModelView& m, double referenceMHz, double& outputMHz, double rate,
                     Synthesizer synthesizer) {
    return SendLmx2582(m, PlanLmx2582(referenceMHz, outputMHz), rate, synthesizer);
}

bool SendLmx2582(const ModelView& m, const std::vector<int>& values, double rate, Synthesizer synthesizer) {
    if (values.empty()) {
        return false;
    }
    const auto& numbers = LMX2582::RegisterNumbers();
    const std::vector<int> registers(numbers.begin(), numbers.end());
    CommonBlock block(m.connection);
    // Each register number goes out paired with the value at the same position, so the image must
    // follow the planner's order.
    return synthesizer == Synthesizer::First ? block.SetTI(registers, values, rate)
                                             : block.SetTI3(registers, values, rate);
}

} // namespace BertAcquisitionManager
} // namespace ZT
