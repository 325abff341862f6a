#ifndef ZT_TESTS_FIXEDAMPLITUDEMODEL_H
#define ZT_TESTS_FIXEDAMPLITUDEMODEL_H

#include "tests/support/OpenModel.h"

namespace zttest {

// A model whose taps give a fixed amplitude, with its calibration flags under the test's control:
// lets a test decide what the calibration-mode decision sees.
template <typename Model>
class FixedAmplitudeModel : public OpenModel<Model> {
public:
    explicit FixedAmplitudeModel(ztconnection* connection) : OpenModel<Model>(connection) {}
    int32_t CalculateAmplitude(ZT::BertAcquisitionManager::AdvancedAmplitude, int,
                               ZT::BertAcquisitionManager::IBERT_CALIBRATION_MODES mode) override {
        askedMode = mode;
        return computed;
    }
    void Calibration(bool loaded, bool valid) {
        this->calibrationLoaded = loaded;
        this->calibrationValid = valid;
    }
    int32_t computed = 0;
    int32_t askedMode = -1;
};

} // namespace zttest

#endif
