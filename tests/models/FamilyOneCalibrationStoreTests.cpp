// The calibration store of every family-one model: one request for all tables, the checksum,
// the caches and flags, the codec of saves and loads, and the bounds of channel, mode and count.

#include "models/operations/AmplitudeTaps.h"
#include "models/operations/CalibrationStore.h"
#include "tests/support/CalibrationStoreFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;
using Table = ztsim::SimCalibrationStore::Table;
using Settings = ztsim::SimCalibrationStore::Settings;

// A plain cast with no range check, so tests can also build mode values outside the valid range.
IBERT_CALIBRATION_MODES Mode(int mode) { return static_cast<IBERT_CALIBRATION_MODES>(mode); }

class CalibrationStoreTest : public zttest::CalibrationStoreTest {
protected:
    // Loads without refresh, so the cache answers once the tables are loaded. A failed load leaves
    // the vector empty, because a failing load does not touch the caller's values.
    std::vector<double> CachedTable(IBert& object, int channel, int mode) {
        std::vector<double> values;
        EXPECT_TRUE(object.LoadCalibrationValues(channel, mode, values, false));
        return values;
    }
    // The store's Table and Settings types are copied into vectors so EXPECT_EQ can compare them
    // with what the object returns.
    static std::vector<double> AsVector(const Table& table) { return std::vector<double>(table.begin(), table.end()); }
    static std::vector<int> AsVector(const Settings& settings) {
        return std::vector<int>(settings.begin(), settings.end());
    }
};

// The first request carries four blocks per channel: a table block at mode*32 and a settings block
// at 0x600+mode*32, low mode first. For example, channel 1's high mode sits at indexes 6 and 7.
// The second request reads the 8-byte checksum at 0xB2.
TEST_F(CalibrationStoreTest, OneRequestReadsEveryTableLowModeFirstThenTheChecksum) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        auto object = Make(model);
        auto store = Store(model);
        store.FillAll();
        const ModelTraits& traits = Traits(model.id);
        const int modes[2] = {traits.lowCalibrationMode, traits.highCalibrationMode};
        Sim().ClearLog();
        ASSERT_TRUE(object->InitializeCalibrations(true)) << model.name;
        EXPECT_TRUE(object->GetCalIsValid()) << model.name;

        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u) << model.name;
        const auto& tables = requests[0].blocks;
        ASSERT_EQ(tables.size(), static_cast<size_t>(model.channels * 4)) << model.name;
        int bytes = 0;
        for (int c = 0; c < model.channels; ++c) {
            for (int k = 0; k < 2; ++k) {
                const auto& table = tables[static_cast<size_t>(4 * c + 2 * k)];
                const auto& settings = tables[static_cast<size_t>(4 * c + 2 * k + 1)];
                EXPECT_EQ(table.registerNumber, modes[k] * 32) << model.name << " channel " << c;
                EXPECT_EQ(table.channel, c) << model.name;
                EXPECT_EQ(settings.registerNumber, 0x600 + modes[k] * 32) << model.name << " channel " << c;
                EXPECT_EQ(settings.channel, c) << model.name;
                bytes += table.length + settings.length;
            }
        }
        // 60 bytes per channel and mode: six 8-byte doubles (48) plus six 16-bit settings (12).
        EXPECT_EQ(bytes, model.channels * 2 * 60) << model.name;
        ASSERT_EQ(requests[1].blocks.size(), 1u) << model.name;
        EXPECT_EQ(requests[1].blocks[0].registerNumber, 0xB2) << model.name;
        EXPECT_EQ(requests[1].blocks[0].length, 8) << model.name;

        // Loaded: the caches serve every channel and mode, and a second load reads nothing.
        Sim().ClearLog();
        // Once the tables are loaded, an unforced initialize returns true without reading, and the
        // cached loads after it read nothing either.
        EXPECT_TRUE(object->InitializeCalibrations(false)) << model.name;
        for (int c = 0; c < model.channels; ++c) {
            for (int t : modes) {
                EXPECT_EQ(CachedTable(*object, c, t), AsVector(ztsim::SimCalibrationStore::SampleTable(c, t)))
                    << model.name << " channel " << c << " mode " << t;
                std::vector<int> settings;
                EXPECT_TRUE(object->LoadOptimalSettings(c, t, settings, false));
                EXPECT_EQ(settings, AsVector(ztsim::SimCalibrationStore::SampleSettings(c, t))) << model.name;
            }
        }
        EXPECT_TRUE(Sim().Log().empty()) << model.name;
    }
}

TEST_F(CalibrationStoreTest, ZeroAndErasedTablesAreValidWithTheirByteSum) {
    struct Row {
        const char* name;
        bool erased;
        double value;   // every table entry
        int setting;    // every optimal setting
    };
    const Row rows[] = {{"zeros", false, 0.0, 0}, {"erased", true, std::numeric_limits<double>::quiet_NaN(), -1}};
    for (const Row& row : rows) {
        for (ModelId id : {ModelId::AlderD, ModelId::MapleE}) {
            const FamilyOneModel& model = zttest::FamilyOne(id);
            auto object = Make(model);
            // The erase comes before the checksum write so the checksum survives. Erased memory
            // reads back as NaN table entries and -1 settings.
            if (row.erased) Sim().EraseAllMemory();
            // 60 bytes per channel and mode, all 0xFF when erased: 255 x 480 or 255 x 960.
            const uint64_t sum = row.erased ? 255u * 60u * 2u * static_cast<uint64_t>(model.channels) : 0;
            std::vector<uint8_t> checksum(8);
            // Stores the sum most significant byte first in eight bytes, so 0x1DE20 ends in 0x01,
            // 0xDE, 0x20.
            for (int i = 0; i < 8; ++i) checksum[static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * (7 - i)));
            Sim().WriteMemory(0xB2, checksum);
            ASSERT_TRUE(object->InitializeCalibrations(true)) << row.name << " " << model.name;
            EXPECT_TRUE(object->GetCalIsValid()) << row.name << " " << model.name;
            // Reads the last channel's high mode, the far end of the single request.
            const std::vector<double> table = CachedTable(*object, model.channels - 1, Traits(id).highCalibrationMode);
            ASSERT_EQ(table.size(), 6u);
            // NaN never compares equal, so the erased case checks isnan and only the zero case
            // compares the value.
            EXPECT_EQ(std::isnan(table[5]), row.erased) << row.name;
            if (!row.erased) {
                EXPECT_EQ(table[5], row.value) << row.name;
            }
            std::vector<int> settings;
            EXPECT_TRUE(object->LoadOptimalSettings(0, Traits(id).lowCalibrationMode, settings, false));
            EXPECT_EQ(settings, std::vector<int>(6, row.setting)) << row.name << " " << model.name;
        }
    }
}

TEST_F(CalibrationStoreTest, SpoiledChecksumLoadsButLeavesTheCalculationsOnTheirDefaults) {
    // Two family-one and two family-two models, each looked up in its own table.
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD, ModelId::BirchE, ModelId::HazelEL}) {
        const FamilyOneModel& model =
            id == ModelId::BirchE || id == ModelId::HazelEL ? zttest::FamilyTwo(id) : zttest::FamilyOne(id);
        auto object = Make(model);
        auto store = Store(model);
        store.FillAll();
        store.SpoilChecksum();
        // A bad checksum does not make initialization fail. It only clears the validity flag, and
        // the tables stay cached.
        ASSERT_TRUE(object->InitializeCalibrations(true)) << model.name;
        EXPECT_FALSE(object->GetCalIsValid()) << model.name;
        const int low = Traits(id).lowCalibrationMode;
        Sim().ClearLog();
        EXPECT_EQ(CachedTable(*object, 1, low), AsVector(ztsim::SimCalibrationStore::SampleTable(1, low)));
        EXPECT_TRUE(Sim().Log().empty()) << "cached loads ignore validity";

        ModelView view(*object, id);
        // The expected taps are the ones this calculation gives for amplitude 450 on channel 1
        // when the checksum is bad. The test compares them with fixed numbers and does not derive
        // them from the sample table.
        const AdvancedAmplitude taps = CalculateFFETapsBody(view, 450, 1, Mode(low));
        EXPECT_EQ(taps.mainTap, 859);
        EXPECT_EQ(taps.postEmphasis, -82);
        EXPECT_EQ(taps.preEmphasis, -59);
        EXPECT_EQ(taps.innerLevel, 1000);
        EXPECT_EQ(taps.outterLevel, 2000);
        EXPECT_EQ(taps.scalingLevel, 90);
    }
}

TEST_F(CalibrationStoreTest, FailedTableReadClearsBothFlagsAndKeepsTheCaches) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderE);
    auto object = Make(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    ASSERT_TRUE(object->GetCalIsValid());

    // Rewrites channel 0's mode-1 table and stores a matching checksum, so the new values count as
    // valid once they are read.
    store.WriteTable(0, 1, {1, 2, 3, 4, 5, 6});
    store.StoreChecksum();
    // Makes the read of register 32 on channel 0, the mode-1 table, go unanswered.
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(1 * 32, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_FALSE(object->GetCalIsValid());
    ModelView view(*object, ModelId::AlderE);
    // A failed table read clears both the loaded flag and the validity flag, yet the cache indexed
    // [channel][mode][entry] still holds the old sample value.
    EXPECT_FALSE(view.self->calibrationLoaded);
    EXPECT_EQ(view.self->calibrationCoefficients[0][1][0], ztsim::SimCalibrationStore::SampleTable(0, 1)[0]);
    // Not loaded: a load without refresh reads the instrument again.
    Sim().ClearLog();
    // The fault has already fired once, and this load succeeds. Because the tables are marked not
    // loaded, even a load without refresh goes to the instrument.
    EXPECT_EQ(CachedTable(*object, 0, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(Sim().Log().empty());
    // The next load without force reads again and succeeds.
    EXPECT_TRUE(object->InitializeCalibrations(false));
    EXPECT_TRUE(object->GetCalIsValid());
    EXPECT_EQ(view.self->calibrationCoefficients[0][1][0], 1.0);
}

TEST_F(CalibrationStoreTest, FailedChecksumReadStillCachesTheTablesJustReceived) {
    // BirchB is used because it has at least eight channels, which the channel-7 table needs.
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::BirchB);
    auto object = Make(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));

    store.WriteTable(7, 3, {1, 2, 3, 4, 5, 6});
    store.StoreChecksum();
    const int fault = NoReplyAt(0xB2, ztsim::BlockDirection::Read);
    // Losing only the checksum read still returns true and leaves the tables invalid. The tables
    // from the first request are cached, including the rewritten one.
    EXPECT_TRUE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_FALSE(object->GetCalIsValid());
    Sim().ClearLog();
    EXPECT_EQ(CachedTable(*object, 7, 3), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(CalibrationStoreTest, SavesTravelInTheStoresEncoding) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderB);
    auto object = Make(model);
    Sim().ClearLog();
    // Two doubles give two accesses, four registers apart, so entry i of mode t goes to register
    // t*32+4*i. The bytes match the codec's 1.0 encoding.
    ASSERT_TRUE(object->SaveCalibrationValues(1, 3, {1.0, -2.0}, false));
    auto accesses = Accesses();
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_TRUE(accesses[0].write);
    EXPECT_EQ(accesses[0].registerNumber, 3 * 32);
    EXPECT_EQ(accesses[0].channel, 1);
    EXPECT_EQ(accesses[0].bytes, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}));
    EXPECT_EQ(accesses[1].registerNumber, 3 * 32 + 4);

    struct Row {
        int value;
        uint16_t word;
        int readBack;
    };
    // Settings keep their low 16 bits and read back signed: 40000 is 0x9C40, which reads back as
    // 40000-65536 = -25536.
    const Row rows[] = {{40000, 0x9C40, -25536}, {-1, 0xFFFF, -1}, {-82, 0xFFAE, -82}, {1200, 0x04B0, 1200}};
    for (const Row& row : rows) {
        Sim().ClearLog();
        // Six settings give six one-word writes at 0x600+mode*32+i, so the sixth (index 5) of mode
        // 1 lands at 0x600+32+5.
        ASSERT_TRUE(object->SaveOptimalSettings(2, 1, {0, 0, 0, 0, 0, row.value}, false)) << row.value;
        accesses = Accesses();
        ASSERT_EQ(accesses.size(), 6u);
        EXPECT_EQ(accesses[5].registerNumber, 0x600 + 32 + 5);
        EXPECT_EQ(accesses[5].words, std::vector<uint16_t>{row.word}) << row.value;
        std::vector<int> settings;
        // A refresh reads the value back from the instrument and not from the cache.
        ASSERT_TRUE(object->LoadOptimalSettings(2, 1, settings, true));
        EXPECT_EQ(settings.back(), row.readBack) << row.value;
    }
    const std::vector<double> values{-1.5e-7, 2.5e-4, 0.875, 12.0, 100.0, 900.0};
    ASSERT_TRUE(object->SaveCalibrationValues(3, 1, values, false));
    std::vector<double> loaded;
    ASSERT_TRUE(object->LoadCalibrationValues(3, 1, loaded, true));
    // Exact equality: doubles survive the save and load bit for bit, including tiny and fractional
    // values.
    EXPECT_EQ(loaded, values);
}

TEST_F(CalibrationStoreTest, SavesAndLoadsOutsideTheTablesAreRefusedBeforeAnyTraffic) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::MapleD);
    auto object = Make(model);
    struct Row {
        const char* name;
        int channel;
        int mode;
        size_t values;
        bool accepted;
    };
    // On MapleD, up to six values, modes 0 to 3 and channels 0 to 15 are accepted. Anything beyond
    // these is refused.
    const Row rows[] = {
        {"six values", 2, 2, 6, true},    {"seven values", 2, 2, 7, false}, {"nine values", 2, 0, 9, false},
        {"mode 4", 2, 4, 1, false},       {"mode -1", 2, -1, 1, false},     {"channel 16", 16, 0, 1, false},
        {"channel -1", -1, 0, 1, false},  {"channel 15", 15, 0, 1, true},
    };
    for (const Row& row : rows) {
        Sim().ClearLog();
        const bool table = object->SaveCalibrationValues(row.channel, row.mode, std::vector<double>(row.values, 1.0), false);
        // Captured before the settings save, which sets the status again.
        const int tableStatus = object->GetErrorStatus();
        const bool settings = object->SaveOptimalSettings(row.channel, row.mode, std::vector<int>(row.values, 1), false);
        EXPECT_EQ(table, row.accepted) << row.name;
        EXPECT_EQ(settings, row.accepted) << row.name;
        if (row.accepted) continue;
        EXPECT_EQ(tableStatus, 4) << row.name;
        EXPECT_EQ(object->GetErrorStatus(), 4) << row.name;
        // A refusal sends nothing to the instrument.
        EXPECT_TRUE(Sim().Log().empty()) << row.name;
    }
    // The longest save lands in registers t*32 to t*32+23 and nothing of the next table.
    Sim().ClearLog();
    ASSERT_TRUE(object->SaveCalibrationValues(0, 0, std::vector<double>(6, 2.0), false));
    // The sixth double of mode 0 starts at 0*32+4*5 = 20.
    EXPECT_EQ(Accesses().back().registerNumber, 20);
    for (int mode : {4, -1}) {
        std::vector<double> values{7.0};
        std::vector<int> settings{7};
        // A bad mode is refused whether or not a refresh is asked for, and the caller's vectors
        // keep their 7.
        EXPECT_FALSE(object->LoadCalibrationValues(0, mode, values, true)) << mode;
        EXPECT_FALSE(object->LoadOptimalSettings(0, mode, settings, false)) << mode;
        EXPECT_EQ(object->GetErrorStatus(), 4);
        EXPECT_EQ(values, std::vector<double>{7.0});
        EXPECT_EQ(settings, std::vector<int>{7});
    }
}

TEST_F(CalibrationStoreTest, FailedLoadLeavesTheCallersValues) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderEN);
    auto object = Make(model);
    // Makes the read of channel 2's mode-3 table go unanswered.
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(3 * 32, 2), ztsim::BlockDirection::Read);
    std::vector<double> values{7.0};
    EXPECT_FALSE(object->LoadCalibrationValues(2, 3, values, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    // A load that fails on the wire leaves status 1, distinct from the 4 of a bounds refusal, and
    // the caller's vector is untouched.
    EXPECT_EQ(object->GetErrorStatus(), 1);
    EXPECT_EQ(values, std::vector<double>{7.0});
}

} // namespace
