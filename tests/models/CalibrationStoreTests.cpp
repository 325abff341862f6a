// The calibration store of every model: the request that reads all tables and the checksum that
// vouches for them, the caches and flags, the codec of saves and loads, the bounds of channel, mode
// and count, the tables beside the store (SJ tables, noise values, calibration frequencies, band
// table), the noise and jitter calibration of family three, and the models that answer "not
// supported".

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/CalibrationStore.h"
#include "tests/models/FamilyThreeNoiseJitterFixture.h"
#include "tests/support/ModelRows.h"
#include "tests/support/CalibrationStoreFixture.h"
#include "tests/support/ModelList.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::Family;
using zttest::FamilyOneModel;
using zttest::Model;
using Table = ztsim::SimCalibrationStore::Table;
using Settings = ztsim::SimCalibrationStore::Settings;

// ---- Every model: the whole store in one read ----------------------------------------------------

struct StoreReadRow {
    // The model this row describes; the pointer refers into zttest::Models().
    const Model* model;
    // Channels covered by each table request, in order. Together they must cover every channel
    // exactly once, which the test checks by summing them.
    std::vector<int> channelsPerRequest;
    // 60 bytes is six 8-byte doubles plus six 2-byte settings; 84 is the nine-double table of
    // AlderXF plus the same six settings.
    int recordBytes; // one channel, one mode
    size_t pauses;   // of 100 ms
};

// Gives one row per model. The default is a single request covering all channels, 60-byte records
// and no pauses. HazelEL is replaced wholesale: two requests of eight channels and sixteen 100 ms
// pauses. AlderXF only changes its record size. The AlderXF step comes after the HazelEL step, so
// a model matching both would keep 84.
std::vector<StoreReadRow> StoreReadRows() {
    std::vector<StoreReadRow> rows;
    for (const Model& model : zttest::Models()) {
        StoreReadRow row{&model, {model.channels}, 60, 0};
        if (model.id == ModelId::HazelEL) row = {&model, {8, 8}, 60, 16};
        if (model.id == ModelId::AlderXF) row.recordBytes = 84;
        rows.push_back(row);
    }
    return rows;
}

// Combines the store fixture, which gives Make, Store, Sim and pacing_, with one StoreReadRow per
// instantiation.
class StoreRead : public zttest::CalibrationStoreTest, public ::testing::WithParamInterface<StoreReadRow> {};

// A status no store operation produces: finding it after a call shows the call left it.
constexpr int32_t kUntouched = kStatusClockFailed;

// Fills every table, then forces a load and checks its traffic block by block: table requests in
// channel-group order, then one checksum request. A second, unforced load must then be served
// entirely from the caches. The status is preset to kUntouched first, so the final check can tell
// whether the load wrote its own status.
TEST_P(StoreRead, OneReadPerChannelGroupLowModeFirstThenTheChecksumThenEverythingCached) {
    const StoreReadRow& row = GetParam();
    const Model& model = *row.model;
    auto object = Make(model);
    ModelView(*object, model.id).self->errorStatus = kUntouched;
    auto store = Store(model);
    store.FillAll();
    const int modes[2] = {model.lowCalibrationMode, model.highCalibrationMode};
    // Clearing the log and the pacing record here keeps the setup writes of FillAll out of the
    // counts below.
    Sim().ClearLog();
    pacing_.Clear();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    EXPECT_TRUE(object->GetCalIsValid());
    // A count of 100 ms pauses equal to the total number of pauses means every pause is exactly
    // 100 ms.
    EXPECT_EQ(pacing_.Count(std::chrono::milliseconds(100)), row.pauses);
    EXPECT_EQ(pacing_.Pauses().size(), row.pauses);

    const auto requests = Requests();
    // One request per channel group, plus the single checksum request that must come last.
    ASSERT_EQ(requests.size(), row.channelsPerRequest.size() + 1);
    int channel = 0;
    for (size_t r = 0; r < row.channelsPerRequest.size(); ++r) {
        const auto& blocks = requests[r].blocks;
        // Each channel takes four blocks: the low mode's table and settings, then the high mode's
        // table and settings.
        ASSERT_EQ(blocks.size(), static_cast<size_t>(4 * row.channelsPerRequest[r]));
        int bytes = 0;
        for (size_t b = 0; b < blocks.size(); ++b) {
            // (b / 2) % 2 picks the low mode for blocks 0 and 1 of a channel and the high mode for
            // blocks 2 and 3. For example, block 5 is channel + 1, low mode, and odd, so it is a
            // settings block.
            const int mode = modes[(b / 2) % 2];
            EXPECT_EQ(blocks[b].channel, channel + static_cast<int>(b / 4)) << b;
            // Even blocks are tables at mode*32; odd blocks are the six settings at 0x600 +
            // mode*32.
            EXPECT_EQ(blocks[b].registerNumber, b % 2 == 0 ? mode * 32 : 0x600 + mode * 32) << b;
            bytes += blocks[b].length;
        }
        // Two modes per channel, each carrying one record of table plus settings.
        EXPECT_EQ(bytes, row.channelsPerRequest[r] * 2 * row.recordBytes);
        channel += row.channelsPerRequest[r];
    }
    EXPECT_EQ(channel, model.channels);
    // The checksum is a single 8-byte block at register 0xB2, read after all the tables.
    ASSERT_EQ(requests.back().blocks.size(), 1u);
    EXPECT_EQ(requests.back().blocks[0].registerNumber, 0xB2);
    EXPECT_EQ(requests.back().blocks[0].length, 8);

    // Loaded: the caches serve every channel and mode, and a second load reads nothing.
    Sim().ClearLog();
    // Unforced, on an already loaded object, so it must return true without reading; the empty log
    // below confirms that.
    EXPECT_TRUE(object->InitializeCalibrations(false));
    for (int c = 0; c < model.channels; ++c) {
        for (int t : modes) {
            std::vector<double> values;
            // refresh false: each result must come from the cache filled by the forced load, not
            // from the instrument.
            ASSERT_TRUE(object->LoadCalibrationValues(c, t, values, false));
            // The expected table is the simulator's sample for this channel and mode, sized to the
            // model's table length.
            EXPECT_EQ(values, ztsim::SimCalibrationStore::SampleTable(c, t, TableEntries(model.id)))
                << "channel " << c << " mode " << t;
            std::vector<int> settings;
            EXPECT_TRUE(object->LoadOptimalSettings(c, t, settings, false));
            const auto sample = ztsim::SimCalibrationStore::SampleSettings(c, t);
            EXPECT_EQ(settings, std::vector<int>(sample.begin(), sample.end())) << "channel " << c << " mode " << t;
        }
    }
    EXPECT_TRUE(Sim().Log().empty());
    // Families one and three set status 1 on entry; family two leaves it.
    EXPECT_EQ(ModelView(*object, model.id).self->errorStatus, model.family == Family::Two ? kUntouched : kStatusFailed);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, StoreRead, ::testing::ValuesIn(StoreReadRows()), zttest::RowName<StoreReadRow>);

// ---- Every model: optimal settings saved and loaded back ------------------------------------------

class SettingsRoundTrip : public zttest::CalibrationStoreTest, public ::testing::WithParamInterface<const Model*> {};

// Saves six settings for channel 1 as six single-word writes at consecutive registers from 0x600 +
// mode*32. A forced load then reads them back, which shows how the 16-bit storage truncates and
// sign-extends.
TEST_P(SettingsRoundTrip, SixWordsOutAndTheSameSixBack) {
    const Model& model = *GetParam();
    auto object = Make(model);
    const int mode = model.highCalibrationMode;
    // 40000 is above the int16 range, so it exercises the truncation to one word.
    const std::vector<int> values{-50, 700, -100, 1000, 2000, 40000};
    Sim().ClearLog();
    ASSERT_TRUE(object->SaveOptimalSettings(1, mode, values, false));
    const auto accesses = Accesses();
    ASSERT_EQ(accesses.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(accesses[i].write) << i;
        EXPECT_EQ(accesses[i].registerNumber, 0x600 + mode * 32 + static_cast<int>(i)) << i;
        EXPECT_EQ(accesses[i].channel, 1) << i;
        // Each int travels as its low 16 bits, so 40000 is written as 0x9C40.
        EXPECT_EQ(accesses[i].words, std::vector<uint16_t>{static_cast<uint16_t>(values[i])}) << i;
    }
    std::vector<int> loaded;
    ASSERT_TRUE(object->LoadOptimalSettings(1, mode, loaded, true));
    // 40000 travels as 0x9C40, which reads back signed.
    EXPECT_EQ(loaded, (std::vector<int>{-50, 700, -100, 1000, 2000, -25536}));
}

// Gives one pointer per model, in the order of zttest::Models().
std::vector<const Model*> EveryModel() {
    std::vector<const Model*> models;
    for (const Model& model : zttest::Models()) models.push_back(&model);
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SettingsRoundTrip, ::testing::ValuesIn(EveryModel()), zttest::RowName<const Model*>);

// ---- Every model but family three: no noise or jitter calibration -------------------------------

class NoSideCalibration : public zttest::CalibrationStoreTest, public ::testing::WithParamInterface<const Model*> {};

// For each call the status is reset to kUntouched first, so the kStatusNotSupported seen
// afterwards is that call's own. The log is checked once after all three calls, so none of them
// may produce any traffic.
TEST_P(NoSideCalibration, LoadsAnswerNotSupportedWithoutTraffic) {
    const Model& model = *GetParam();
    auto object = Make(model);
    // Each call is run through the IBert interface, so the test sees the answer the model's
    // override gives.
    const std::function<bool(IBert&)> calls[] = {
        [](IBert& d) { return d.InitializeNoiseCalibrations(true); },
        [](IBert& d) { return d.InitializeJitterCalibrations(true); },
        [](IBert& d) {
            // Prefilled with 7 so that the unchanged list shows the refused call never touched the
            // caller's vector.
            std::vector<unsigned short> list{7};
            const bool ok = d.LoadFrequenciesofCalibration(list, true);
            EXPECT_EQ(list, std::vector<unsigned short>{7});
            return ok;
        },
    };
    Sim().ClearLog();
    for (const auto& call : calls) {
        ModelView(*object, model.id).self->errorStatus = kUntouched;
        EXPECT_FALSE(call(*object));
        EXPECT_EQ(object->GetErrorStatus(), kStatusNotSupported);
    }
    EXPECT_TRUE(Sim().Log().empty());
}

// Every model whose family is not Three; those are the models expected to refuse noise and jitter
// calibration.
std::vector<const Model*> ModelsWithoutSideCalibration() {
    std::vector<const Model*> models;
    for (const Model& model : zttest::Models()) {
        if (model.family != Family::Three) models.push_back(&model);
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, NoSideCalibration, ::testing::ValuesIn(ModelsWithoutSideCalibration()),
                         zttest::RowName<const Model*>);

} // namespace

// ---- The store's edges, shown on the models of family one ---------------------------------------

namespace familyone {
namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;
using Table = ztsim::SimCalibrationStore::Table;
using Settings = ztsim::SimCalibrationStore::Settings;

// Converts a plain mode number to the enum taken by CalculateFFETapsBody.
IBERT_CALIBRATION_MODES Mode(int mode) { return static_cast<IBERT_CALIBRATION_MODES>(mode); }

class CalibrationStoreTest : public zttest::CalibrationStoreTest {
protected:
    // Loads without refresh, so on a loaded object this returns the cached table. The EXPECT
    // inside makes a failed load show up in the calling test.
    std::vector<double> CachedTable(IBert& object, int channel, int mode) {
        std::vector<double> values;
        EXPECT_TRUE(object.LoadCalibrationValues(channel, mode, values, false));
        return values;
    }
    // Copies the simulator's fixed-size sample arrays into vectors, so they compare directly with
    // what the loads return.
    static std::vector<double> AsVector(const Table& table) { return std::vector<double>(table.begin(), table.end()); }
    static std::vector<int> AsVector(const Settings& settings) {
        return std::vector<int>(settings.begin(), settings.end());
    }
};

// Both an all-zero store and an erased store (all 0xFF) count as valid once the checksum at 0xB2
// equals their byte sum. The test checks this on one model of each channel count. Erased doubles
// come back as NaN and erased settings as -1, because 0xFFFF reads back signed.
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
            // Erasing also clears 0xB2, which is why the checksum is written only after this step.
            if (row.erased) Sim().EraseAllMemory();
            // 60 bytes per channel and mode, all 0xFF when erased: 255 x 480 or 255 x 960.
            const uint64_t sum = row.erased ? 255u * 60u * 2u * static_cast<uint64_t>(model.channels) : 0;
            std::vector<uint8_t> checksum(8);
            // Most significant byte first: byte i takes bits 8*(7-i) and up, so byte 7 holds the
            // lowest eight bits.
            for (int i = 0; i < 8; ++i) checksum[static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * (7 - i)));
            Sim().WriteMemory(0xB2, checksum);
            ASSERT_TRUE(object->InitializeCalibrations(true)) << row.name << " " << model.name;
            EXPECT_TRUE(object->GetCalIsValid()) << row.name << " " << model.name;
            // Reads the last channel's high mode, the record farthest into the store.
            const std::vector<double> table = CachedTable(*object, model.channels - 1, model.highCalibrationMode);
            ASSERT_EQ(table.size(), 6u);
            // NaN never compares equal, so the erased case is checked only through isnan and the
            // exact value only for zeros.
            EXPECT_EQ(std::isnan(table[5]), row.erased) << row.name;
            if (!row.erased) {
                EXPECT_EQ(table[5], row.value) << row.name;
            }
            std::vector<int> settings;
            EXPECT_TRUE(object->LoadOptimalSettings(0, zttest::ModelOf(id).lowCalibrationMode, settings, false));
            EXPECT_EQ(settings, std::vector<int>(6, row.setting)) << row.name << " " << model.name;
        }
    }
}

// A checksum that does not match still loads the tables: the forced load returns true but reports
// the calibration as invalid. Cached loads serve the tables regardless of validity. The FFE tap
// calculation gives the same six fixed numbers on all four models, so it cannot be using the
// loaded tables.
TEST_F(CalibrationStoreTest, SpoiledChecksumLoadsButLeavesTheCalculationsOnTheirDefaults) {
    for (ModelId id : {ModelId::AlderB, ModelId::MapleD, ModelId::BirchE, ModelId::HazelEL}) {
        const FamilyOneModel& model = zttest::ModelOf(id);
        auto object = Make(model);
        auto store = Store(model);
        store.FillAll();
        // Changes only the stored checksum, so the tables stay exactly as FillAll wrote them.
        store.SpoilChecksum();
        ASSERT_TRUE(object->InitializeCalibrations(true)) << model.name;
        EXPECT_FALSE(object->GetCalIsValid()) << model.name;
        const int low = zttest::ModelOf(id).lowCalibrationMode;
        Sim().ClearLog();
        // Channel 1 in the low mode must still be the sample that FillAll wrote, with no read
        // traffic.
        EXPECT_EQ(CachedTable(*object, 1, low), AsVector(ztsim::SimCalibrationStore::SampleTable(1, low)));
        EXPECT_TRUE(Sim().Log().empty()) << "cached loads ignore validity";

        ModelView view(*object, id);
        // 450, channel 1 and the low mode are the same inputs on every model, which is why the
        // expected taps can be constants.
        const AdvancedAmplitude taps = CalculateFFETapsBody(view, 450, 1, Mode(low));
        EXPECT_EQ(taps.mainTap, 859);
        EXPECT_EQ(taps.postEmphasis, -82);
        EXPECT_EQ(taps.preEmphasis, -59);
        EXPECT_EQ(taps.innerLevel, 1000);
        EXPECT_EQ(taps.outterLevel, 2000);
        EXPECT_EQ(taps.scalingLevel, 90);
    }
}

// A failed table request after a good load clears both the valid and the loaded flag, but leaves
// the earlier contents in the caches. Because the object is no longer loaded, the next unforced
// load goes to the instrument again.
TEST_F(CalibrationStoreTest, FailedTableReadClearsBothFlagsAndKeepsTheCaches) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderE);
    auto object = Make(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    ASSERT_TRUE(object->GetCalIsValid());

    // Changing channel 0, mode 1 and restoring the checksum means any later successful read would
    // both differ from the cache and be valid.
    store.WriteTable(0, 1, {1, 2, 3, 4, 5, 6});
    store.StoreChecksum();
    // No reply to the read of channel 0's mode-1 table block, which is part of the single table
    // request.
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(1 * 32, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_FALSE(object->GetCalIsValid());
    ModelView view(*object, ModelId::AlderE);
    EXPECT_FALSE(view.self->calibrationLoaded);
    // calibrationCoefficients is indexed [channel][mode][entry]. It still holds the old sample, so
    // nothing from the failed request was copied in.
    EXPECT_EQ(view.self->calibrationCoefficients[0][1][0], ztsim::SimCalibrationStore::SampleTable(0, 1)[0]);
    // Not loaded: a load without refresh reads the instrument again.
    Sim().ClearLog();
    // With the loaded flag cleared, a load without refresh reads the instrument and gets the newly
    // written table; the log proves the read happened.
    EXPECT_EQ(CachedTable(*object, 0, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(Sim().Log().empty());
    // The next load without force reads again and succeeds.
    EXPECT_TRUE(object->InitializeCalibrations(false));
    EXPECT_TRUE(object->GetCalIsValid());
    EXPECT_EQ(view.self->calibrationCoefficients[0][1][0], 1.0);
}

// When the tables arrive but the checksum read gets no reply, the load still returns true and
// caches the new tables. Only validity is false, and later cached loads need no traffic.
TEST_F(CalibrationStoreTest, FailedChecksumReadStillCachesTheTablesJustReceived) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::BirchB);
    auto object = Make(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));

    store.WriteTable(7, 3, {1, 2, 3, 4, 5, 6});
    store.StoreChecksum();
    // 0xB2 is the checksum register, so only the final request goes unanswered.
    const int fault = NoReplyAt(0xB2, ztsim::BlockDirection::Read);
    EXPECT_TRUE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_FALSE(object->GetCalIsValid());
    Sim().ClearLog();
    EXPECT_EQ(CachedTable(*object, 7, 3), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(Sim().Log().empty());
}

// Checks the byte layout of saves. Each double takes four registers and is written least
// significant word first, each word high byte first. Each setting is one word. The test ends with
// a six-double round trip that must come back bit for bit.
TEST_F(CalibrationStoreTest, SavesTravelInTheStoresEncoding) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderB);
    auto object = Make(model);
    Sim().ClearLog();
    ASSERT_TRUE(object->SaveCalibrationValues(1, 3, {1.0, -2.0}, false));
    auto accesses = Accesses();
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_TRUE(accesses[0].write);
    EXPECT_EQ(accesses[0].registerNumber, 3 * 32);
    EXPECT_EQ(accesses[0].channel, 1);
    // 1.0 is 0x3FF0000000000000: three zero words, then 0x3FF0 last.
    EXPECT_EQ(accesses[0].bytes, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}));
    // The second double starts four registers after the first.
    EXPECT_EQ(accesses[1].registerNumber, 3 * 32 + 4);

    struct Row {
        int value;
        uint16_t word;
        int readBack;
    };
    // Each row is a value, the word it must travel as, and what a forced load returns. For
    // example, -82 becomes 0xFFAE (65536 - 82) and reads back as -82; 40000 reads back as 40000 -
    // 65536.
    const Row rows[] = {{40000, 0x9C40, -25536}, {-1, 0xFFFF, -1}, {-82, 0xFFAE, -82}, {1200, 0x04B0, 1200}};
    for (const Row& row : rows) {
        Sim().ClearLog();
        ASSERT_TRUE(object->SaveOptimalSettings(2, 1, {0, 0, 0, 0, 0, row.value}, false)) << row.value;
        accesses = Accesses();
        ASSERT_EQ(accesses.size(), 6u);
        // Mode 1's settings start at 0x600 + 32; the sixth one is at +5.
        EXPECT_EQ(accesses[5].registerNumber, 0x600 + 32 + 5);
        EXPECT_EQ(accesses[5].words, std::vector<uint16_t>{row.word}) << row.value;
        std::vector<int> settings;
        ASSERT_TRUE(object->LoadOptimalSettings(2, 1, settings, true));
        EXPECT_EQ(settings.back(), row.readBack) << row.value;
    }
    const std::vector<double> values{-1.5e-7, 2.5e-4, 0.875, 12.0, 100.0, 900.0};
    ASSERT_TRUE(object->SaveCalibrationValues(3, 1, values, false));
    std::vector<double> loaded;
    ASSERT_TRUE(object->LoadCalibrationValues(3, 1, loaded, true));
    EXPECT_EQ(loaded, values);
}

// Channels outside 0 to 15, modes outside 0 to 3 and more than six values are all refused with
// status 4, with no traffic, for both kinds of save. The loads refuse bad modes the same way and
// leave the caller's vectors as they were.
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
    const Row rows[] = {
        {"six values", 2, 2, 6, true},    {"seven values", 2, 2, 7, false}, {"nine values", 2, 0, 9, false},
        {"mode 4", 2, 4, 1, false},       {"mode -1", 2, -1, 1, false},     {"channel 16", 16, 0, 1, false},
        {"channel -1", -1, 0, 1, false},  {"channel 15", 15, 0, 1, true},
    };
    for (const Row& row : rows) {
        Sim().ClearLog();
        const bool table = object->SaveCalibrationValues(row.channel, row.mode, std::vector<double>(row.values, 1.0), false);
        // Taken before the settings save, because that call sets the status again.
        const int tableStatus = object->GetErrorStatus();
        const bool settings = object->SaveOptimalSettings(row.channel, row.mode, std::vector<int>(row.values, 1), false);
        EXPECT_EQ(table, row.accepted) << row.name;
        EXPECT_EQ(settings, row.accepted) << row.name;
        // Accepted rows write to the instrument, so their log and status are not checked here.
        if (row.accepted) continue;
        EXPECT_EQ(tableStatus, 4) << row.name;
        EXPECT_EQ(object->GetErrorStatus(), 4) << row.name;
        EXPECT_TRUE(Sim().Log().empty()) << row.name;
    }
    // The longest save lands in registers t*32 to t*32+23 and nothing of the next table.
    Sim().ClearLog();
    ASSERT_TRUE(object->SaveCalibrationValues(0, 0, std::vector<double>(6, 2.0), false));
    // Six doubles at mode 0 end at register 0 + 4 x 5 = 20; nothing reaches register 32, where the
    // next mode begins.
    EXPECT_EQ(Accesses().back().registerNumber, 20);
    for (int mode : {4, -1}) {
        std::vector<double> values{7.0};
        std::vector<int> settings{7};
        EXPECT_FALSE(object->LoadCalibrationValues(0, mode, values, true)) << mode;
        EXPECT_FALSE(object->LoadOptimalSettings(0, mode, settings, false)) << mode;
        EXPECT_EQ(object->GetErrorStatus(), 4);
        EXPECT_EQ(values, std::vector<double>{7.0});
        EXPECT_EQ(settings, std::vector<int>{7});
    }
}

// A load whose read gets no reply returns false, sets status 1, and leaves the caller's vector
// unchanged.
TEST_F(CalibrationStoreTest, FailedLoadLeavesTheCallersValues) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderEN);
    auto object = Make(model);
    // The table block of mode 3 on channel 2, the one the forced load below must read.
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(3 * 32, 2), ztsim::BlockDirection::Read);
    std::vector<double> values{7.0};
    EXPECT_FALSE(object->LoadCalibrationValues(2, 3, values, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(object->GetErrorStatus(), 1);
    EXPECT_EQ(values, std::vector<double>{7.0});
}

} // namespace
} // namespace familyone

// ---- The newer models' store and the tables beside it ---------------------------------------------

namespace familytwo {
namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::FamilyTwoModels;
using Table = ztsim::SimCalibrationStore::Table;

// The NaN written into tables, and used in rows to mean "no value expected".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusClockFailed;

// Gives one pointer per model, for the family-two instantiations.
std::vector<const zttest::Model*> EveryModel() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) models.push_back(&model);
    return models;
}

// Helpers for tests that must see whether a call wrote the status at all. Open presets the status
// to kEarlier. The other helpers read the internal flags through ModelView.
class FamilyTwoStore : public zttest::CalibrationStoreTest {
protected:
    // Sets kEarlier right after construction, so any later change is the work of the calls under
    // test.
    std::unique_ptr<IBert> Open(const FamilyOneModel& model) {
        auto object = Make(model);
        ModelView(*object, model.id).self->errorStatus = kEarlier;
        return object;
    }
    std::unique_ptr<IBert> Open(ModelId id) { return Open(Kind(id)); }
    static int32_t Status(IBert& object, ModelId id) { return ModelView(object, id).self->errorStatus; }
    // A model of either family.
    static const FamilyOneModel& Kind(ModelId id) {
        return zttest::ModelOf(id);
    }
    // What a store operation that sets status 1 on entry leaves after success: families one and
    // three's 1, family two's earlier status.
    static int32_t EntryStatus(ModelId id) {
        return zttest::ModelOf(id).family == zttest::Family::Two ? kEarlier : kStatusFailed;
    }
    // Reads the internal loaded flag, which the interface does not expose.
    static bool Loaded(IBert& object, ModelId id) { return ModelView(object, id).self->calibrationLoaded; }
    // GetCalibratedValue is reached through TableModel. The dynamic_cast to a reference throws
    // std::bad_cast for an object that is not one.
    static TableModel& Model(IBert& object) { return dynamic_cast<TableModel&>(object); }
};

class StoreOfEveryModel : public FamilyTwoStore, public ::testing::WithParamInterface<const zttest::Model*> {};

// Whatever the tables hold, the byte sum against the checksum decides validity: equal on every
// model, at least the checksum on Cedar.
TEST_P(StoreOfEveryModel, ChecksumRuleDecidesValidity) {
    // Each row gives a fresh object and store. The checksum is stored as the byte sum plus an
    // offset, or left erased. Validity must follow the sum rule and nothing else: NaN bounds,
    // settings of -1, or equal minimum and maximum leave it as the sum decides. On Cedar a
    // checksum below the sum still passes. Every row must load and leave the entry status.
    const FamilyOneModel& model = *GetParam();
    struct Row {
        const char* name;
        int64_t checksumOffset; // from the byte sum; kErased: the whole memory erased, checksum too
        bool eraseTables;
        Table table;            // written to channel 1, mode 3 (empty: the sample)
        ztsim::SimCalibrationStore::Settings settings;
        bool valid, cedarValid;
    };
    // A sentinel no real offset uses: leave the checksum as the erase left it.
    constexpr int64_t kErased = std::numeric_limits<int64_t>::min();
    const ztsim::SimCalibrationStore::Settings sample{-50, 700, -100, 1000, 2000, 100};
    const ztsim::SimCalibrationStore::Settings none{-1, -1, -1, -1, -1, -1};
    const Row rows[] = {
        {"matching", 0, false, {}, sample, true, true},
        {"checksum one above", 1, false, {}, sample, false, false},
        {"checksum one below", -1, false, {}, sample, false, true},
        {"erased, checksum too", kErased, true, {}, sample, false, false},
        {"erased tables, their sum stored", 0, true, {}, sample, true, true},
        {"NaN bound", 0, false, {0, 0, 1, 0, kNaN, 900}, sample, true, true},
        {"nothing stored", 0, false, {}, none, true, true},
        {"minimum not below maximum", 0, false, {0, 0, 1, 0, 500, 500}, sample, true, true},
    };
    for (const Row& row : rows) {
        {
            SCOPED_TRACE(row.name);
            auto object = Open(model);
            auto store = Store(model);
            // Erasing also wipes the sample tables, so erased rows write no settings below.
            if (row.eraseTables) {
                Sim().EraseAllMemory();
            } else {
                store.FillAll();
            }
            if (!row.table.empty()) {
                Table table = row.table;
                // Pads the row's six entries with zeros to the model's table length, such as nine
                // on AlderXF.
                table.resize(static_cast<size_t>(TableEntries(model.id)), 0.0);
                store.WriteTable(1, 3, table);
            }
            if (!row.eraseTables) store.WriteSettings(1, 3, row.settings);
            if (row.checksumOffset != kErased) {
                // The cast makes -1 wrap modulo 2^64, so the stored value is the sum minus one.
                store.StoreChecksumValue(store.Checksum() + static_cast<uint64_t>(row.checksumOffset));
            }
            ASSERT_TRUE(object->InitializeCalibrations(true));
            EXPECT_TRUE(Loaded(*object, model.id));
            // Cedar accepts a sum at or above the checksum, so "one below" is valid there only.
            EXPECT_EQ(object->GetCalIsValid(), model.id == ModelId::Cedar ? row.cedarValid : row.valid);
            EXPECT_EQ(Status(*object, model.id), EntryStatus(model.id));
        }
    }
}

// A save fills at most the model's table; channels and modes outside the caches are refused
// before any traffic, loads as well as saves.
TEST_P(StoreOfEveryModel, SavesAndLoadsStayWithinTheTables) {
    // First a save of exactly the model's table length on the last channel and high mode must
    // succeed. Then each out-of-bounds row is refused with kStatusOutOfRange, by saves and loads
    // alike, without traffic. The status is reset to kEarlier before each call, so each status
    // checked is that call's own.
    const FamilyOneModel& model = *GetParam();
    const int mode = model.highCalibrationMode;
    const size_t entries = static_cast<size_t>(TableEntries(model.id));
    auto object = Open(model);
    Sim().ClearLog();
    ASSERT_TRUE(object->SaveCalibrationValues(model.channels - 1, mode, std::vector<double>(entries, 2.0), false));
    const auto accesses = Accesses();
    ASSERT_EQ(accesses.size(), entries);
    // Doubles start at mode*32 and step by four registers. With six entries the last one is at
    // mode*32 + 20.
    EXPECT_EQ(accesses.front().registerNumber, mode * 32);
    EXPECT_EQ(accesses.back().registerNumber, mode * 32 + 4 * static_cast<int>(entries - 1));
    EXPECT_EQ(accesses.back().channel, model.channels - 1);
    EXPECT_EQ(Status(*object, model.id), EntryStatus(model.id));

    struct Row {
        const char* name;
        int channel, mode;
        size_t values;
    };
    const Row rows[] = {
        {"one value beyond the table", 0, mode, entries + 1},
        {"mode 4", 0, 4, 1},
        {"mode -1", 0, -1, 1},
        {"channel 16", 16, mode, 1},
        {"channel -1", -1, mode, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sim().ClearLog();
        ModelView(*object, model.id).self->errorStatus = kEarlier;
        EXPECT_FALSE(object->SaveCalibrationValues(row.channel, row.mode, std::vector<double>(row.values, 1.0), false));
        EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
        ModelView(*object, model.id).self->errorStatus = kEarlier;
        EXPECT_FALSE(object->SaveOptimalSettings(row.channel, row.mode, std::vector<int>(row.values, 1), false));
        EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
        // Loads take no value count, so only the channel and mode rows, each with one value, apply
        // to them.
        if (row.values == 1) {
            std::vector<double> values{7.0};
            std::vector<int> settings{7};
            ModelView(*object, model.id).self->errorStatus = kEarlier;
            EXPECT_FALSE(object->LoadCalibrationValues(row.channel, row.mode, values, true));
            EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
            ModelView(*object, model.id).self->errorStatus = kEarlier;
            EXPECT_FALSE(object->LoadOptimalSettings(row.channel, row.mode, settings, false));
            EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
            EXPECT_EQ(values, std::vector<double>{7.0});
            EXPECT_EQ(settings, std::vector<int>{7});
        }
        EXPECT_TRUE(Sim().Log().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, StoreOfEveryModel, ::testing::ValuesIn(familytwo::EveryModel()),
                         zttest::RowName<const zttest::Model*>);

// HazelEL reads its tables in two requests of eight channels. If the second one gets no reply, no
// checksum is read, both flags fall, and the status is left alone. The channel 3 data from the
// first request is not cached either. The next unforced load reads both halves again and becomes
// valid.
TEST_F(FamilyTwoStore, HazelELsSecondRequestFailingClearsBothFlags) {
    const FamilyOneModel& model = FamilyTwo(ModelId::HazelEL);
    auto object = Open(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    ASSERT_TRUE(object->GetCalIsValid());

    // New tables for channels 3 and 12; the request of channels 8 to 15 gets no answer.
    store.WriteTable(3, 1, {1, 2, 3, 4, 5, 6});
    store.WriteTable(12, 1, {1, 2, 3, 4, 5, 6});
    store.StoreChecksum();
    // No reply to channel 8's mode-1 table block; channel 8 is the first channel of the second
    // request.
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(32, 8), ztsim::BlockDirection::Read);
    Sim().ClearLog();
    EXPECT_FALSE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(Requests().size(), 2u) << "no checksum read after a failed table request";
    EXPECT_FALSE(Loaded(*object, model.id));
    EXPECT_FALSE(object->GetCalIsValid());
    // Family two leaves the status as it was, so the failure does not show in it.
    EXPECT_EQ(Status(*object, model.id), kEarlier);
    // Neither half reached the caches.
    ModelView view(*object, model.id);
    // Channel 3 was in the request that succeeded, yet it still holds the old sample: caches are
    // copied only when every table request succeeds.
    EXPECT_EQ(view.self->calibrationCoefficients[3][1][0], ztsim::SimCalibrationStore::SampleTable(3, 1)[0]);
    EXPECT_EQ(view.self->calibrationCoefficients[12][1][0], ztsim::SimCalibrationStore::SampleTable(12, 1)[0]);

    // The next load without force reads again, both halves.
    EXPECT_TRUE(object->InitializeCalibrations(false));
    EXPECT_TRUE(object->GetCalIsValid());
    EXPECT_EQ(view.self->calibrationCoefficients[12][1][0], 1.0);
}

// AlderXF's nine-entry table is cached even though the checksum read fails. The load returns true
// and sets the loaded flag but not the valid one.
TEST_F(FamilyTwoStore, FailedChecksumReadCachesTheTablesNotVouchedFor) {
    const FamilyOneModel& model = FamilyTwo(ModelId::AlderXF);
    auto object = Open(model);
    auto store = Store(model);
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    const Table nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    store.WriteTable(2, 3, nine);
    store.StoreChecksum();
    const int fault = NoReplyAt(0xB2, ztsim::BlockDirection::Read);
    EXPECT_TRUE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_TRUE(Loaded(*object, model.id));
    EXPECT_FALSE(object->GetCalIsValid());
    Sim().ClearLog();
    std::vector<double> values;
    ASSERT_TRUE(object->LoadCalibrationValues(2, 3, values, false));
    EXPECT_EQ(values, nine);
    EXPECT_TRUE(Sim().Log().empty());
}

// Each model accepts at most its own table length: six, or nine on AlderXF. A longer save is
// refused with no traffic. An accepted save is read back with a forced load: the full table, all
// 1.0, with the status left at the family's entry value.
TEST_F(FamilyTwoStore, SavesStopAtTheEndOfTheTable) {
    struct Row {
        ModelId id;
        size_t values;
        bool accepted;
    };
    const Row rows[] = {{ModelId::BirchE, 6, true},   {ModelId::Cedar, 7, false},   {ModelId::MapleELN, 7, false},
                        {ModelId::AlderXF, 9, true},  {ModelId::AlderXF, 10, false}, {ModelId::HazelEL, 7, false},
                        {ModelId::MapleEN, 7, false}, {ModelId::AlderXEN, 6, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(Kind(row.id).name) + " " + std::to_string(row.values));
        auto object = Open(row.id);
        Sim().ClearLog();
        EXPECT_EQ(object->SaveCalibrationValues(3, 1, std::vector<double>(row.values, 1.0), false), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(Status(*object, row.id), kStatusOutOfRange);
            EXPECT_TRUE(Sim().Log().empty());
            continue;
        }
        const auto accesses = Accesses();
        ASSERT_EQ(accesses.size(), row.values);
        // The double 1.0 as the store holds it: least significant word first.
        EXPECT_EQ(accesses[0].bytes, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}));
        // Mode 1 starts at register 32. Nine values end at 32 + 32 = 64.
        EXPECT_EQ(accesses.back().registerNumber, 32 + 4 * static_cast<int>(row.values - 1));
        std::vector<double> loaded;
        ASSERT_TRUE(object->LoadCalibrationValues(3, 1, loaded, true));
        // The load returns TableEntries values; every row that gets this far saved exactly that
        // many, so all are 1.0.
        EXPECT_EQ(loaded, std::vector<double>(static_cast<size_t>(TableEntries(row.id)), 1.0));
        EXPECT_EQ(Status(*object, row.id), EntryStatus(row.id));
    }
    // Modes outside the caches are refused too.
    auto object = Open(ModelId::SpruceFX);
    // The settings save rejects mode 4 as well.
    EXPECT_FALSE(object->SaveOptimalSettings(0, 4, {1}, false));
    EXPECT_EQ(Status(*object, ModelId::SpruceFX), kStatusOutOfRange);
}

// No reply to channel 2's mode-3 table and its mode-1 settings block (0x600 + 32). Both forced
// loads fail, leave the caller's vectors, and leave the status at EntryStatus for the model's
// family.
TEST_F(FamilyTwoStore, FailedLoadsLeaveTheValuesAndTheStatus) {
    for (ModelId id : {ModelId::MapleELN, ModelId::MapleEN}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        auto object = Open(id);
        NoReplyAt(ztsim::ChannelRegisterAddress(3 * 32, 2), ztsim::BlockDirection::Read);
        NoReplyAt(ztsim::ChannelRegisterAddress(0x600 + 32, 2), ztsim::BlockDirection::Read);
        std::vector<double> values{7.0};
        std::vector<int> settings{7};
        EXPECT_FALSE(object->LoadCalibrationValues(2, 3, values, true));
        EXPECT_FALSE(object->LoadOptimalSettings(2, 1, settings, true));
        EXPECT_EQ(values, std::vector<double>{7.0});
        EXPECT_EQ(settings, std::vector<int>{7});
        // A failed load reads back as 1 where the family reports failures.
        EXPECT_EQ(Status(*object, id), EntryStatus(id));
    }
}

// ---- The tables beside the store --------------------------------------------------------------

TEST_F(FamilyTwoStore, SJTablesAreReadInOneRequestAndThenServedFromTheChannelsCache) {
    const FamilyOneModel& model = FamilyTwo(ModelId::HazelEL);
    auto object = Open(model);
    auto store = Store(model);
    std::vector<double> table0(120), table1(120);
    for (int i = 0; i < 120; ++i) {
        table0[static_cast<size_t>(i)] = i * 0.5;
        table1[static_cast<size_t>(i)] = 1000.0 - i;
    }
    store.WriteSjTable(2, 0, table0);
    store.WriteSjTable(2, 1, table1);

    // Table 1, forced: 120 reads of one double from 0x5800 in one request.
    Sim().ClearLog();
    std::vector<double> values{1.0};
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, true));
    EXPECT_EQ(values, table1);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 120u);
    // Read blocks carry only an address, which this far up the register space the simulator
    // names as another channel's register: compare the addresses.
    for (size_t i = 0; i < 120; ++i) {
        EXPECT_EQ(requests[0].blocks[i].address, ztsim::ChannelRegisterAddress(0x5800 + 4 * static_cast<int>(i), 2));
        EXPECT_EQ(requests[0].blocks[i].length, 8);
    }

    // Not loaded: every load reads. Loaded: a channel and table read before answers from the
    // cache, one never read is read once.
    store.WriteSjTable(2, 1, std::vector<double>(120, 9.0));
    // Not loaded yet, so this unforced load reads and gets 9.0. That value is also what it leaves
    // in the cache.
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, false));
    EXPECT_EQ(values, std::vector<double>(120, 9.0));
    store.FillAll(); // its registers run through the SJ tables' addresses: write those again
    ASSERT_TRUE(object->InitializeCalibrations(true));
    store.WriteSjTable(2, 0, table0);
    store.WriteSjTable(2, 1, table1);
    Sim().ClearLog();
    // Now loaded, so table 1 answers 9.0 from the earlier read, although the store now holds
    // table1 again.
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, false));
    EXPECT_EQ(values, std::vector<double>(120, 9.0));
    EXPECT_TRUE(Sim().Log().empty());
    // Table 0 of channel 2 was never read, so the first unforced load reads it once from 0x5000.
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, false, false));
    EXPECT_EQ(values, table0);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x5000, 2));
    Sim().ClearLog();
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, false, false));
    EXPECT_TRUE(Sim().Log().empty());
    // Forced, the instrument's values replace the cache.
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, true));
    EXPECT_EQ(values, table1);
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, false));
    EXPECT_EQ(values, table1);

    // A failed read leaves the values and the status.
    NoReplyAt(ztsim::ChannelRegisterAddress(0x5000, 5), ztsim::BlockDirection::Read);
    values = {7.0};
    EXPECT_FALSE(object->LoadSJCalibrationValues(5, values, false, false));
    EXPECT_EQ(values, std::vector<double>{7.0});
    // Channel 16 is refused with kStatusOutOfRange, even with the forced flag set.
    EXPECT_FALSE(object->LoadSJCalibrationValues(16, values, false, true));
    EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
}

// Channel 3's two noise values are read in one request from 0xC4 then 0xC8, and replace the
// caller's three values. Once the store is loaded, an unforced load returns the values last read
// instead of the ones now in the store. The status stays kEarlier throughout.
TEST_F(FamilyTwoStore, NoiseValuesComeInTheirRegisterOrder) {
    const FamilyOneModel& model = FamilyTwo(ModelId::AlderXF);
    auto object = Open(model);
    auto store = Store(model);
    store.WriteNoiseValues(3, 12.5, 80.25);
    Sim().ClearLog();
    std::vector<double> values{1, 2, 3};
    ASSERT_TRUE(object->LoadNoiseCalibrationValues(3, values, true));
    EXPECT_EQ(values, (std::vector<double>{12.5, 80.25}));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(BlockAddresses(requests[0]), (std::vector<int>{0xC4, 0xC8}));
    // Loaded, the channel's last read answers.
    store.FillAll();
    ASSERT_TRUE(object->InitializeCalibrations(true));
    store.WriteNoiseValues(3, 1.0, 2.0);
    Sim().ClearLog();
    ASSERT_TRUE(object->LoadNoiseCalibrationValues(3, values, false));
    EXPECT_EQ(values, (std::vector<double>{12.5, 80.25}));
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_EQ(Status(*object, model.id), kEarlier);
}

// The frequency list is one 20-byte block at 0x50F1, and the caller's 15 entries are replaced by
// exactly ten. There is no cache, so every call reads. A call with no reply leaves the caller's
// list and the status as they were.
TEST_F(FamilyTwoStore, FrequencyListIsExactlyTenWords) {
    const FamilyOneModel& model = FamilyTwo(ModelId::SpruceFX);
    auto object = Open(model);
    auto store = Store(model);
    const std::vector<uint16_t> frequencies{10, 40, 100, 1000, 2500, 5000, 7500, 10000, 15000, 0xFFFF};
    store.WriteFrequencies(4, frequencies);
    std::vector<unsigned short> values(15, 3);
    Sim().ClearLog();
    ASSERT_TRUE(object->LoadFrequenciesofCalibration(4, values, false));
    EXPECT_EQ(values, frequencies);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_EQ(requests[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 4));
    EXPECT_EQ(requests[0].blocks[0].length, 20);
    // No cache: every call reads.
    ASSERT_TRUE(object->LoadFrequenciesofCalibration(4, values, true));
    EXPECT_EQ(Requests().size(), 2u);
    NoReplyAt(ztsim::ChannelRegisterAddress(0x50F1, 1), ztsim::BlockDirection::Read);
    std::vector<unsigned short> kept{1, 2};
    EXPECT_FALSE(object->LoadFrequenciesofCalibration(1, kept, false));
    EXPECT_EQ(kept, (std::vector<unsigned short>{1, 2}));
    EXPECT_EQ(Status(*object, model.id), kEarlier);
}

// The band table is 40 doubles. Band b's lower-half pair is entries 2b and 2b+1, its upper-half
// pair entries 20+2b and 21+2b. Line rates up to 30.0 take the lower half; 30.5, 40 and NaN take
// the upper. The result is lo + trunc((hi - lo) x code / 4095). A NaN in the pair, or a span no
// int holds, gives false. Frequencies in no band give true and write nothing.
TEST_F(FamilyTwoStore, CalibratedValueInterpolatesWithinTheBandOfTheFrequency) {
    const FamilyOneModel& model = FamilyTwo(ModelId::BirchE);
    auto object = Open(model);
    auto store = Store(model);
    // Entry i holds 100 i + 0.25, so a pair (lo, hi) spans 100.
    std::vector<double> bands(40);
    for (int i = 0; i < 40; ++i) bands[static_cast<size_t>(i)] = 100.0 * i + 0.25;
    bands[37] = kNaN;   // band 8, upper half: no usable pair
    // Band 9's upper pair is entries 38 and 39.
    bands[38] = -3.0e9; // band 9, upper half: a span of 3e9 fits no int
    // The 20001 row at rate 10 shows that this product over int still succeeds: (1e9 + 1900.25) x
    // 2048 / 4095 truncates to 500123050. Only the span itself must fit.
    bands[18] = -1.0e9; // band 9, lower half: a span of 1e9 + 1900, times a code, fits no int
    store.WriteBandTable(bands);
    struct Row {
        int frequency;
        double lineRate;
        int code;
        bool result;
        double expected; // NaN: nothing written
    };
    const double unchanged = kNaN;
    const Row rows[] = {
        {40, 30.0, 0, true, 0.25},               // band 0, lower half: lo
        {40, 30.0, 4095, true, 100.25},          // lo + trunc(hi - lo)
        {41, 30.5, 0, true, 2200.25},            // band 1, upper half: e[22]
        {41, 30.5, 4095, true, 2300.25},
        {1, 10.0, 2048, true, 0.25 + 50},        // 100 x 2048 / 4095 = 50.01..., truncated
        {25000, 10.0, 4095, true, 1900.0},       // lo + trunc(hi - lo)
        {20001, 10.0, 2048, true, -1.0e9 + 500123050.0},
        {15001, 40.0, 0, false, unchanged},      // NaN in the pair
        {20001, 40.0, 0, false, unchanged},      // a span no int holds
        {0, 10.0, 0, true, unchanged},           // no band: true, nothing written
        {25001, 10.0, 0, true, unchanged},
        {-5, 10.0, 0, true, unchanged},
        {100, kNaN, 0, true, 2200.25},           // a NaN rate takes the upper half: e[22]
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.frequency) + " at " + std::to_string(row.lineRate) + " code " +
                     std::to_string(row.code));
        // -7.0 marks an untouched output, for rows that expect nothing written.
        double value = -7.0;
        EXPECT_EQ(Model(*object).GetCalibratedValue(row.frequency, row.lineRate, row.code, &value, false), row.result);
        if (std::isnan(row.expected)) {
            EXPECT_EQ(value, -7.0);
        } else {
            EXPECT_EQ(value, row.expected);
        }
    }
    // Forty doubles of channel 0 in one request.
    Sim().ClearLog();
    double value = 0;
    // A forced call reads the whole band table: channel 0, forty blocks, the last at 0x78 + 156.
    ASSERT_TRUE(Model(*object).GetCalibratedValue(40, 30.0, 0, &value, true));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 40u);
    EXPECT_EQ(requests[0].blocks[39].registerNumber, 0x78 + 4 * 39);
    EXPECT_EQ(requests[0].blocks[39].channel, 0);
    EXPECT_EQ(Status(*object, model.id), kEarlier);

    NoReplyAt(ztsim::ChannelRegisterAddress(0x78, 0), ztsim::BlockDirection::Read);
    value = -7.0;
    EXPECT_FALSE(Model(*object).GetCalibratedValue(40, 30.0, 0, &value, false));
    EXPECT_EQ(value, -7.0);
    Sim().ClearLog();
    // A null output pointer fails with kStatusFailed before any read is made.
    EXPECT_FALSE(Model(*object).GetCalibratedValue(40, 30.0, 0, nullptr, false));
    EXPECT_EQ(Status(*object, model.id), kStatusFailed);
    EXPECT_TRUE(Sim().Log().empty());
}

class WithoutSideTables : public FamilyTwoStore, public ::testing::WithParamInterface<const zttest::Model*> {};

// Cedar and the older models keep the generic answers for the tables beside the store.
TEST_P(WithoutSideTables, ModelsWithoutSideTablesAnswerAsTheGenericInstrument) {
    {
        const ModelId id = GetParam()->id;
        const FamilyOneModel& model = *GetParam();
        auto object = Open(model);
        Sim().ClearLog();
        std::vector<double> values{7.0};
        std::vector<unsigned short> frequencies{7};
        double value = -7.0;
        EXPECT_FALSE(object->LoadSJCalibrationValues(0, values, false, true)) << model.name;
        EXPECT_FALSE(object->LoadFrequenciesofCalibration(0, frequencies, true)) << model.name;
        EXPECT_FALSE(Model(*object).GetCalibratedValue(40, 30.0, 0, &value, false)) << model.name;
        EXPECT_EQ(Status(*object, id), kEarlier) << model.name;
        EXPECT_FALSE(object->LoadNoiseCalibrationValues(0, values, true)) << model.name;
        EXPECT_EQ(Status(*object, id), kStatusNotSupported) << model.name;
        EXPECT_EQ(values, std::vector<double>{7.0});
        EXPECT_EQ(value, -7.0);
        EXPECT_TRUE(Sim().Log().empty()) << model.name;
    }
}

// Family one and Cedar.
std::vector<const zttest::Model*> ModelsWithoutSideTables() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) {
        // All of family one, plus Cedar on its own.
        if (model.family == zttest::Family::One || model.id == ModelId::Cedar) models.push_back(&model);
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, WithoutSideTables, ::testing::ValuesIn(ModelsWithoutSideTables()),
                         zttest::RowName<const zttest::Model*>);

// A damaged store: a value that is not a number at one SJ entry or noise value reads back as such,
// beside the entries around it.
TEST_F(FamilyTwoStore, NaNAtOneSjOrNoiseEntryReadsBackAsNaN) {
    const FamilyOneModel& model = FamilyTwo(ModelId::AlderXF);
    auto object = Open(model);
    auto store = Store(model);
    store.WriteSjTable(1, 0, std::vector<double>(120, 3.0));
    NaNAtSjEntry(store, 1, 0, 119);
    store.WriteNoiseValues(1, 12.5, 80.25);
    NaNAtNoiseEntry(store, 1, 0);
    std::vector<double> values;
    ASSERT_TRUE(object->LoadSJCalibrationValues(1, values, false, true));
    ASSERT_EQ(values.size(), 120u);
    EXPECT_EQ(values[118], 3.0);
    EXPECT_TRUE(std::isnan(values[119]));
    ASSERT_TRUE(object->LoadNoiseCalibrationValues(1, values, true));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], 80.25);
}

} // namespace
} // namespace familytwo

// ---- Family three's noise and SJ calibration ------------------------------------------------------

namespace familythree {
namespace {

using namespace zttest::familythree;
using zttest::Subject;

// On each family-three model, the first unforced jitter load makes three requests on channel 0.
// They are the FM table at 0x5000 (120 blocks), the PM table at 0x5800 and the 20-byte frequency
// list at 0x50F1. Both flags end up set. Once loaded, an unforced call makes no traffic, while a
// forced one makes the three requests again.
TEST_P(FamilyThreeNoiseJitterRows, JitterCalibrationLoadsInThreeExchangesOnce) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        ModelView v = View(s, id);
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x5000, 0));
        EXPECT_EQ(requests[0].blocks.size(), 120u);
        EXPECT_EQ(requests[1].blocks[0].address, ztsim::ChannelRegisterAddress(0x5800, 0));
        EXPECT_EQ(requests[2].blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        EXPECT_EQ(requests[2].blocks[0].length, 20);
        EXPECT_TRUE(v.self->jitterCalibrationLoaded);
        EXPECT_TRUE(s->GetJitterCalIsValid());
        EXPECT_EQ(v.self->calibrationFrequencies, kFrequencies);
        // Checks one entry of sjCalibration[1] against the fixture slot, to show the PM table was
        // copied in.
        EXPECT_EQ(v.self->sjCalibration[1][6 + 3], FixtureSlot(1, 0, 1).c3);
        Sim().ClearLog();
        EXPECT_TRUE(s->InitializeJitterCalibrations(false));
        EXPECT_TRUE(Sim().Log().empty());
        ASSERT_TRUE(s->InitializeJitterCalibrations(true));
        EXPECT_EQ(Requests().size(), 3u);
    }
}

// A NaN at FM entry 5 stops the load after its first request. Entries 0 to 5 are replaced, entry 5
// with NaN. The rest of FM, the PM table and the list are not read. The call returns true and sets
// the loaded flag only. A PM table with no reply makes the call return false with neither flag
// set, but the FM table already read is kept.
TEST_P(FamilyThreeNoiseJitterRows, JitterCalibrationStopsAtANaNOrAFailedTable) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        // A NaN at FM entry 5: entries 0 to 5 replaced, the rest, the PM table and the list unread.
        Subject s = Start(id);
        ModelView v = View(s, id);
        // -7.0 marks every entry the load must not overwrite.
        for (double& value : v.self->sjCalibration[0]) value = -7.0;
        v.self->sjCalibration[1][0] = -7.0;
        Store(id).WriteSjEntry(0, 0, 5, kNaN);
        *s.errorStatus = kEarlier;
        EXPECT_TRUE(s->InitializeJitterCalibrations(true));
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_TRUE(v.self->jitterCalibrationLoaded);
        EXPECT_FALSE(v.self->jitterCalibrationValid);
        EXPECT_EQ(v.self->sjCalibration[0][4], 10.0);
        EXPECT_TRUE(std::isnan(v.self->sjCalibration[0][5]));
        EXPECT_EQ(v.self->sjCalibration[0][6], -7.0);
        EXPECT_EQ(v.self->sjCalibration[1][0], -7.0);
        EXPECT_TRUE(v.self->calibrationFrequencies.empty());
        EXPECT_EQ(*s.errorStatus, kEarlier);

        // A failed PM table after a good FM table: neither flag, false, the FM table kept.
        Subject t = Start(id);
        ModelView w = View(t, id);
        const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(0x5800, 0), ztsim::BlockDirection::Read);
        EXPECT_FALSE(t->InitializeJitterCalibrations(false));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_FALSE(w.self->jitterCalibrationLoaded);
        EXPECT_FALSE(w.self->jitterCalibrationValid);
        EXPECT_EQ(w.self->sjCalibration[0][3], FixtureSlot(0, 0, 0).c3);
    }
}

// MapleEN's eight channels are read one request per channel. A NaN at channel 2 stops after three
// requests and keeps what was read, loaded but invalid. A later unforced call makes no traffic. A
// channel with no reply does not stop the loop: all eight are read, nothing is copied, neither
// flag is set and the status is untouched.
TEST_F(FamilyThreeNoiseJitter, NoiseCalibrationStopsAtANaNAndKeepsNothingAfterAFailure) {
    const ModelId id = ModelId::MapleEN; // eight channels
    Subject s = Start(id);
    ModelView v = View(s, id);
    Store(id).WriteNoiseEntry(2, 1, kNaN);
    ASSERT_TRUE(s->InitializeNoiseCalibrations(false));
    EXPECT_EQ(Requests().size(), 3u) << "channels 3 to 7 are not read";
    EXPECT_TRUE(v.self->noiseCalibrationLoaded);
    EXPECT_FALSE(s->GetNoiseCalIsValid());
    EXPECT_EQ(v.self->noiseCalibration[1][1], 110.2);
    EXPECT_TRUE(std::isnan(v.self->noiseCalibration[2][1]));
    // Channel 3 was never read, so it keeps its zero.
    EXPECT_EQ(v.self->noiseCalibration[3][0], 0.0);
    Sim().ClearLog();
    EXPECT_TRUE(s->InitializeNoiseCalibrations(false));
    EXPECT_TRUE(Sim().Log().empty());

    // Channel 0 unread: every channel is still read, nothing copied, neither flag.
    Subject t = Start(id);
    ModelView w = View(t, id);
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(0xC4, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(t->InitializeNoiseCalibrations(false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(Requests().size(), 8u);
    EXPECT_FALSE(w.self->noiseCalibrationLoaded);
    EXPECT_FALSE(w.self->noiseCalibrationValid);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(w.self->noiseCalibration[c][0], 0.0) << c;
    EXPECT_EQ(*t.errorStatus, kEarlier);
}

// The list form reads channel 0 and sets status 1 on success. With a channel argument, MapleEN
// still reads channel 0. AlderXEN returns false, writes nothing and leaves the status as it was.
TEST_P(FamilyThreeNoiseJitterRows, FrequencyListsComeFromChannelZero) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        std::vector<unsigned short> list;
        ASSERT_TRUE(s->LoadFrequenciesofCalibration(list, false));
        EXPECT_EQ(list, kFrequencies);
        EXPECT_EQ(Requests().back().blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
        // MapleEN's per-channel form reads channel 0 for any channel; AlderXEN has none.
        *s.errorStatus = kEarlier;
        Sim().ClearLog();
        list.clear();
        const bool perChannel = id == ModelId::MapleEN;
        EXPECT_EQ(s->LoadFrequenciesofCalibration(5, list, false), perChannel);
        EXPECT_EQ(list, perChannel ? kFrequencies : std::vector<uint16_t>{});
        EXPECT_EQ(Requests().size(), perChannel ? 1u : 0u);
        if (perChannel) {
            EXPECT_EQ(Requests()[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        }
        EXPECT_EQ(*s.errorStatus, perChannel ? kStatusFailed : kEarlier);
    }
}

// One instantiation per family-three model in kModels, named by RowName.
INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeNoiseJitterRows, ::testing::ValuesIn(zttest::RowsOf(kModels)),
                         zttest::RowName<const zttest::Model*>);
} // namespace
} // namespace familythree
