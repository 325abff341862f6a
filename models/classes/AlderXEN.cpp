/*
 * Builds the AlderXEN model and routes its synthesizer setting and its sinusoidal-jitter enables
 * to the board's own forms through the model's view.
 */
#include "models/classes/AlderXEN.h"

#include "models/operations/LineRatePlan.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderXEN::AlderXEN(ztconnection* connection) : TableModel(connection, ModelId::AlderXEN) {}
AlderXEN::AlderXEN() : TableModel(ModelId::AlderXEN) {}
AlderXEN::~AlderXEN() = default;

bool AlderXEN::SetTI(bool timesTen) { return SetTIBody(View(), timesTen); }

// enable goes on as given; the second argument is dropped.
bool AlderXEN::EnablePM(int enable, bool) { return EnableOwnFormJitterBody(View(), JitterSource::Pm, enable); }

bool AlderXEN::EnableFM(int enable, bool) { return EnableOwnFormJitterBody(View(), JitterSource::Fm, enable); }

} // namespace BertAcquisitionManager
} // namespace ZT
