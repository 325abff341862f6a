// Transmitter taps and amplitude of the family-one models: the conversions between an amplitude
// and a taps record, the single-value setters and their limits, the taps writer by taps and eye
// mode, and the amplitude setters over the calibration.

#include "models/classes/AlderE.h"
#include "models/operations/AmplitudeTaps.h"
#include "tests/support/CalibrationStoreFixture.h"
#include "tests/support/TapsRecords.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

using zttest::Mode;
using zttest::Record;
using zttest::Six;

// The worked calibration: amplitude equal to the main tap over 100..900, calibrated at main
// tap 500 with scaling level 90.
const double kLinear[6] = {0, 0, 1, 0, 100, 900};
const int32_t kWorkedSettings[6] = {-50, 500, -100, 1200, 2200, 90};

// ---- Pure conversions -----------------------------------------------------------------------

TEST(AmplitudeConversions, ScalingLevelBands) {
    const int rows[][2] = {{0, 60},    {322, 60},  {323, 70},  {377, 70},  {378, 80},  {426, 80},
                           {427, 90},  {473, 90},  {474, 100}, {522, 100}, {523, 110}, {573, 110},
                           {574, 120}, {5000, 120}};
    for (const auto& row : rows) {
        EXPECT_EQ(ScalingLevelForAmplitude(row[0]), row[1]) << row[0];
    }
}

TEST(AmplitudeConversions, MainTapBisection) {
    struct Row {
        double a, b, c, d;
        int target, iterations, expected;
    };
    const Row rows[] = {
        {0, 0, 1, 0, 400, 10, 398},  // 500, 250, 375, 437.5, 406.25, 390.625, 398.4375
        {0, 0, 1, 0, 503, 10, 500},  // within 5 at the first evaluation
        {0, 0, 1, 0, 400, 0, 500},   // no evaluation at all
        {0, 0, 1, 0, 400, -2, 500},
        {0, 0, 1, 0, 400, 2, 375},   // 500, 250, then moved to 375 without evaluating it again
        {1e-6, 0, 0, 0, 8, 10, 187}, // a cubic: 500, 250, 125, 187.5 gives 6.6, within 5
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AlderE::ReturnXFromY(row.a, row.b, row.c, row.d, 1000.0, row.target, row.iterations, 5.0),
                  row.expected)
            << "target " << row.target << " iterations " << row.iterations;
    }
}

TEST(AmplitudeConversions, TapsForAnAmplitude) {
    struct Row {
        const char* name;
        double table[6];
        int32_t settings[6];
        bool usable;
        int amplitude;
        std::vector<int> expected; // main, post, pre, inner, outer, scaling
    };
    const Row rows[] = {
        {"worked bisection", {0, 0, 1, 0, 100, 900}, {-50, 500, -100, 1200, 2200, 90}, true, 400,
         {398, -79, -39, 1200, 2200, 90}},
        {"NaN coefficient: default main tap, stored ratios", {kNaN, 0, 1, 0, 100, 900}, {-50, 500, -100, 1200, 2200, 90},
         true, 400, {859, -171, -85, 1200, 2200, 90}},
        {"NaN bound", {0, 0, 1, 0, 100, kNaN}, {-50, 500, -100, 1200, 2200, 90}, true, 400, {859, -171, -85, 1200, 2200, 90}},
        {"nothing stored", {0, 0, 1, 0, 100, 900}, {-1, -1, -1, -1, -1, -1}, true, 400, {859, -82, -59, 1000, 2000, 80}},
        {"not usable", {0, 0, 1, 0, 100, 900}, {-50, 500, -100, 1200, 2200, 90}, false, 322, {859, -82, -59, 1000, 2000, 60}},
        {"a stored -1 main tap is a number", {0, 0, 1, 0, 100, 900}, {-50, -1, -100, 1200, 2200, 90}, true, 400,
         {398, 39800, 19900, 1200, 2200, 90}},
        {"zero main tap: ratio 1", {0, 0, 1, 0, 100, 900}, {-50, 0, -100, 1200, 2200, 90}, true, 400,
         {398, -100, -50, 1200, 2200, 90}},
        {"zero emphasis and low levels take the defaults", {0, 0, 1, 0, 100, 900}, {0, 500, 0, 499, 999, 59}, true, 400,
         {398, -82, -59, 1000, 2000, 80}},
        {"floors themselves are stored values", {0, 0, 1, 0, 100, 900}, {-1, 500, 0, 500, 1000, 60}, true, 400,
         {398, -82, 0, 500, 1000, 60}},
    };
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings, row.usable};
        EXPECT_EQ(Six(FFETapsFromCalibration(row.amplitude, tables)), row.expected) << row.name;
    }
}

TEST(AmplitudeConversions, AmplitudeOfATapsRecord) {
    const int32_t none[6] = {-1, -1, -1, -1, -1, -1};
    const int32_t unscaled[6] = {-50, 500, -100, 1200, 2200, 0};
    const int32_t noMainTap[6] = {-50, 0, -100, 1200, 2200, 90};
    const double cubic[6] = {1, 0, 0, 0, 100, 900};
    const double infinite[6] = {0, 0, 1, std::numeric_limits<double>::infinity(), 100, 900};
    const double nan[6] = {0, 0, kNaN, 0, 100, 900};
    struct Row {
        const char* name;
        const double* table;
        const int32_t* settings;
        bool usable;
        int mainTap, scaling, mode, lowMode, expected;
    };
    const Row rows[] = {
        {"|main tap| at its own level", kLinear, kWorkedSettings, true, -300, 90, 1, 1, 300},
        {"scaled to level 120", kLinear, kWorkedSettings, true, -300, 120, 1, 1, 400},
        {"nothing stored: unscaled", kLinear, none, true, 300, 120, 1, 1, 300},
        {"no stored level, odd mode: 80", kLinear, unscaled, true, 300, 120, 3, 1, 450},
        {"no stored level, even mode: 70", kLinear, unscaled, true, 300, 120, 2, 0, 514},
        {"no stored main tap: level table, scaled", kLinear, noMainTap, true, 300, 120, 1, 1, 828},
        {"NaN coefficient: level table, scaled", nan, kWorkedSettings, true, 300, 90, 3, 1, 323},
        {"not usable: level table, low column", kLinear, kWorkedSettings, false, 300, 80, 1, 1, 427},
        {"not usable: level table, other column", kLinear, kWorkedSettings, false, 300, 80, 1, 0, 292},
        {"level outside the table", kLinear, kWorkedSettings, false, 300, 65, 1, 1, 0},
        // Results no int holds answer the level table instead of overflowing.
        {"largest main tap, scaled past the int range", kLinear, kWorkedSettings, true, kIntMax, 120, 1, 1, 621},
        {"most negative main tap, scaled past the int range", kLinear, kWorkedSettings, true, -kIntMax, 120, 1, 1, 621},
        {"largest main tap at its own level fits", kLinear, kWorkedSettings, true, kIntMax, 90, 1, 1, kIntMax},
        {"INT_MIN main tap through a cubic", cubic, kWorkedSettings, true, kIntMin, 90, 1, 1, 474},
        {"infinite coefficient", infinite, kWorkedSettings, true, 300, 90, 1, 1, 474},
    };
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings, row.usable};
        EXPECT_EQ(AmplitudeFromCalibration(Record(row.mainTap, 0, 0, 0, 0, row.scaling), tables, row.mode, row.lowMode),
                  row.expected)
            << row.name;
    }
}

TEST(AmplitudeConversions, InversePolynomial) {
    double line[4] = {0, 0, 1, 0};
    EXPECT_EQ(InversePolynomial(line, 7.3), 7);
    EXPECT_EQ(InversePolynomial(line, 0.4), 0);
    EXPECT_EQ(InversePolynomial(line, 1007.0), 999); // only the fifth pass, tolerance 8, finds one
    EXPECT_EQ(InversePolynomial(line, 2000), -1);
    EXPECT_EQ(InversePolynomial(nullptr, 7.0), -1);
}

// ---- Against the simulated instrument --------------------------------------------------------

class AmplitudeTest : public zttest::CalibrationStoreTest {
protected:
    // Every channel and mode filled, channel `channel` of `mode` with the worked calibration.
    void StoreWorkedCalibration(const FamilyOneModel& model, int channel, int mode) {
        auto store = Store(model);
        store.FillAll();
        store.WriteTable(channel, mode, {kLinear[0], kLinear[1], kLinear[2], kLinear[3], kLinear[4], kLinear[5]});
        store.WriteSettings(channel, mode, {-50, 500, -100, 1200, 2200, 90});
        store.StoreChecksum();
    }
};

TEST_F(AmplitudeTest, LevelTableColumnFollowsTheModelsLowMode) {
    std::vector<FamilyOneModel> models = FamilyOneModels();
    models.insert(models.end(), zttest::FamilyTwoModels().begin(), zttest::FamilyTwoModels().end());
    for (const FamilyOneModel& model : models) {
        auto object = model.make(nullptr);
        const int low = Traits(model.id).lowCalibrationMode;
        const int otherParity = low == 0 ? 1 : 0;
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 80), 0, Mode(low)), 427) << model.name;
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 80), 0, Mode(low + 2)), 292) << model.name;
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 80), 0, Mode(otherParity)), 292) << model.name;
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 65), 0, Mode(low)), 0) << model.name;
        // Indexes outside the caches answer the table too.
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 80), 16, Mode(low)), 427) << model.name;
        EXPECT_EQ(object->CalculateAmplitude(Record(300, 0, 0, 0, 0, 80), 0, Mode(7)), 292) << model.name;
    }
}

TEST_F(AmplitudeTest, LoadedCalibrationTurnsTapsIntoAmplitude) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::MapleD);
    auto object = Make(model);
    StoreWorkedCalibration(model, 5, 2);
    ASSERT_TRUE(object->InitializeCalibrations(true));
    ASSERT_TRUE(object->GetCalIsValid());
    const struct {
        int mainTap, scaling, expected;
    } rows[] = {{-300, 90, 300}, {-300, 120, 400}, {kIntMax, 120, 419}, {-kIntMax, 120, 419}, {kIntMin, 90, 323}};
    for (const auto& row : rows) {
        EXPECT_EQ(object->CalculateAmplitude(Record(row.mainTap, 0, 0, 0, 0, row.scaling), 5, Mode(2)), row.expected)
            << row.mainTap << " at " << row.scaling;
    }
}

TEST_F(AmplitudeTest, SingleValueSettersCheckTheirLimitsAndWriteOneWord) {
    using Setter = bool (IBert::*)(int, int, bool);
    struct Row {
        const char* name;
        Setter setter;
        int registerNumber;
        int32_t AdvancedAmplitude::*field;
        int value;
        bool accepted;
    };
    const Row rows[] = {
        {"main 1000", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, 1000, true},
        {"main -1000", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, -1000, true},
        {"main -82", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, -82, true},
        {"main 1001", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, 1001, false},
        {"main -1001", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, -1001, false},
        {"post -1000", &IBert::SetPostEmphasis, 0x201, &AdvancedAmplitude::postEmphasis, -1000, true},
        {"post 1001", &IBert::SetPostEmphasis, 0x201, &AdvancedAmplitude::postEmphasis, 1001, false},
        {"pre 1000", &IBert::SetPreEmphasis, 0x200, &AdvancedAmplitude::preEmphasis, 1000, true},
        {"pre -1001", &IBert::SetPreEmphasis, 0x200, &AdvancedAmplitude::preEmphasis, -1001, false},
        {"inner 500", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, 500, true},
        {"inner 1500", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, 1500, true},
        {"inner 499", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, 499, false},
        {"inner 1501", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, 1501, false},
        {"outer 1500", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, 1500, true},
        {"outer 2500", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, 2500, true},
        {"outer 1499", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, 1499, false},
        {"outer 2501", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, 2501, false},
        {"scaling 70", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 70, true},
        {"scaling 120", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 120, true},
        {"scaling 60", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 60, false},
        {"scaling 75", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 75, false},
        {"scaling 130", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 130, false},
    };
    for (const FamilyOneModel& model : FamilyOneModels()) {
        auto object = Make(model);
        ModelView view(*object, model.id);
        // Neither taps mode nor eye mode holds the single setters back.
        view.self->activeConfig.tapsMode = _7TAPS;
        view.self->activeConfig.eyeMode = NRZ;
        for (const Row& row : rows) {
            const int channel = 3;
            view.self->pendingConfig.advancedAmplitude[channel].*row.field = 7;
            view.self->activeConfig.advancedAmplitude[channel].*row.field = 7;
            Sim().ClearLog();
            EXPECT_EQ(((*object).*row.setter)(channel, row.value, true), row.accepted) << model.name << " " << row.name;
            const int32_t kept = row.accepted ? row.value : 7;
            EXPECT_EQ(view.self->pendingConfig.advancedAmplitude[channel].*row.field, kept) << model.name << " " << row.name;
            EXPECT_EQ(view.self->activeConfig.advancedAmplitude[channel].*row.field, kept) << model.name << " " << row.name;
            if (!row.accepted) {
                EXPECT_EQ(object->GetErrorStatus(), 4) << model.name << " " << row.name;
                EXPECT_TRUE(Sim().Log().empty()) << model.name << " " << row.name;
                continue;
            }
            const int word = row.value & 0xFFFF; // -82 travels as 0xFFAE
            EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{row.registerNumber, channel, word}}))
                << model.name << " " << row.name;
            EXPECT_EQ(Requests().size(), 1u) << "no strobe, no re-apply";
        }
        EXPECT_FALSE(object->SetMainTap(16, 0, false)) << model.name;
        EXPECT_EQ(object->GetErrorStatus(), 4);
    }
}

TEST_F(AmplitudeTest, FailedSingleWriteKeepsThePendingValueOnly) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderB);
    auto object = Make(model);
    ModelView view(*object, model.id);
    NoReplyAt(ztsim::ChannelRegisterAddress(0x202, 1), ztsim::BlockDirection::Write);
    EXPECT_FALSE(object->SetMainTap(1, 300, false));
    EXPECT_EQ(object->GetErrorStatus(), 1);
    EXPECT_EQ(view.self->pendingConfig.advancedAmplitude[1].mainTap, 300);
    EXPECT_EQ(view.self->activeConfig.advancedAmplitude[1].mainTap, 0);
}

TEST_F(AmplitudeTest, TapsWriterSendsWhatTheTapsAndEyeModesUse) {
    struct Row {
        IBERT_TAPSMODE taps;
        IBERT_EYEMODE_POPLAR eye;
        std::vector<int> registers; // in request order
    };
    const Row rows[] = {
        {_3TAPS, PAM4, {0x200, 0x201, 0x202, 0x203, 0x204, 0x207}},
        {_3TAPS, NRZ, {0x200, 0x201, 0x202, 0x207}},
        {_7TAPS, PAM4, {0x20F, 0x203, 0x204, 0x207}},
        {_7TAPS, NRZ, {0x20F, 0x207}},
        {_11TAPS, PAM4, {0x203, 0x204, 0x207}},
        {_21TAPS, NRZ, {0x207}},
    };
    auto object = MakeModel<AlderB>();
    ModelView view(*object, ModelId::AlderB);
    AdvancedAmplitude record = Record(398, -79, -39, 1200, 2200, 60);
    for (int i = 0; i < 21; ++i) record.taps[i] = -(i + 1);
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.taps) + (row.eye == PAM4 ? " PAM4" : " NRZ");
        view.self->activeConfig.tapsMode = row.taps;
        view.self->activeConfig.eyeMode = row.eye;
        view.self->pendingConfig.advancedAmplitude[2] = Record(1, 2, 3, 777, 1777, 70);
        view.self->activeConfig.advancedAmplitude[2] = Record(1, 2, 3, 4, 5, 70);
        Sim().ClearLog();
        ASSERT_TRUE(object->SetAdvancedAmplitude(2, record, false)) << name;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << name;
        std::vector<int> registers;
        for (const auto& block : requests[0].blocks) {
            registers.push_back(block.registerNumber);
            EXPECT_EQ(block.channel, 2) << name;
        }
        EXPECT_EQ(registers, row.registers) << name;
        const auto* seven = requests[0].Find(0x20F, 2);
        if (seven != nullptr) {
            EXPECT_EQ(seven->words, (std::vector<uint16_t>{0xFFFF, 0xFFFE, 0xFFFD, 0xFFFC, 0xFFFB, 0xFFFA, 0xFFF9}));
        }
        const auto* post = requests[0].Find(0x201, 2);
        if (post != nullptr) {
            EXPECT_EQ(post->Value(), 0xFFB1) << name;
        }
        // The scaling level goes out unchecked (60), the levels follow the pending copy in NRZ.
        const AdvancedAmplitude& active = view.self->activeConfig.advancedAmplitude[2];
        EXPECT_EQ(active.scalingLevel, 60) << name;
        EXPECT_EQ(active.innerLevel, row.eye == PAM4 ? 1200 : 777) << name;
        EXPECT_EQ(active.outterLevel, row.eye == PAM4 ? 2200 : 1777) << name;
        EXPECT_EQ(active.mainTap, row.taps == _3TAPS ? 398 : 1) << name;
        EXPECT_EQ(active.taps[6], row.taps == _7TAPS ? -7 : 0) << name;
        EXPECT_EQ(active.taps[7], 0) << name;
    }
}

TEST_F(AmplitudeTest, AdvancedAmplitudeChecksByModeBeforeWriting) {
    struct Row {
        const char* name;
        IBERT_TAPSMODE taps;
        IBERT_EYEMODE_POPLAR eye;
        AdvancedAmplitude record;
        bool accepted;
    };
    AdvancedAmplitude sevenBad = Record(5000, 5000, 5000, 1000, 2000, 80);
    sevenBad.taps[6] = -1001;
    AdvancedAmplitude sevenGood = Record(5000, 5000, 5000, 1000, 2000, 80);
    sevenGood.taps[6] = -1000;
    sevenGood.taps[7] = 5000; // beyond the seven taps: never looked at
    const Row rows[] = {
        {"3-tap main 1001", _3TAPS, PAM4, Record(1001, 0, 0, 1000, 2000, 80), false},
        {"3-tap post -1001", _3TAPS, PAM4, Record(0, -1001, 0, 1000, 2000, 80), false},
        {"3-tap pre 1001", _3TAPS, PAM4, Record(0, 0, 1001, 1000, 2000, 80), false},
        {"7-tap tap 6 -1001", _7TAPS, PAM4, sevenBad, false},
        {"7-tap ignores the three taps", _7TAPS, PAM4, sevenGood, true},
        {"PAM4 inner 499", _3TAPS, PAM4, Record(0, 0, 0, 499, 2000, 80), false},
        {"PAM4 outer 2501", _3TAPS, PAM4, Record(0, 0, 0, 1000, 2501, 80), false},
        {"NRZ ignores the levels", _3TAPS, NRZ, Record(0, 0, 0, 0, 0, 80), true},
        {"scaling 60", _11TAPS, NRZ, Record(0, 0, 0, 0, 0, 60), false},
        {"11-tap checks no tap", _11TAPS, PAM4, Record(9999, 9999, 9999, 1000, 2000, 120), true},
    };
    auto object = MakeModel<AlderD>();
    ModelView view(*object, ModelId::AlderD);
    for (const Row& row : rows) {
        view.self->activeConfig.tapsMode = row.taps;
        view.self->activeConfig.eyeMode = row.eye;
        view.self->activeConfig.amplitudeRange[0].calibrationMode = 2;
        Sim().ClearLog();
        int amplitude = -5;
        EXPECT_EQ(object->SetAdvancedAmplitude(0, row.record, amplitude, false), row.accepted) << row.name;
        if (row.accepted) {
            EXPECT_EQ(view.self->activeConfig.amplitudeRange[0].calibrationMode, -1) << row.name;
        } else {
            EXPECT_EQ(object->GetErrorStatus(), 4) << row.name;
            EXPECT_TRUE(Sim().Log().empty()) << row.name;
            EXPECT_EQ(view.self->activeConfig.amplitudeRange[0].calibrationMode, 2) << row.name;
        }
        if (row.taps != _3TAPS) {
            EXPECT_EQ(amplitude, -5) << row.name << ": no amplitude outside the 3-tap mode";
        }
    }
}

TEST_F(AmplitudeTest, AdvancedAmplitudeComputesAndStoresTheAmplitudeInThreeTapMode) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderEN);
    auto object = Make(model);
    StoreWorkedCalibration(model, 1, 1);
    Sim().ClearLog();
    int amplitude = -5;
    ASSERT_TRUE(object->SetAdvancedAmplitude(1, Record(-300, -60, -30, 1000, 2000, 120), amplitude, true));
    EXPECT_EQ(amplitude, 400);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 4u); // taps, tables, checksum, approximate amplitude
    EXPECT_TRUE(requests[3].Has(0x400, 1));
    EXPECT_EQ(requests[3].Find(0x400, 1)->Value(), 400);
    ModelView view(*object, model.id);
    EXPECT_EQ(view.self->activeConfig.amplitude[1], 400);
    EXPECT_EQ(view.self->activeConfig.amplitudeRange[1].calibrationMode, -1);

    // The calibration cannot be read: the taps stand, no amplitude is computed.
    auto fresh = Make(model);
    NoReplyAt(ztsim::ChannelRegisterAddress(32, 0), ztsim::BlockDirection::Read);
    amplitude = -5;
    EXPECT_TRUE(fresh->SetAdvancedAmplitude(1, Record(-300, -60, -30, 1000, 2000, 120), amplitude, true));
    EXPECT_EQ(amplitude, -5);
}

TEST_F(AmplitudeTest, AmplitudeRefusalsInOrder) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderE);
    struct Row {
        const char* name;
        int amplitude;
        int status; // 0: accepted
        bool traffic;
    };
    // Each row prepares the instrument or the object in its own way.
    const Row rows[] = {
        {"7-tap mode", 400, 8, false},          {"tables unreadable", 400, 1, true},
        {"checksum spoiled", 400, 6, true},     {"minimum NaN", 400, 6, true},
        {"maximum not above minimum", 400, 6, true}, {"below minimum", 99, 4, true},
        {"above maximum", 901, 4, true},        {"at minimum", 100, 0, true},
        {"at maximum", 900, 0, true},
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        auto object = Make(model);
        ModelView view(*object, model.id);
        auto store = Store(model);
        StoreWorkedCalibration(model, 1, 1);
        if (name == "7-tap mode") view.self->activeConfig.tapsMode = _7TAPS;
        if (name == "tables unreadable") NoReplyAt(ztsim::ChannelRegisterAddress(32, 0), ztsim::BlockDirection::Read);
        if (name == "checksum spoiled") store.SpoilChecksum();
        if (name == "minimum NaN") {
            store.WriteTable(1, 1, {0, 0, 1, 0, kNaN, 900});
            store.StoreChecksum();
        }
        if (name == "maximum not above minimum") {
            store.WriteTable(1, 1, {0, 0, 1, 0, 500, 500});
            store.StoreChecksum();
        }
        Sim().ClearLog();
        EXPECT_EQ(object->SetAmplitude(1, row.amplitude, false), row.status == 0) << name;
        EXPECT_EQ(view.self->activeConfig.amplitudeRange[1].calibrationMode, row.status == 0 ? 1 : -1) << name;
        if (row.status != 0) {
            EXPECT_EQ(object->GetErrorStatus(), row.status) << name;
            EXPECT_EQ(!Sim().Log().empty(), row.traffic) << name;
            EXPECT_EQ(view.self->pendingConfig.amplitude[1], 0) << name;
        } else {
            EXPECT_EQ(view.self->activeConfig.amplitude[1], row.amplitude) << name;
        }
    }
}

TEST_F(AmplitudeTest, AmplitudeWritesTheComputedTapsThenTheApproximateAmplitude) {
    const FamilyOneModel& model = zttest::FamilyOne(ModelId::AlderB);
    auto object = Make(model);
    StoreWorkedCalibration(model, 2, 1);
    ASSERT_TRUE(object->InitializeCalibrations(true));
    Sim().ClearLog();
    ASSERT_TRUE(object->SetAmplitude(2, 400, true));
    EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{0x200, 2, 0xFFD9},
                                                      {0x201, 2, 0xFFB1},
                                                      {0x202, 2, 398},
                                                      {0x203, 2, 1200},
                                                      {0x204, 2, 2200},
                                                      {0x207, 2, 90},
                                                      {0x400, 2, 400}}));
    EXPECT_EQ(Requests().size(), 2u);
    ModelView view(*object, model.id);
    EXPECT_EQ(view.self->activeConfig.amplitudeRange[2].calibrationMode, 1);
    EXPECT_EQ(Six(view.self->activeConfig.advancedAmplitude[2]), (std::vector<int>{398, -79, -39, 1200, 2200, 90}));

    // A failed taps write leaves the amplitude pending only, with no calibration mode and no 0x400.
    view.self->activeConfig.amplitudeRange[3].calibrationMode = -1;
    NoReplyAt(ztsim::ChannelRegisterAddress(0x200, 3), ztsim::BlockDirection::Write);
    Sim().ClearLog();
    EXPECT_FALSE(object->SetAmplitude(3, 500, false));
    EXPECT_EQ(object->GetErrorStatus(), 1);
    EXPECT_EQ(view.self->activeConfig.amplitudeRange[3].calibrationMode, -1);
    EXPECT_EQ(view.self->pendingConfig.amplitude[3], 500);
    EXPECT_EQ(view.self->activeConfig.amplitude[3], 0);
    for (const auto& write : Writes()) EXPECT_NE(write[0], 0x400);
}

TEST_F(AmplitudeTest, CalibrationModeFollowsTheActiveLineRate) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        const ModelTraits& traits = Traits(model.id);
        auto object = Make(model);
        auto store = Store(model);
        store.FillAll(); // sample ranges 100.. to 900..
        ModelView view(*object, model.id);
        const struct {
            double rate;
            int mode;
        } rows[] = {{view.self->rateThreshold - 0.5, traits.lowCalibrationMode},
                    {view.self->rateThreshold, traits.highCalibrationMode},
                    {view.self->rateThreshold + 20.0, traits.highCalibrationMode}};
        for (const auto& row : rows) {
            view.self->activeConfig.lineRate = row.rate;
            ASSERT_TRUE(object->SetAmplitude(model.channels - 1, 500, false)) << model.name << " " << row.rate;
            EXPECT_EQ(view.self->activeConfig.amplitudeRange[model.channels - 1].calibrationMode, row.mode)
                << model.name << " " << row.rate;
        }
    }
}

TEST_F(AmplitudeTest, ApproximateAmplitudeReachesTheActiveCopyEvenWhenItsWriteFails) {
    auto object = MakeModel<MapleE>();
    ModelView view(*object, ModelId::MapleE);
    NoReplyAt(ztsim::ChannelRegisterAddress(0x400, 6), ztsim::BlockDirection::Write);
    EXPECT_FALSE(object->SaveApproximateAmplitude(6, 321));
    EXPECT_EQ(view.self->activeConfig.amplitude[6], 321);
    EXPECT_EQ(view.self->pendingConfig.amplitude[6], 321);
    EXPECT_FALSE(object->SaveApproximateAmplitude(-1, 321));
    EXPECT_EQ(object->GetErrorStatus(), 4);
}

} // namespace
