#include "models/operations/SynthesizerTransfer.h"

#include "clock/LMX2582.h"
#include "link/CommonBlock.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

bool ProgramLmx2582(const ModelView& m, double outputMHz, double rate) {
    LMX2582 synthesizer;
    double output = outputMHz;
    const std::vector<int> values = synthesizer.CalculateOutput(
        &kSynthesizerReferenceMHz, &output, static_cast<LMX2582::Bandwidth>(kSynthesizerBandwidthIndex));
    const auto& numbers = LMX2582::RegisterNumbers();
    const std::vector<int> registers(numbers.begin(), numbers.end());
    CommonBlock block(m.connection);
    return !values.empty() && block.SetTI(registers, values, rate);
}

} // namespace BertAcquisitionManager
} // namespace ZT
