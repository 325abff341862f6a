#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

ModelView::ModelView(IBert& object, ModelId model)
    : self(object),
      traits(Traits(model)),
      connection(object.connection),
      pending(object.pendingConfig),
      active(object.activeConfig),
      errorStatus(object.errorStatus),
      rateThreshold(object.rateThreshold),
      channels(object.numberOfChannels),
      fecLinks(object.numberOfFECLinks),
      errorInsertionLimit(object.maxErrorInsertionIndex),
      tapMaximum(object.tapMaximum),
      tapMinimum(object.tapMinimum),
      innerLevelMaximum(object.innerLevelMaximum),
      innerLevelMinimum(object.innerLevelMinimum),
      outerLevelMaximum(object.outerLevelMaximum),
      outerLevelMinimum(object.outerLevelMinimum),
      scalingLevels(object.scalingLevels),
      board(object.boardInformation),
      calibrationLoaded(object.calibrationLoaded),
      calibrationValid(object.calibrationValid),
      calibrationCoefficients(object.calibrationCoefficients),
      optimalSettings(object.optimalSettings),
      sjCalibrationCache(object.sjCalibrationCache),
      noiseCalibrationCache(object.noiseCalibrationCache),
      noiseCalibrationLoaded(object.noiseCalibrationLoaded),
      noiseCalibrationValid(object.noiseCalibrationValid),
      noiseCalibration(object.noiseCalibration),
      jitterCalibrationLoaded(object.jitterCalibrationLoaded),
      jitterCalibrationValid(object.jitterCalibrationValid),
      sjCalibration(object.sjCalibration),
      calibrationFrequencies(object.calibrationFrequencies),
      optionWords(object.fwOptionWords),
      nimbus(object.nimbusFitted),
      eln(object.elnVariant),
      tapsModeChanged(object.tapsModeChanged),
      synthesizerReference(object.synthesizerReference) {}

void ModelView::Report(int32_t status) const {
    if (traits.rules.status == StatusPolicy::Reports) {
        errorStatus = status;
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
