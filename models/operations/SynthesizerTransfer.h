#ifndef ZT_MODELS_OPERATIONS_SYNTHESIZERTRANSFER_H
#define ZT_MODELS_OPERATIONS_SYNTHESIZERTRANSFER_H

// Programming an LMX2582 synthesizer of the boards that carry one: the register image for an
// output frequency, computed from a reference, sent as its 46 register numbers and values.

#include "models/ModelView.h"

#include <cstdint>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

constexpr double kSynthesizerReferenceMHz = 156.25; // the boards' own reference clock
constexpr int kSynthesizerBandwidthIndex = 4;

// The two synthesizers a board may carry: the line-rate one and, on some boards, a second one
// behind the clean clock.
enum class Synthesizer { First, Second };
// The hardware revision of the boards that carry the second synthesizer.
constexpr uint16_t kCleanClockRevision = 0x0201;

// The register image that brings the LMX2582 from `referenceMHz` to `outputMHz`, computed without
// sending anything; `outputMHz` then holds the frequency the plan reaches. Empty for an output that
// is not above 0 and when the numbers give no image.
std::vector<int> PlanLmx2582(double referenceMHz, double& outputMHz);
// Sends an image PlanLmx2582 computed to `synthesizer`; false when it is empty or the transfer
// failed.
bool SendLmx2582(const ModelView& m, const std::vector<int>& values, double rate,
                 Synthesizer synthesizer = Synthesizer::First);

// Computes the image that brings `synthesizer` from `referenceMHz` to `outputMHz` and sends it;
// `outputMHz` then holds the frequency the plan reaches. `rate` travels with the program as the
// transfer's rate argument. False, with nothing sent, for an output that is not above 0 and when no
// image results (a reference or output that is not a usable number); otherwise the outcome of the
// transfer.
bool TransferLmx2582(const ModelView& m, double referenceMHz, double& outputMHz, double rate,
                     Synthesizer synthesizer = Synthesizer::First);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
