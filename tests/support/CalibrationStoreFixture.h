#ifndef ZT_TESTS_CALIBRATIONSTOREFIXTURE_H
#define ZT_TESTS_CALIBRATIONSTOREFIXTURE_H

#include "models/ModelTraits.h"
#include "sim/SimCalibrationStore.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"

#include <memory>

namespace zttest {

// A family-one model on the simulator playing its board, and the calibration store of that
// board as the simulator keeps it (the model's channels and its two calibration modes).
class CalibrationStoreTest : public ModelTest {
protected:
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> Make(const FamilyOneModel& model) {
        Sim().SetProfile(BoardProfile(model.board, model.channels));
        return model.make(Connection());
    }
    ztsim::SimCalibrationStore Store(const FamilyOneModel& model) {
        const auto& traits = ZT::BertAcquisitionManager::Traits(model.id);
        return ztsim::SimCalibrationStore(Sim(), model.channels, traits.lowCalibrationMode, traits.highCalibrationMode);
    }
};

} // namespace zttest

#endif
