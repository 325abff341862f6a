#ifndef ZT_MODELS_MODELVIEW_H
#define ZT_MODELS_MODELVIEW_H

#include "core/IBert.h"
#include "models/ModelTraits.h"

namespace ZT {
namespace BertAcquisitionManager {

// The state of one instrument object as the shared bodies of the model operations see it: the
// object itself (for its virtual operations), its model's constants and references to the
// members those bodies read and write. A model class makes one per call; it owns nothing.
// Bodies take it as const: what it refers to stays writable.
class ModelView {
public:
    ModelView(IBert& object, ModelId model);

    // Leaves `status` as the operation's outcome where the model's family reports one; a family
    // that leaves the status alone keeps what an earlier call left. Refusals of a channel or
    // value outside its range, and of a null pointer, are written directly by every family.
    void Report(int32_t status) const;

    IBert& self;
    const ModelTraits& traits;
    ztconnection* const connection;
    ConfigurationSettings& pending;
    ConfigurationSettings& active;
    int32_t& errorStatus;
    double& rateThreshold;
    int32_t& channels;
    int32_t& fecLinks;
    int32_t& errorInsertionLimit;
    int32_t& tapMaximum;
    int32_t& tapMinimum;
    int32_t& innerLevelMaximum;
    int32_t& innerLevelMinimum;
    int32_t& outerLevelMaximum;
    int32_t& outerLevelMinimum;
    std::vector<int32_t>& scalingLevels;
    BoardInfo& board;
    bool& calibrationLoaded;
    bool& calibrationValid;
    double (&calibrationCoefficients)[kMaxChannels][kCalibrationModes][9];
    int32_t (&optimalSettings)[kMaxChannels][kCalibrationModes][12];
    std::vector<double> (&sjCalibrationCache)[kMaxChannels][2];
    std::vector<double> (&noiseCalibrationCache)[kMaxChannels];
    // The noise and SJ calibration the physical-unit setters convert through.
    bool& noiseCalibrationLoaded;
    bool& noiseCalibrationValid;
    double (&noiseCalibration)[kMaxChannels][120];
    bool& jitterCalibrationLoaded;
    bool& jitterCalibrationValid;
    double (&sjCalibration)[2][120]; // the FM table, then the PM table
    std::vector<unsigned short>& calibrationFrequencies;
    FWOptionWords& optionWords; // the cached capability words, whether read yet or not
    bool& nimbus;
    bool& eln;
    bool& tapsModeChanged;
    double& synthesizerReference;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
