#ifndef ZT_TESTS_CALIBRATIONSTOREFIXTURE_H
#define ZT_TESTS_CALIBRATIONSTOREFIXTURE_H

#include "sim/SimCalibrationStore.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

#include <limits>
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
        return ztsim::SimCalibrationStore(Sim(), model.channels, model.lowCalibrationMode, model.highCalibrationMode,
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
    // A value that is not a number at one SJ entry (table, index) or one noise value (0 minimum,
    // 1 maximum) of a channel, as a damaged store holds it.
    static void NaNAtSjEntry(ztsim::SimCalibrationStore& store, int channel, int table, int index) {
        store.WriteSjEntry(channel, table, index, std::numeric_limits<double>::quiet_NaN());
    }
    static void NaNAtNoiseEntry(ztsim::SimCalibrationStore& store, int channel, int which) {
        store.WriteNoiseEntry(channel, which, std::numeric_limits<double>::quiet_NaN());
    }
    // Doubles per calibration table on the instrument of a model: the AlderXF boards keep nine.
    static int TableEntries(ZT::BertAcquisitionManager::ModelId id) {
        return id == ZT::BertAcquisitionManager::ModelId::AlderXF ? 9 : ztsim::SimCalibrationStore::kEntries;
    }
};

} // namespace zttest

#endif
