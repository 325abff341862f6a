#ifndef ZT_MODELS_OPERATIONS_SYNTHESIZERTRANSFER_H
#define ZT_MODELS_OPERATIONS_SYNTHESIZERTRANSFER_H

// Programming the LMX2582 synthesizer of the boards that carry one: the register image for an
// output frequency, computed from the 156.25 MHz reference, sent as its register numbers and
// values.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

constexpr double kSynthesizerReferenceMHz = 156.25;
constexpr int kSynthesizerBandwidthIndex = 4;

// Computes the image for `outputMHz` and sends it; `rate` travels with the program as the
// transfer's rate argument. False when no image results or the instrument refused a table.
bool ProgramLmx2582(const ModelView& m, double outputMHz, double rate);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
