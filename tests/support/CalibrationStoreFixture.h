#ifndef ZT_TESTS_CALIBRATIONSTOREFIXTURE_H
#define ZT_TESTS_CALIBRATIONSTOREFIXTURE_H

#include "models/ModelTraits.h"
#include "sim/SimCalibrationStore.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

#include <memory>
#include <vector>

namespace zttest {

// A model of either family on the simulator playing its board, and the calibration store of that
// board as the simulator keeps it (the model's channels, its two calibration modes and the length
// of its instrument's tables).
class CalibrationStoreTest : public ModelTest {
protected:
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> Make(const FamilyOneModel& model) {
        Sim().SetProfile(BoardProfile(model.board, model.channels));
        return model.make(Connection());
    }
    ztsim::SimCalibrationStore Store(const FamilyOneModel& model) {
        const auto& traits = ZT::BertAcquisitionManager::Traits(model.id);
        return ztsim::SimCalibrationStore(Sim(), model.channels, traits.lowCalibrationMode, traits.highCalibrationMode,
                                          TableEntries(model.id));
    }
    // (register, channel, first word) of every write block since the log was cleared.
    std::vector<std::vector<int>> Writes() {
        std::vector<std::vector<int>> writes;
        for (const auto& access : Accesses()) {
            if (access.write) writes.push_back({access.registerNumber, access.channel, access.Value()});
        }
        return writes;
    }
    // Doubles per calibration table on the instrument of a model: the AlderXF boards keep nine.
    static int TableEntries(ZT::BertAcquisitionManager::ModelId id) {
        return id == ZT::BertAcquisitionManager::ModelId::AlderXF ? 9 : ztsim::SimCalibrationStore::kEntries;
    }
};

} // namespace zttest

#endif
