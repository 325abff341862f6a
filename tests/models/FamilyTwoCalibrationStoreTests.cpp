// The calibration store of the newer models (family two, and family three by the same rows): how
// each reads its tables (requests, pauses, table
// length), how its checksum vouches for them, saves and loads, and the tables beside the store
// (SJ tables, noise values, calibration frequencies, band table).

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "tests/support/CalibrationStoreFixture.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::FamilyTwoModels;
using Table = ztsim::SimCalibrationStore::Table;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kHundredMs = std::chrono::microseconds(std::chrono::milliseconds(100));
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusClockFailed;

class FamilyTwoStore : public zttest::CalibrationStoreTest {
protected:
    std::unique_ptr<IBert> Open(const FamilyOneModel& model) {
        auto object = Make(model);
        ModelView(*object, model.id).self->errorStatus = kEarlier;
        return object;
    }
    std::unique_ptr<IBert> Open(ModelId id) { return Open(Kind(id)); }
    static int32_t Status(IBert& object, ModelId id) { return ModelView(object, id).self->errorStatus; }
    // A model of either family.
    static const FamilyOneModel& Kind(ModelId id) {
        return Traits(id).rules.status == StatusPolicy::Reports ? zttest::FamilyThree(id) : FamilyTwo(id);
    }
    static std::vector<FamilyOneModel> StoreModels() {
        std::vector<FamilyOneModel> models = FamilyTwoModels();
        const auto& three = zttest::FamilyThreeModels();
        models.insert(models.end(), three.begin(), three.end());
        return models;
    }
    // What a store operation that sets status 1 on entry leaves after success: family three's 1,
    // family two's earlier status.
    static int32_t EntryStatus(ModelId id) {
        return Traits(id).rules.status == StatusPolicy::Reports ? kStatusFailed : kEarlier;
    }
    static bool Loaded(IBert& object, ModelId id) { return ModelView(object, id).self->calibrationLoaded; }
    static TableModel& Model(IBert& object) { return dynamic_cast<TableModel&>(object); }
};

TEST_F(FamilyTwoStore, EachModelReadsItsStoreByItsOwnRow) {
    struct Row {
        ModelId id;
        std::vector<int> channelsPerRequest;
        int recordBytes; // one channel, one mode
        size_t pauses;
    };
    const Row rows[] = {
        {ModelId::BirchE, {8}, 60, 0},  {ModelId::Cedar, {8}, 60, 0},    {ModelId::HazelEL, {8, 8}, 60, 16},
        {ModelId::MapleELN, {8}, 60, 0}, {ModelId::SpruceFX, {8}, 60, 0}, {ModelId::AlderXF, {4}, 84, 0},
        {ModelId::MapleEN, {8}, 60, 0},  {ModelId::AlderXEN, {4}, 60, 0},
    };
    for (const Row& row : rows) {
        const FamilyOneModel& model = Kind(row.id);
        SCOPED_TRACE(model.name);
        auto object = Open(model);
        auto store = Store(model);
        store.FillAll();
        Sim().ClearLog();
        pacing_.Clear();
        ASSERT_TRUE(object->InitializeCalibrations(true));
        EXPECT_TRUE(object->GetCalIsValid());
        EXPECT_EQ(pacing_.Count(kHundredMs), row.pauses);
        EXPECT_EQ(pacing_.Pauses().size(), row.pauses);

        const auto requests = Requests();
        ASSERT_EQ(requests.size(), row.channelsPerRequest.size() + 1);
        int channel = 0;
        for (size_t r = 0; r < row.channelsPerRequest.size(); ++r) {
            const auto& blocks = requests[r].blocks;
            ASSERT_EQ(blocks.size(), static_cast<size_t>(4 * row.channelsPerRequest[r]));
            int bytes = 0;
            for (size_t b = 0; b < blocks.size(); ++b) {
                const int mode = (b / 2) % 2 == 0 ? 1 : 3;
                EXPECT_EQ(blocks[b].channel, channel + static_cast<int>(b / 4));
                EXPECT_EQ(blocks[b].registerNumber, b % 2 == 0 ? mode * 32 : 0x600 + mode * 32);
                bytes += blocks[b].length;
            }
            EXPECT_EQ(bytes, row.channelsPerRequest[r] * 2 * row.recordBytes);
            channel += row.channelsPerRequest[r];
        }
        EXPECT_EQ(channel, model.channels);
        ASSERT_EQ(requests.back().blocks.size(), 1u);
        EXPECT_EQ(requests.back().blocks[0].registerNumber, 0xB2);

        // Every channel's whole table is cached, and a load without force reads nothing.
        Sim().ClearLog();
        EXPECT_TRUE(object->InitializeCalibrations(false));
        for (int c = 0; c < model.channels; ++c) {
            for (int t : {1, 3}) {
                std::vector<double> values;
                ASSERT_TRUE(object->LoadCalibrationValues(c, t, values, false));
                EXPECT_EQ(values, ztsim::SimCalibrationStore::SampleTable(c, t, TableEntries(row.id))) << c << " " << t;
            }
        }
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(Status(*object, row.id), EntryStatus(row.id));
    }
}

// Whatever the tables hold, the byte sum against the checksum decides validity: equal on every
// model, at least the checksum on Cedar.
TEST_F(FamilyTwoStore, ChecksumRuleDecidesValidity) {
    struct Row {
        const char* name;
        int64_t checksumOffset; // from the byte sum; kErased: the whole memory erased, checksum too
        bool eraseTables;
        Table table;            // written to channel 1, mode 3 (empty: the sample)
        ztsim::SimCalibrationStore::Settings settings;
        bool valid, cedarValid;
    };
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
        for (const FamilyOneModel& model : StoreModels()) {
            SCOPED_TRACE(std::string(row.name) + " " + model.name);
            auto object = Open(model);
            auto store = Store(model);
            if (row.eraseTables) {
                Sim().EraseAllMemory();
            } else {
                store.FillAll();
            }
            if (!row.table.empty()) {
                Table table = row.table;
                table.resize(static_cast<size_t>(TableEntries(model.id)), 0.0);
                store.WriteTable(1, 3, table);
            }
            if (!row.eraseTables) store.WriteSettings(1, 3, row.settings);
            if (row.checksumOffset != kErased) {
                store.StoreChecksumValue(store.Checksum() + static_cast<uint64_t>(row.checksumOffset));
            }
            ASSERT_TRUE(object->InitializeCalibrations(true));
            EXPECT_TRUE(Loaded(*object, model.id));
            EXPECT_EQ(object->GetCalIsValid(), model.id == ModelId::Cedar ? row.cedarValid : row.valid);
            EXPECT_EQ(Status(*object, model.id), EntryStatus(model.id));
        }
    }
}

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
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(32, 8), ztsim::BlockDirection::Read);
    Sim().ClearLog();
    EXPECT_FALSE(object->InitializeCalibrations(true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(Requests().size(), 2u) << "no checksum read after a failed table request";
    EXPECT_FALSE(Loaded(*object, model.id));
    EXPECT_FALSE(object->GetCalIsValid());
    EXPECT_EQ(Status(*object, model.id), kEarlier);
    // Neither half reached the caches.
    ModelView view(*object, model.id);
    EXPECT_EQ(view.self->calibrationCoefficients[3][1][0], ztsim::SimCalibrationStore::SampleTable(3, 1)[0]);
    EXPECT_EQ(view.self->calibrationCoefficients[12][1][0], ztsim::SimCalibrationStore::SampleTable(12, 1)[0]);

    // The next load without force reads again, both halves.
    EXPECT_TRUE(object->InitializeCalibrations(false));
    EXPECT_TRUE(object->GetCalIsValid());
    EXPECT_EQ(view.self->calibrationCoefficients[12][1][0], 1.0);
}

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
        EXPECT_EQ(accesses.back().registerNumber, 32 + 4 * static_cast<int>(row.values - 1));
        std::vector<double> loaded;
        ASSERT_TRUE(object->LoadCalibrationValues(3, 1, loaded, true));
        EXPECT_EQ(loaded, std::vector<double>(static_cast<size_t>(TableEntries(row.id)), 1.0));
        EXPECT_EQ(Status(*object, row.id), EntryStatus(row.id));
    }
    // Modes outside the caches are refused too.
    auto object = Open(ModelId::SpruceFX);
    EXPECT_FALSE(object->SaveOptimalSettings(0, 4, {1}, false));
    EXPECT_EQ(Status(*object, ModelId::SpruceFX), kStatusOutOfRange);
}

TEST_F(FamilyTwoStore, FailedLoadsLeaveTheValuesAndTheStatus) {
    for (ModelId id : {ModelId::MapleELN, ModelId::MapleEN}) {
        SCOPED_TRACE(Traits(id).name);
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
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, false));
    EXPECT_EQ(values, std::vector<double>(120, 9.0));
    store.FillAll(); // its registers run through the SJ tables' addresses: write those again
    ASSERT_TRUE(object->InitializeCalibrations(true));
    store.WriteSjTable(2, 0, table0);
    store.WriteSjTable(2, 1, table1);
    Sim().ClearLog();
    ASSERT_TRUE(object->LoadSJCalibrationValues(2, values, true, false));
    EXPECT_EQ(values, std::vector<double>(120, 9.0));
    EXPECT_TRUE(Sim().Log().empty());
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
    EXPECT_FALSE(object->LoadSJCalibrationValues(16, values, false, true));
    EXPECT_EQ(Status(*object, model.id), kStatusOutOfRange);
}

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

TEST_F(FamilyTwoStore, CalibratedValueInterpolatesWithinTheBandOfTheFrequency) {
    const FamilyOneModel& model = FamilyTwo(ModelId::BirchE);
    auto object = Open(model);
    auto store = Store(model);
    // Entry i holds 100 i + 0.25, so a pair (lo, hi) spans 100.
    std::vector<double> bands(40);
    for (int i = 0; i < 40; ++i) bands[static_cast<size_t>(i)] = 100.0 * i + 0.25;
    bands[37] = kNaN;   // band 8, upper half: no usable pair
    bands[38] = -3.0e9; // band 9, upper half: a span of 3e9 fits no int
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
    EXPECT_FALSE(Model(*object).GetCalibratedValue(40, 30.0, 0, nullptr, false));
    EXPECT_EQ(Status(*object, model.id), kStatusFailed);
    EXPECT_TRUE(Sim().Log().empty());
}

// Cedar and the older models keep the generic answers for the tables beside the store.
TEST_F(FamilyTwoStore, ModelsWithoutSideTablesAnswerAsTheGenericInstrument) {
    for (ModelId id : {ModelId::Cedar, ModelId::AlderEN}) {
        const FamilyOneModel& model = id == ModelId::Cedar ? FamilyTwo(id) : zttest::FamilyOne(id);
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

} // namespace

namespace {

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
