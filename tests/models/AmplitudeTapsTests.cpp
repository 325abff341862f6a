// Transmitter taps, eye levels, scaling level and amplitude, every model: the conversions between
// an amplitude and a taps record, the single-value setters, the taps writer, the amplitude setters
// and the transmitter optimisation.

#include "core/TapWindow.h"
#include "link/ConfigBlock.h"
#include "models/ModelView.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderXF.h"
#include "models/classes/MapleELN.h"
#include "models/classes/TableModel.h"
#include "models/operations/AmplitudeTaps.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ChannelFixtures.h"
#include "tests/models/FamilyThreeNoiseJitterFixture.h"
#include "tests/support/CalibrationStoreFixture.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/TapsRecords.h"
#include "tests/support/ViewedModelFixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Family one.
namespace family_one {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;

// Quiet NaN placed in a calibration coefficient or bound makes the conversions treat the stored
// calibration as unusable. The two integer extremes give a main tap whose magnitude, or whose
// product with a level ratio, no int can hold. The conversions answer such a tap from the level
// table instead of overflowing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

using zttest::Mode;
using zttest::Record;
using zttest::Six;

// The worked calibration: amplitude equal to the main tap over 100..900, calibrated at main
// tap 500 with scaling level 90.
const double kLinear[6] = {0, 0, 1, 0, 100, 900};
// Settings run pre-emphasis, main tap, post-emphasis, inner level, outer level, scaling level, as
// the expected records below bear out. For amplitude 400 the search gives main tap 398,
// post-emphasis -100 × 398 / 500 = -79.6 and pre-emphasis -50 × 398 / 500 = -39.8, which truncate
// toward zero to -79 and -39.
const int32_t kWorkedSettings[6] = {-50, 500, -100, 1200, 2200, 90};

// ---- Pure conversions -----------------------------------------------------------------------

TEST(AmplitudeConversions, ScalingLevelBands) {
    // Each row is an amplitude and the scaling level its band gives. The rows sit on both edges of
    // every band: 322 still gives 60 while 323 gives 70, 573 gives 110, and 574 and everything
    // above it, even 5000, give the top level 120.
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
    // Arguments are the cubic's four coefficients from the highest power down, the top of the
    // range 1000, the target, the iteration count and the tolerance 5. The search starts at half
    // the range and moves down while the value lies above the target and up while below, halving
    // its step each time. It returns the truncated position once within tolerance, or the position
    // it has just moved to when the iterations run out; a zero or negative count returns 500
    // unevaluated.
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
    // A usable calibration gives the main tap by the search, and the stored emphasis is scaled by
    // the searched main tap over the stored one; a stored main tap of 0 counts as ratio 1, and a
    // stored -1 is divided by like any number. A NaN coefficient or bound gives the default main
    // tap 859 with the same ratios, so post is -100 × 859 / 500 = -171.8, truncated to -171. All
    // six settings at -1, or an unusable store, return the default record with the scaling level
    // of the amplitude's band.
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
    // Stored values are kept only from their floors up. Zero emphasis takes -82 and -59, an inner
    // level below 500 takes 1000, an outer level below 1000 takes 2000, and a scaling level below
    // 60 takes the band's level (80 for 400); 500, 1000 and 60 themselves stay. A stored
    // pre-emphasis of -1 is scaled like any value, -1 × 398 / 500 = -0.796, and truncates to 0.
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings, row.usable};
        EXPECT_EQ(Six(FFETapsFromCalibration(row.amplitude, tables)), row.expected) << row.name;
    }
}

TEST(AmplitudeConversions, AmplitudeOfATapsRecord) {
    const int32_t none[6] = {-1, -1, -1, -1, -1, -1};
    const int32_t unscaled[6] = {-50, 500, -100, 1200, 2200, 0};
    const int32_t noMainTap[6] = {-50, 0, -100, 1200, 2200, 90};
    // The tables that force a fallback: x³, which cannot be evaluated in int at |INT_MIN|, a table
    // with an infinite last coefficient, and one with a NaN slope.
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
    // A record's amplitude is the calibration cubic at |main tap|, times the record's scaling
    // level over the stored one, so -300 at 120 against a stored 90 gives 300 × 120 / 90 = 400.
    // With all settings at -1 nothing is scaled. A stored level of 0 is replaced by 80 in odd
    // modes and 70 in even ones, so 300 × 120 / 80 = 450 and 300 × 120 / 70 = 514.3, which
    // truncates to 514.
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
    // When the calibration gives nothing (no stored main tap, a NaN coefficient, an unusable store
    // or a result no int holds), a level table read at the record's level answers instead. It uses
    // the low column only when the mode equals the low mode. From these rows the low column gives
    // 427, 474 and 621 at levels 80, 90 and 120, and the other column gives 292 at 80 and 323 at
    // 90; level 65 gives 0. The no-stored-main-tap row also scales, 621 × 120 / 90 = 828, while
    // the unusable and overflowing rows return the value as read.
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings, row.usable};
        EXPECT_EQ(AmplitudeFromCalibration(Record(row.mainTap, 0, 0, 0, 0, row.scaling), tables, row.mode, row.lowMode),
                  row.expected)
            << row.name;
    }
}

TEST(AmplitudeConversions, InversePolynomial) {
    // Coefficients come highest power first, as in the bisection rows, and the answer is the
    // truncated x whose value meets the target: 7.3 gives 7 and 0.4 gives 0. Null coefficients, or
    // a target such as 2000 that this line never reaches in range, return -1.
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
        // Filling every channel and mode first gives all other entries contents of their own. The
        // checksum is stored last so that it covers the table and settings just rewritten; the
        // refusal rows below show that a mismatched checksum is refused.
        auto store = Store(model);
        store.FillAll();
        store.WriteTable(channel, mode, {kLinear[0], kLinear[1], kLinear[2], kLinear[3], kLinear[4], kLinear[5]});
        store.WriteSettings(channel, mode, {-50, 500, -100, 1200, 2200, 90});
        store.StoreChecksum();
    }
};

TEST_F(AmplitudeTest, LevelTableColumnFollowsTheModelsLowMode) {
    // Family-two models join the family-one list, so the column rule is checked across both
    // families, each model with its own low calibration mode.
    std::vector<FamilyOneModel> models = FamilyOneModels();
    models.insert(models.end(), zttest::FamilyTwoModels().begin(), zttest::FamilyTwoModels().end());
    for (const FamilyOneModel& model : models) {
        // No calibration is loaded into these objects, so each answer below is a level-table
        // value. At level 80 the low mode reads 427, while a mode two above it, a mode of the
        // other parity and mode 7 all read 292. Level 65 reads 0.
        auto object = model.make(nullptr);
        const int low = zttest::ModelOf(model.id).lowCalibrationMode;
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
    // InitializeCalibrations reads the stored tables into the object before any conversion, and
    // GetCalIsValid confirms that the stored checksum matched what was read.
    ASSERT_TRUE(object->InitializeCalibrations(true));
    ASSERT_TRUE(object->GetCalIsValid());
    // -300 at its own level 90 gives 300, and at 120 gives 300 × 120 / 90 = 400. The int extremes
    // at 120, and INT_MIN even at its own level, cannot be held as |main tap| or as the scaled
    // product. They return this model's level-table values for mode 2: 419 at 120 and 323 at 90.
    const struct {
        int mainTap, scaling, expected;
    } rows[] = {{-300, 90, 300}, {-300, 120, 400}, {kIntMax, 120, 419}, {-kIntMax, 120, 419}, {kIntMin, 90, 323}};
    for (const auto& row : rows) {
        EXPECT_EQ(object->CalculateAmplitude(Record(row.mainTap, 0, 0, 0, 0, row.scaling), 5, Mode(2)), row.expected)
            << row.mainTap << " at " << row.scaling;
    }
}

TEST_F(AmplitudeTest, TapsWriterSendsWhatTheTapsAndEyeModesUse) {
    struct Row {
        IBERT_TAPSMODE taps;
        IBERT_EYEMODE_POPLAR eye;
        std::vector<int> registers; // in request order
    };
    // Each row is the register order of one request. 3-tap mode sends 0x200, 0x201 and 0x202 for
    // pre-emphasis, post-emphasis and main tap, and 7-tap mode sends one seven-word block from
    // 0x20F. 0x203 and 0x204 carry the eye levels only in PAM4, and 0x207 carries the scaling
    // level in every case. This model writes no tap register in 11- or 21-tap mode.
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
    // Taps numbered -1 to -21 make each word of the 7-tap block name its tap; as 16-bit words, -1
    // to -7 read 0xFFFF down to 0xFFF9.
    for (int i = 0; i < 21; ++i) record.taps[i] = -(i + 1);
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.taps) + (row.eye == PAM4 ? " PAM4" : " NRZ");
        view.self->activeConfig.tapsMode = row.taps;
        view.self->activeConfig.eyeMode = row.eye;
        // The pending and active copies are given different values before each call, so the checks
        // can tell which copy an unwritten field ends up from. In NRZ the active levels take the
        // pending 777 and 1777, not the earlier active 4 and 5.
        view.self->pendingConfig.advancedAmplitude[2] = Record(1, 2, 3, 777, 1777, 70);
        view.self->activeConfig.advancedAmplitude[2] = Record(1, 2, 3, 4, 5, 70);
        Sim().ClearLog();
        // This three-argument overload writes the record without range checks, as the scaling
        // level 60 reaching the active copy shows.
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
            // -79 travels as its low 16 bits: 65536 - 79 = 65457, which is 0xFFB1.
            EXPECT_EQ(post->Value(), 0xFFB1) << name;
        }
        // The scaling level goes out unchecked (60), the levels follow the pending copy in NRZ.
        const AdvancedAmplitude& active = view.self->activeConfig.advancedAmplitude[2];
        EXPECT_EQ(active.scalingLevel, 60) << name;
        EXPECT_EQ(active.innerLevel, row.eye == PAM4 ? 1200 : 777) << name;
        EXPECT_EQ(active.outterLevel, row.eye == PAM4 ? 2200 : 1777) << name;
        // The main tap changes only when the three-tap fields are written, and 7-tap mode copies
        // exactly seven taps, so taps[6] becomes -7 and taps[7] stays 0.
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
    // taps[6] is the last tap that 7-tap mode checks. -1001 is one past the -1000 limit while
    // -1000 itself passes, and the three-tap fields at 5000 go unchecked in that mode.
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
        // A known calibration mode before each call shows the outcome: an accepted record resets
        // it to -1, and a refused one leaves the 2 in place.
        view.self->activeConfig.amplitudeRange[0].calibrationMode = 2;
        Sim().ClearLog();
        int amplitude = -5;
        // The four-argument overload checks the record against the active taps and eye modes
        // before anything is sent, and a refusal sets status 4. It computes an amplitude only in
        // 3-tap mode, so in every other mode the -5 placed in amplitude survives.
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
    // Main tap -300 at level 120 against the stored level 90 gives 300 × 120 / 90 = 400. That
    // value is returned, written to 0x400 and kept in the active copy, and the calibration mode
    // goes back to -1.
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
    // Each row starts from a fresh object and a freshly stored worked calibration, so only its own
    // preparation differs. From the expectations: status 8 is a taps mode other than 3 taps and
    // comes before any traffic, and 1 means the tables cannot be read. 6 covers a checksum
    // mismatch, a NaN minimum or a maximum not above the minimum. 4 is an amplitude outside the
    // stored 100..900, whose ends are accepted.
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
        // An accepted amplitude records calibration mode 1, the mode the worked calibration was
        // stored in. A refusal leaves -1 and keeps the pending amplitude at 0.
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
    // Amplitude 400 through the worked calibration gives main 398, post -79 and pre -39. The words
    // go out pre-emphasis first as 0xFFD9 (-39), then 0xFFB1 (-79) and 398, followed by the stored
    // levels and scaling level, with the approximate amplitude at 0x400 last.
    EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{0x200, 2, 0xFFD9},
                                                      {0x201, 2, 0xFFB1},
                                                      {0x202, 2, 398},
                                                      {0x203, 2, 1200},
                                                      {0x204, 2, 2200},
                                                      {0x207, 2, 90},
                                                      {0x400, 2, 400}}));
    // The tables were loaded before the log was cleared, so only two requests remain: the taps
    // with the levels, then the approximate amplitude.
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
    // The pending amplitude takes 500 before the write is tried, so the failure leaves 500 there
    // while the active copy keeps its 0.
    EXPECT_EQ(view.self->pendingConfig.amplitude[3], 500);
    EXPECT_EQ(view.self->activeConfig.amplitude[3], 0);
    for (const auto& write : Writes()) EXPECT_NE(write[0], 0x400);
}

TEST_F(AmplitudeTest, CalibrationModeFollowsTheActiveLineRate) {
    // For every family-one model the calibration mode follows the active line rate against the
    // model's threshold. Half a unit below gives the low mode, and the threshold itself already
    // gives the high mode.
    for (const FamilyOneModel& model : FamilyOneModels()) {
        const zttest::Model& traits = zttest::ModelOf(model.id);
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
            // The last channel is used, so each model's highest channel index must be accepted.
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
    // The approximate amplitude reaches both copies whatever the write returns, so a missing reply
    // gives false with 321 in each. A channel of -1 is refused with status 4.
    EXPECT_FALSE(object->SaveApproximateAmplitude(6, 321));
    EXPECT_EQ(view.self->activeConfig.amplitude[6], 321);
    EXPECT_EQ(view.self->pendingConfig.amplitude[6], 321);
    EXPECT_FALSE(object->SaveApproximateAmplitude(-1, 321));
    EXPECT_EQ(object->GetErrorStatus(), 4);
}

} // namespace family_one

// Family two.
namespace family_two {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::Mode;
using zttest::Record;
using zttest::Six;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusClockFailed;

// Each model's conversions between an amplitude and a taps record: the record without a usable
// calibration, the main-tap rule and search range, the emphasis, the amplitude curve and the
// scaling level.
constexpr CalibrationRule kSearchedTapRule{859, -82, -59, 1000, 2000, MainTapRule::SearchedTap, 1000, true,
                                           AmplitudeCurve::StoredCubic, {}, false, {}, false};
// The rules read as: default main, post and pre, default inner and outer levels, main-tap rule,
// search range, whether emphasis is produced, and the amplitude curve with two optional fixed
// cubics. MapleELN scales its stored factors by the searched position over 1000. SpruceFX searches
// only 0..168, produces no emphasis and ends its curve at the stored bounds. AlderXF returns a
// fixed record, using its first cubic for the amplitude and its second for the scaling level.
constexpr CalibrationRule kMapleELNRule{859, -82, -59, 1000, 2000, MainTapRule::StoredFactors, 1000, true,
                                        AmplitudeCurve::StoredCubic, {}, false, {}, false};
constexpr CalibrationRule kSpruceFXRule{859, 0, 0, 1000, 2000, MainTapRule::StoredFactors, 168, false,
                                        AmplitudeCurve::StoredCubicWithEnds, {}, false, {}, false};
// The second cubic at 400: 3.39e-8 × 64e6 - 5.97e-5 × 160000 + 0.160 × 400 - 1.77 ≈ 2.17 - 9.55 +
// 64.02 - 1.77 = 54.87, truncated to scaling level 54. The first cubic at 100 gives about -87.32 +
// 221.79 + 611.51 + 12.36 = 758.3, the 758 expected below.
constexpr CalibrationRule kAlderXFRule{
    859, 0, 0, 0, 0, MainTapRule::Fixed, 1000, false, AmplitudeCurve::FixedCubic,
    {-8.732363342663251e-05, 0.022179081742935203, 6.1150540266041595, 12.360784313717126},
    true,
    {3.3904954506963364e-08, -5.967915721737774e-05, 0.16004525964726513, -1.7713015434168284},
    true};

// Models without a rule of their own, such as HazelEL, BirchE and Cedar, share kSearchedTapRule,
// which the HazelEL and BirchE rows show follows the family-one ratio rule.
const CalibrationRule& RuleOf(ModelId id) {
    switch (id) {
    case ModelId::MapleELN: return kMapleELNRule;
    case ModelId::SpruceFX: return kSpruceFXRule;
    case ModelId::AlderXF: return kAlderXFRule;
    default: return kSearchedTapRule;
    }
}

// The tap registers of the taps modes: the three 3-tap fields, seven taps from 0x20F, and the
// taps from the eighth on from 0x255.
constexpr TapsLayout kThreeTaps{_3TAPS, true, {}};
// Each run gives its start register, first tap index and tap count. Ten taps are therefore taps
// 0..6 at 0x20F..0x215 and taps 7..9 at 0x255..0x257, and twenty-one taps put taps 7..20 at 0x255
// onward.
constexpr TapsLayout kSevenTaps{_7TAPS, false, {{0x20F, 0, 7}, {}}};
constexpr TapsLayout kTenTaps{_10TAPS, false, {{0x20F, 0, 7}, {0x255, 7, 3}}};
// Mode 5 has no named constant here, hence the cast; its six taps form one run from 0x20F.
constexpr TapsLayout kSixTaps{static_cast<IBERT_TAPSMODE>(5), false, {{0x20F, 0, 6}, {}}};
constexpr TapsLayout kElevenTaps{_11TAPS, false, {{0x20F, 0, 7}, {0x255, 7, 4}}};
constexpr TapsLayout kTwentyOneTaps{_21TAPS, false, {{0x20F, 0, 7}, {0x255, 7, 14}}};

// The layout a taps mode has on a model; null where the mode writes no tap. Every model has the
// three- and seven-tap modes; SpruceFX adds ten and six taps, AlderXF eleven and twenty-one.
const TapsLayout* ExpectedLayout(ModelId id, int tapsMode) {
    if (tapsMode == _3TAPS) return &kThreeTaps;
    if (tapsMode == _7TAPS) return &kSevenTaps;
    if (id == ModelId::SpruceFX && tapsMode == _10TAPS) return &kTenTaps;
    if (id == ModelId::SpruceFX && tapsMode == 5) return &kSixTaps;
    if (id == ModelId::AlderXF && tapsMode == _11TAPS) return &kElevenTaps;
    if (id == ModelId::AlderXF && tapsMode == _21TAPS) return &kTwentyOneTaps;
    // Any other combination, such as MapleELN's ten-tap mode or SpruceFX's eleven, has no layout,
    // and the writers send no tap for it.
    return nullptr;
}

// (register, words) of every block of a request.
using Blocks = std::vector<std::pair<int, int>>;

Blocks BlocksOf(const ztsim::RegisterRequest& request) {
    Blocks blocks;
    // Halving block.length gives the number of 16-bit words the block carries.
    for (const auto& block : request.blocks) blocks.push_back({block.registerNumber, block.length / 2});
    return blocks;
}

// A record whose every field and tap carries a value of its own.
AdvancedAmplitude NumberedRecord() {
    AdvancedAmplitude r;
    r.mainTap = 300;
    r.postEmphasis = -60;
    r.preEmphasis = -30;
    r.innerLevel = 1100;
    r.outterLevel = 2100;
    r.scalingLevel = 90;
    // taps[i] = 100 + i lets each register's word name its tap: 0x20F + k carries 100 + k, and
    // 0x255 + k carries 107 + k.
    for (int i = 0; i < 21; ++i) r.taps[i] = 100 + i;
    return r;
}

class TapsRegisters : public zttest::ModelTest {};

// The registers each model writes for each taps mode, under every framing the writers use.
TEST_F(TapsRegisters, ModelTimesTapsModeTimesFraming) {
    // As the rows bear out, the three framing fields choose word-by-word blocks instead of runs,
    // the three-tap fields as one run instead of three words, and whether the central taps are
    // written. The central taps are 0x211..0x213 together with the three-tap fields.
    const TapsFraming runs;
    const TapsFraming threeAsRun{false, true, true};
    const TapsFraming words{true, false, true};
    const TapsFraming wordsWithoutCentral{true, false, false};
    const TapsFraming runsWithoutCentral{false, false, false};
    struct Row {
        const char* name;
        ModelId model;
        int tapsMode;
        TapsFraming framing;
        Blocks blocks; // before the levels and the scaling level
    };
    const Row rows[] = {
        {"family one, three taps", ModelId::AlderB, 0, runs, {{0x200, 1}, {0x201, 1}, {0x202, 1}}},
        {"family one, seven taps", ModelId::MapleE, 1, runs, {{0x20F, 7}}},
        {"family one, eleven taps", ModelId::AlderEN, 2, runs, {}},
        {"three taps as one run", ModelId::Cedar, 0, threeAsRun, {{0x200, 3}}},
        {"seven taps word by word", ModelId::HazelEL, 1, words,
         {{0x20F, 1}, {0x210, 1}, {0x211, 1}, {0x212, 1}, {0x213, 1}, {0x214, 1}, {0x215, 1}}},
        {"seven taps without the central ones", ModelId::MapleELN, 1, wordsWithoutCentral,
         {{0x20F, 1}, {0x210, 1}, {0x214, 1}, {0x215, 1}}},
        {"three taps without the central ones", ModelId::MapleELN, 0, wordsWithoutCentral, {}},
        {"MapleELN has no ten-tap mode", ModelId::MapleELN, 4, words, {}},
        {"SpruceFX ten taps", ModelId::SpruceFX, 4, words,
         {{0x20F, 1}, {0x210, 1}, {0x211, 1}, {0x212, 1}, {0x213, 1}, {0x214, 1}, {0x215, 1},
          {0x255, 1}, {0x256, 1}, {0x257, 1}}},
        {"SpruceFX ten taps without the central ones", ModelId::SpruceFX, 4, wordsWithoutCentral,
         {{0x20F, 1}, {0x210, 1}, {0x214, 1}, {0x215, 1}, {0x255, 1}, {0x256, 1}, {0x257, 1}}},
        {"SpruceFX six taps as a run", ModelId::SpruceFX, 5, runs, {{0x20F, 6}}},
        {"SpruceFX has no eleven-tap mode", ModelId::SpruceFX, 2, runs, {}},
        {"AlderXF eleven taps", ModelId::AlderXF, 2, runs, {{0x20F, 7}, {0x255, 4}}},
        {"AlderXF twenty-one taps", ModelId::AlderXF, 3, runs, {{0x20F, 7}, {0x255, 14}}},
        {"runs split around the central taps", ModelId::AlderXF, 2, runsWithoutCentral,
         {{0x20F, 2}, {0x214, 2}, {0x255, 4}}},
        {"AlderXF has no ten-tap mode", ModelId::AlderXF, 4, runs, {}},
    };
    const AdvancedAmplitude record = NumberedRecord();
    for (const Row& row : rows) {
        for (IBERT_EYEMODE_POPLAR eye : {PAM4, NRZ}) {
            const std::string name = std::string(row.name) + (eye == PAM4 ? " PAM4" : " NRZ");
            const TapsLayout* layout = ExpectedLayout(row.model, row.tapsMode);
            Sim().ClearLog();
            ConfigBlock block(Connection());
            // QueueTapsRegisters only queues blocks into the ConfigBlock, and Send puts them all
            // in one request, which is why exactly one request is expected.
            ASSERT_TRUE(QueueTapsRegisters(block, 5, record, layout, eye, row.framing)) << name;
            ASSERT_TRUE(block.Send()) << name;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << name;
            Blocks expected = row.blocks;
            // The eye levels follow the taps only in PAM4, and the scaling level closes every
            // request, so even a null layout sends 0x207.
            if (eye == PAM4) {
                expected.push_back({0x203, 1});
                expected.push_back({0x204, 1});
            }
            expected.push_back({0x207, 1});
            EXPECT_EQ(BlocksOf(requests[0]), expected) << name;
            // Every tap register carries its own tap, whatever the framing.
            for (const auto& access : Accesses()) {
                EXPECT_EQ(access.channel, 5) << name;
                for (size_t k = 0; k < access.words.size(); ++k) {
                    const int reg = access.registerNumber + static_cast<int>(k);
                    // Only tap registers are compared here, since the three-tap fields and levels
                    // carry other values.
                    if (reg >= 0x20F && reg <= 0x215) {
                        EXPECT_EQ(access.words[k], 100 + reg - 0x20F) << name << " register " << reg;
                    } else if (reg >= 0x255) {
                        EXPECT_EQ(access.words[k], 107 + reg - 0x255) << name << " register " << reg;
                    }
                }
            }
        }
    }
}

// The fields a layout uses are the ones it copies, without the central ones when they are left out.
TEST(TapsLayouts, CopyTheFieldsTheyWrite) {
    const AdvancedAmplitude from = NumberedRecord();
    AdvancedAmplitude to;
    // With the central taps left out, SpruceFX's ten-tap layout copies taps 0, 1 and 5..9, leaves
    // taps 2..4 and tap 10 at zero, and leaves the main tap alone.
    CopyLayoutTaps(to, from, ExpectedLayout(ModelId::SpruceFX, _10TAPS), false);
    EXPECT_EQ(std::vector<int>(to.taps, to.taps + 11), (std::vector<int>{100, 101, 0, 0, 0, 105, 106, 107, 108, 109, 0}));
    EXPECT_EQ(to.mainTap, 0);
    CopyLayoutTaps(to, from, ExpectedLayout(ModelId::SpruceFX, _3TAPS), false);
    EXPECT_EQ(to.mainTap, 0);
    // Without the fourth argument the central ones are included, so the three-tap layout now
    // copies pre, post and main, which the false call above left at 0.
    CopyLayoutTaps(to, from, ExpectedLayout(ModelId::SpruceFX, _3TAPS));
    EXPECT_EQ((std::vector<int>{to.preEmphasis, to.postEmphasis, to.mainTap}), (std::vector<int>{-30, -60, 300}));
    AdvancedAmplitude all;
    CopyLayoutTaps(all, from, ExpectedLayout(ModelId::AlderXF, _21TAPS));
    EXPECT_EQ(std::vector<int>(all.taps, all.taps + 21), std::vector<int>(from.taps, from.taps + 21));
    // A mode without a layout (BirchE's twenty-one taps, whose writer sends no tap) copies none.
    AdvancedAmplitude none;
    CopyLayoutTaps(none, from, nullptr);
    EXPECT_EQ(none.taps[0], 0);
}

// ---- Conversions between an amplitude and a taps record, by model ---------------------------

TEST(FamilyTwoConversions, TapsForAnAmplitude) {
    const double tenTimes[6] = {0, 0, 10, 0, 100, 9000}; // amplitude = 10 x main tap
    const double nanTable[6] = {kNaN, 0, 10, 0, 100, 9000};
    const double linear[6] = {0, 0, 1, 0, 100, 900};
    struct Row {
        const char* name;
        ModelId model;
        const double* table;
        std::vector<int32_t> settings;
        bool usable;
        int amplitude;
        std::vector<int> expected; // main, post, pre, inner, outer, scaling
    };
    const std::vector<int32_t> maple{100, 800, 200, 400, 900, 50};
    const std::vector<int32_t> none(6, -1);
    // The stored inner 400, outer 900 and scaling 50 fall below their floors, so the MapleELN rows
    // take 1000, 2000 and the band level 120 of 7002. The NaN row keeps main tap 859 but scales
    // the factors by 859 / 1000, so 200 gives 171 and 100 gives 85. Stored -1 factors give 0
    // rather than the defaults.
    const Row rows[] = {
        // The search stops at x = 700: main tap 800 x 700 / 1000, the emphasis likewise.
        {"MapleELN, worked factors", ModelId::MapleELN, tenTimes, maple, true, 7002, {560, 140, 70, 1000, 2000, 120}},
        {"MapleELN, NaN: x = 859, the main tap too", ModelId::MapleELN, nanTable, maple, true, 7002,
         {859, 171, 85, 1000, 2000, 120}},
        {"MapleELN, absent factors give 0", ModelId::MapleELN, tenTimes, {-1, -1, -1, 1200, 2200, 90}, true, 7002,
         {0, 0, 0, 1200, 2200, 90}},
        {"MapleELN, nothing stored", ModelId::MapleELN, tenTimes, none, true, 400, {859, -82, -59, 1000, 2000, 80}},
        {"MapleELN, band edge 573", ModelId::MapleELN, tenTimes, none, true, 573, {859, -82, -59, 1000, 2000, 110}},
        {"MapleELN, band edge 574", ModelId::MapleELN, tenTimes, none, true, 574, {859, -82, -59, 1000, 2000, 120}},
        {"MapleELN, not usable", ModelId::MapleELN, tenTimes, maple, false, 322, {859, -82, -59, 1000, 2000, 60}},
        // Over 0..168 the search stops at x = 99: 800 x 99 / 168; never any emphasis.
        {"SpruceFX, factors over 168", ModelId::SpruceFX, tenTimes, {100, 800, 200, 1200, 2200, 90}, true, 1000,
         {471, 0, 0, 1200, 2200, 90}},
        {"SpruceFX, not usable", ModelId::SpruceFX, tenTimes, maple, false, 400, {859, 0, 0, 1000, 2000, 80}},
        {"HazelEL keeps the ratio rule", ModelId::HazelEL, linear, {-50, 500, -100, 1200, 2200, 90}, true, 400,
         {398, -79, -39, 1200, 2200, 90}},
        // The fixed record whatever the store holds, its scaling level trunc(Q(400)) = 54.
        {"AlderXF, calibrated", ModelId::AlderXF, linear, {-50, 500, -100, 1200, 2200, 90}, true, 400,
         {859, 0, 0, 0, 0, 54}},
        {"AlderXF, not usable", ModelId::AlderXF, linear, none, false, 400, {859, 0, 0, 0, 0, 54}},
        {"AlderXF, a scaling no int holds takes the band's", ModelId::AlderXF, linear, none, true, kIntMax,
         {859, 0, 0, 0, 0, 120}},
    };
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings.data(), row.usable};
        EXPECT_EQ(Six(FFETapsFromCalibration(row.amplitude, tables, RuleOf(row.model))), row.expected) << row.name;
    }
}

TEST(FamilyTwoConversions, AmplitudeOfATapsRecord) {
    const double linear[6] = {0, 0, 1, 0, 100, 900};
    const double nanTable[6] = {0, 0, kNaN, 0, 100, 900};
    struct Row {
        const char* name;
        ModelId model;
        const double* table;
        std::vector<int32_t> settings;
        bool usable;
        int mainTap, scaling, mode, expected;
    };
    const std::vector<int32_t> level90{-1, 500, -1, -1, -1, 90};
    // With a stored main tap of 0, the level table answers (427 at level 80 in mode 1) and is
    // scaled by the record's level over the stored one: 427 × 80 / 100 = 341.6, truncated to 341.
    // A stored level of -1 counts as 80. SpruceFX answers its stored minimum at main tap 0, its
    // stored maximum at |168| and the cubic between; MapleELN has no such ends. AlderXF's cubic at
    // 300 is about 1485.3, and times 90 / 100 that gives 1336.
    const Row rows[] = {
        {"not usable, level 80, mode 1", ModelId::MapleELN, linear, level90, false, 300, 80, 1, 427},
        {"not usable, level 80, mode 3", ModelId::SpruceFX, linear, level90, false, 300, 80, 3, 292},
        {"not usable, level 85", ModelId::AlderXF, linear, level90, false, 300, 85, 1, 0},
        {"no stored main tap, stored level 100", ModelId::MapleELN, linear, {5, 0, 5, 5, 5, 100}, true, 300, 80, 1, 341},
        {"no stored level: 80", ModelId::MapleELN, linear, {5, 0, 5, 5, 5, -1}, true, 300, 80, 1, 427},
        {"SpruceFX main tap 0: the stored minimum", ModelId::SpruceFX, linear, level90, true, 0, 90, 1, 100},
        {"SpruceFX main tap 168: the stored maximum", ModelId::SpruceFX, linear, level90, true, 168, 90, 1, 900},
        {"SpruceFX main tap -168: the stored maximum", ModelId::SpruceFX, linear, level90, true, -168, 90, 3, 900},
        {"SpruceFX between the ends: the cubic", ModelId::SpruceFX, linear, level90, true, -84, 90, 1, 84},
        {"MapleELN main tap 168: the cubic", ModelId::MapleELN, linear, level90, true, 168, 90, 1, 168},
        {"SpruceFX NaN: the level table", ModelId::SpruceFX, nanTable, level90, true, 0, 90, 1, 474},
        {"AlderXF: its polynomial at |main tap|", ModelId::AlderXF, nanTable, level90, true, -100, 90, 1, 758},
        {"AlderXF: scaled", ModelId::AlderXF, linear, {-1, 500, -1, -1, -1, 100}, true, 300, 90, 3, 1336},
        {"AlderXF: no stored main tap", ModelId::AlderXF, linear, {5, 0, 5, 5, 5, 80}, true, 300, 80, 1, 427},
    };
    for (const Row& row : rows) {
        const CalibrationTables tables{row.table, row.settings.data(), row.usable};
        EXPECT_EQ(AmplitudeFromCalibration(Record(row.mainTap, 0, 0, 0, 0, row.scaling), tables, row.mode, 1,
                                           RuleOf(row.model)),
                  row.expected)
            << row.name;
    }
}

TEST(FamilyTwoConversions, MainTapSearchCubicAndDegreeSix) {
    // The line y = x: 500, 750, 625, 562.5, 593.75, 609.375, 601.5625 is within 5 of 600.
    EXPECT_EQ(MapleELN::ReturnXFromY(0, 0, 1, 0, 1000, 600, 10, 5), 601);
    // A target beyond the range pins the search near its top, so it returns 999.
    EXPECT_EQ(MapleELN::ReturnXFromY(0, 0, 1, 0, 1000, 2000, 10, 5), 999);
    // AlderXF's search takes seven coefficients, sixth power first. A constant of 100 shifts the
    // curve, so 700 on y = x + 100 ends where 600 does on y = x.
    EXPECT_EQ(AlderXF::ReturnXFromY(0, 0, 0, 0, 0, 1, 0, 1000, 600, 10, 5), 601);
    EXPECT_EQ(AlderXF::ReturnXFromY(0, 0, 0, 0, 0, 1, 0, 1000, 2000, 10, 5), 999);
    EXPECT_EQ(AlderXF::ReturnXFromY(0, 0, 0, 0, 0, 1, 100, 1000, 700, 10, 5), 601);
    EXPECT_EQ(AlderXF::ReturnXFromY(1e-15, 0, 0, 0, 0, 0, 0, 1000, 600, 10, 5), 917); // the sixth power counts
    EXPECT_EQ(AlderXF::ReturnXFromY(0, 0, 0, 0, 0, 1, 0, 1000, 600, 0, 5), 500);
}

// ---- Against the simulated instrument ----------------------------------------------------------

class FamilyTwoAmplitude : public zttest::CalibrationStoreTest {
protected:
    // Each object starts with status kEarlier, so finding kEarlier after a call shows that the
    // family-two call left the status untouched.
    std::unique_ptr<IBert> Open(ModelId id) {
        auto object = Make(FamilyTwo(id));
        ModelView(*object, id).self->errorStatus = kEarlier;
        return object;
    }
    static int32_t Status(IBert& object, ModelId id) { return ModelView(object, id).self->errorStatus; }
    // Every channel and mode filled, channel `channel` of `mode` with amplitude = main tap over
    // 100..900, calibrated at main tap 500 with scaling level 90.
    void StoreLinearCalibration(ModelId id, int channel, int mode) {
        const FamilyOneModel& model = FamilyTwo(id);
        auto store = Store(model);
        store.FillAll();
        ztsim::SimCalibrationStore::Table table{0, 0, 1, 0, 100, 900};
        // The table is padded with zeros to the model's own entry count, so every model sees the
        // linear cubic and the bounds 100..900 in its first six entries.
        table.resize(static_cast<size_t>(TableEntries(id)), 0.0);
        store.WriteTable(channel, mode, table);
        store.WriteSettings(channel, mode, {-50, 500, -100, 1200, 2200, 90});
        store.StoreChecksum();
    }
};

// The taps writer of every model, by taps mode, eye mode and flag, read from the exchange.
TEST_F(FamilyTwoAmplitude, TapsWriterByModelTapsModeEyeModeAndFlag) {
    const Blocks threeWords{{0x200, 1}, {0x201, 1}, {0x202, 1}};
    const Blocks sevenWords{{0x20F, 1}, {0x210, 1}, {0x211, 1}, {0x212, 1}, {0x213, 1}, {0x214, 1}, {0x215, 1}};
    const Blocks sevenWithoutCentral{{0x20F, 1}, {0x210, 1}, {0x214, 1}, {0x215, 1}};
    struct Row {
        ModelId model;
        int tapsMode;
        bool flag;
        Blocks taps;
    };
    Blocks tenWords = sevenWords;
    tenWords.insert(tenWords.end(), {{0x255, 1}, {0x256, 1}, {0x257, 1}});
    Blocks tenWithoutCentral = sevenWithoutCentral;
    tenWithoutCentral.insert(tenWithoutCentral.end(), {{0x255, 1}, {0x256, 1}, {0x257, 1}});
    // Rows give the tap blocks that one request carries ahead of the levels and scaling level. On
    // HazelEL, MapleELN and SpruceFX the flag decides whether the central taps go out, and in
    // 3-tap mode HazelEL and MapleELN send no tap without it. A mode the model has no layout for
    // sends no tap.
    const Row rows[] = {
        {ModelId::BirchE, 0, false, threeWords},
        {ModelId::BirchE, 1, false, {{0x20F, 7}}},
        {ModelId::BirchE, 3, true, {}},
        {ModelId::Cedar, 1, true, {{0x20F, 7}}},
        {ModelId::Cedar, 2, true, {}},
        {ModelId::HazelEL, 0, true, threeWords},
        {ModelId::HazelEL, 0, false, {}},
        {ModelId::HazelEL, 1, true, sevenWords},
        {ModelId::HazelEL, 1, false, sevenWithoutCentral},
        {ModelId::MapleELN, 1, false, sevenWithoutCentral},
        {ModelId::MapleELN, 0, false, {}},
        {ModelId::MapleELN, 4, true, {}},
        {ModelId::SpruceFX, 4, true, tenWords},
        {ModelId::SpruceFX, 4, false, tenWithoutCentral},
        {ModelId::SpruceFX, 5, false, {{0x20F, 1}, {0x210, 1}, {0x214, 1}}},
        {ModelId::SpruceFX, 3, true, {}},
        {ModelId::AlderXF, 0, false, threeWords},
        {ModelId::AlderXF, 1, false, {{0x20F, 7}}},
        {ModelId::AlderXF, 2, false, {{0x20F, 7}, {0x255, 4}}},
        {ModelId::AlderXF, 3, false, {{0x20F, 7}, {0x255, 14}}},
        {ModelId::AlderXF, 4, true, {}},
    };
    const AdvancedAmplitude record = NumberedRecord();
    for (const Row& row : rows) {
        for (IBERT_EYEMODE_POPLAR eye : {PAM4, NRZ}) {
            const std::string name = std::string(FamilyTwo(row.model).name) + " mode " + std::to_string(row.tapsMode) +
                                     (row.flag ? " with" : " without") + " the flag" + (eye == PAM4 ? " PAM4" : " NRZ");
            SCOPED_TRACE(name);
            auto object = Open(row.model);
            auto& model = dynamic_cast<TableModel&>(*object);
            ModelView view(*object, row.model);
            // Both copies get the row's taps mode, so whichever copy the writer reads selects the
            // same layout.
            view.self->activeConfig.tapsMode = view.self->pendingConfig.tapsMode = static_cast<IBERT_TAPSMODE>(row.tapsMode);
            view.self->activeConfig.eyeMode = eye;
            AdvancedAmplitude earlier = Record(1, 2, 3, 4, 5, 6);
            for (int i = 0; i < 21; ++i) earlier.taps[i] = -1;
            // The pending copy holds a distinct earlier record with every tap at -1, so taps the
            // writer skips can be seen keeping it.
            view.self->pendingConfig.advancedAmplitude[3] = earlier;
            Sim().ClearLog();
            ASSERT_TRUE(model.SetAdvancedAmplitude(3, record, row.flag));
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u);
            Blocks expected = row.taps;
            if (eye == PAM4) expected.insert(expected.end(), {{0x203, 1}, {0x204, 1}});
            expected.push_back({0x207, 1});
            EXPECT_EQ(BlocksOf(requests[0]), expected);
            // Every tap of the mode becomes active; the ones left alone keep their pending value.
            const AdvancedAmplitude& pending = view.self->pendingConfig.advancedAmplitude[3];
            const AdvancedAmplitude& active = view.self->activeConfig.advancedAmplitude[3];
            for (const auto& block : requests[0].blocks) {
                if (block.registerNumber >= 0x20F && block.registerNumber <= 0x215) {
                    EXPECT_EQ(pending.taps[block.registerNumber - 0x20F], 100 + block.registerNumber - 0x20F);
                }
            }
            // HazelEL and MapleELN skip the central taps in 7-tap mode without the flag, so tap 3
            // carries -1 from pending into active while tap 5 takes 105.
            if (row.tapsMode == 1 && !row.flag && row.model != ModelId::BirchE && row.model != ModelId::AlderXF) {
                EXPECT_EQ(pending.taps[3], -1);
                EXPECT_EQ(active.taps[3], -1);
                EXPECT_EQ(active.taps[5], 105);
            }
            if (row.tapsMode == 0) {
                const bool written = !row.taps.empty();
                // A 3-tap row that writes the fields makes the main tap 300 in both copies, and
                // one that writes none leaves the earlier 1.
                EXPECT_EQ(active.mainTap, written ? 300 : 1);
                EXPECT_EQ(pending.mainTap, written ? 300 : 1);
            }
            const bool upperTaps = std::any_of(row.taps.begin(), row.taps.end(),
                                               [](const std::pair<int, int>& block) { return block.first >= 0x255; });
            // taps[7] becomes 107 only when a block from 0x255 was sent. The inner level is 1100
            // in PAM4 and otherwise the pending 4, and the scaling level 90 always goes out.
            EXPECT_EQ(active.taps[7], upperTaps ? 107 : 0);
            EXPECT_EQ(active.innerLevel, eye == PAM4 ? 1100 : 4);
            EXPECT_EQ(active.scalingLevel, 90);
            EXPECT_EQ(Status(*object, row.model), kEarlier);
        }
    }
}

TEST_F(FamilyTwoAmplitude, SpruceFXWriterFirstMakesThePendingTapsModeActive) {
    auto object = Open(ModelId::SpruceFX);
    auto& model = dynamic_cast<TableModel&>(*object);
    ModelView view(*object, ModelId::SpruceFX);
    view.self->activeConfig.tapsMode = _3TAPS;
    view.self->pendingConfig.tapsMode = _10TAPS;
    view.self->activeConfig.eyeMode = NRZ;
    Sim().ClearLog();
    ASSERT_TRUE(model.SetAdvancedAmplitude(0, NumberedRecord(), true));
    // SpruceFX copies the pending taps mode into the active configuration before writing, so the
    // ten-tap layout applies here. In the failing call below, the active mode is already 7-tap
    // when the write fails.
    EXPECT_EQ(view.self->activeConfig.tapsMode, _10TAPS);
    EXPECT_EQ(Requests()[0].blocks.size(), 11u); // ten taps and the scaling level
    // Even when the write then fails.
    view.self->pendingConfig.tapsMode = _7TAPS;
    NoReplyAt(ztsim::ChannelRegisterAddress(0x20F, 0), ztsim::BlockDirection::Write);
    EXPECT_FALSE(model.SetAdvancedAmplitude(0, NumberedRecord(), true));
    EXPECT_EQ(view.self->activeConfig.tapsMode, _7TAPS);
}

TEST_F(FamilyTwoAmplitude, CalibrationModeSwitchesAtTheModelsRate) {
    struct Row {
        ModelId model;
        double rate;
        int mode;
    };
    // Each model switches to calibration mode 3 at its own rate, the rate itself included: 30 for
    // MapleELN, 23 for BirchE and 60 for AlderXF. A hundredth below, each stays in mode 1.
    const Row rows[] = {
        {ModelId::MapleELN, 30.0, 3}, {ModelId::MapleELN, 29.99, 1}, {ModelId::BirchE, 23.0, 3},
        {ModelId::BirchE, 22.99, 1},  {ModelId::AlderXF, 60.0, 3},   {ModelId::AlderXF, 59.99, 1},
        {ModelId::AlderXF, 45.0, 1}, // above its rate threshold, below its own switch
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(FamilyTwo(row.model).name) + " at " + std::to_string(row.rate));
        auto object = Open(row.model);
        Store(FamilyTwo(row.model)).FillAll();
        ModelView view(*object, row.model);
        // The taps mode the amplitude setters calibrate in: AlderXF's twenty-one taps, three elsewhere.
        view.self->activeConfig.tapsMode = row.model == ModelId::AlderXF ? _21TAPS : _3TAPS;
        view.self->activeConfig.lineRate = row.rate;
        ASSERT_TRUE(object->SetAmplitude(1, 500, true));
        EXPECT_EQ(view.self->activeConfig.amplitudeRange[1].calibrationMode, row.mode);
        int amplitude = -5;
        ASSERT_TRUE(object->SetAdvancedAmplitude(1, Record(300, 0, 0, 1000, 2000, 80), amplitude, true));
        // The amplitude that SetAdvancedAmplitude returns matches CalculateAmplitude in the mode
        // the rate selects, after which the calibration mode is reset to -1.
        EXPECT_EQ(amplitude, object->CalculateAmplitude(Record(300, 0, 0, 1000, 2000, 80), 1, Mode(row.mode)));
        EXPECT_EQ(view.self->activeConfig.amplitudeRange[1].calibrationMode, -1);
    }
}

TEST_F(FamilyTwoAmplitude, AmplitudeRefusalsLeaveTheStatus) {
    struct Row {
        const char* name;
        ModelId model;
        int amplitude;
        bool accepted;
        bool traffic;
    };
    const Row rows[] = {
        {"7-tap mode", ModelId::MapleELN, 400, false, false},
        {"tables unreadable", ModelId::MapleELN, 400, false, true},
        {"checksum spoiled", ModelId::BirchE, 400, false, true},
        {"minimum NaN", ModelId::Cedar, 400, false, true},
        {"maximum not above minimum", ModelId::HazelEL, 400, false, true},
        {"below minimum", ModelId::SpruceFX, 99, false, true},
        {"above maximum", ModelId::MapleELN, 901, false, true},
        {"at minimum", ModelId::SpruceFX, 100, true, true},
        {"at maximum", ModelId::HazelEL, 900, true, true},
        {"AlderXF checks no range", ModelId::AlderXF, 5000, true, true},
        {"AlderXF outside its 21-tap mode", ModelId::AlderXF, 400, false, false},
    };
    // Family two refuses the same cases as family one but never changes the status, so every row
    // ends with kEarlier still set. Only the taps-mode refusals come before any traffic. AlderXF
    // accepts 5000 in its 21-tap mode and refuses its 7-tap mode.
    for (const Row& row : rows) {
        const std::string name = row.name;
        SCOPED_TRACE(name + " " + FamilyTwo(row.model).name);
        auto object = Open(row.model);
        ModelView view(*object, row.model);
        auto store = Store(FamilyTwo(row.model));
        StoreLinearCalibration(row.model, 1, 1);
        view.self->activeConfig.tapsMode = row.model == ModelId::AlderXF ? _21TAPS : _3TAPS;
        if (name == "7-tap mode" || name == "AlderXF outside its 21-tap mode") view.self->activeConfig.tapsMode = _7TAPS;
        if (name == "tables unreadable") NoReplyAt(ztsim::ChannelRegisterAddress(32, 0), ztsim::BlockDirection::Read);
        if (name == "checksum spoiled") store.SpoilChecksum();
        if (name == "minimum NaN" || name == "maximum not above minimum") {
            store.WriteTable(1, 1, {0, 0, 1, 0, name == "minimum NaN" ? kNaN : 500, 500});
            store.StoreChecksum();
        }
        Sim().ClearLog();
        EXPECT_EQ(object->SetAmplitude(1, row.amplitude, false), row.accepted);
        EXPECT_EQ(Status(*object, row.model), kEarlier);
        EXPECT_EQ(!Sim().Log().empty(), row.traffic);
        // A refusal leaves calibration mode -1 and both amplitude copies at 0; an acceptance
        // stores calibration mode 1 and the amplitude in both copies.
        EXPECT_EQ(view.self->activeConfig.amplitudeRange[1].calibrationMode, row.accepted ? 1 : -1);
        EXPECT_EQ(view.self->activeConfig.amplitude[1], row.accepted ? row.amplitude : 0);
        EXPECT_EQ(view.self->pendingConfig.amplitude[1], row.accepted ? row.amplitude : 0);
    }
}

TEST_F(FamilyTwoAmplitude, AmplitudeWritesTheComputedTapsByModel) {
    struct Row {
        const char* name;
        ModelId model;
        bool flag;
        std::vector<std::vector<int>> writes;
    };
    const Row rows[] = {
        // The search stops at 398: main tap 500 x 398 / 1000, emphasis -50 and -100 likewise.
        {"MapleELN: factors of the search's position", ModelId::MapleELN, true,
         {{0x200, 1, 0xFFED}, {0x201, 1, 0xFFD9}, {0x202, 1, 199}, {0x203, 1, 1200}, {0x204, 1, 2200},
          {0x207, 1, 90}, {0x400, 1, 400}}},
        {"MapleELN without the flag: levels and scaling only", ModelId::MapleELN, false,
         {{0x203, 1, 1200}, {0x204, 1, 2200}, {0x207, 1, 90}, {0x400, 1, 400}}},
        {"HazelEL without the flag: levels and scaling only", ModelId::HazelEL, false,
         {{0x203, 1, 1200}, {0x204, 1, 2200}, {0x207, 1, 90}, {0x400, 1, 400}}},
        {"BirchE: the ratio rule, flag or not", ModelId::BirchE, false,
         {{0x200, 1, 0xFFD9}, {0x201, 1, 0xFFB1}, {0x202, 1, 398}, {0x203, 1, 1200}, {0x204, 1, 2200},
          {0x207, 1, 90}, {0x400, 1, 400}}},
    };
    // MapleELN's factors at x = 398: -50 × 398 / 1000 = -19.9 and -100 × 398 / 1000 = -39.8
    // truncate to -19 (0xFFED) and -39 (0xFFD9), and main is 199. Without the flag MapleELN and
    // HazelEL send only the levels and scaling level. BirchE, even with the flag off, uses the
    // family-one ratio rule: pre 0xFFD9 (-39), post 0xFFB1 (-79) and main 398.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto object = Open(row.model);
        ModelView view(*object, row.model);
        view.self->activeConfig.eyeMode = PAM4;
        StoreLinearCalibration(row.model, 1, 1);
        ASSERT_TRUE(object->InitializeCalibrations(true));
        Sim().ClearLog();
        ASSERT_TRUE(object->SetAmplitude(1, 400, row.flag));
        EXPECT_EQ(Writes(), row.writes);
        // The calibration was loaded before the log was cleared, so two requests remain: the taps
        // block and the approximate amplitude.
        EXPECT_EQ(Requests().size(), 2u);
    }
}

// AlderXF's calibrated mode writes the pending taps; the record brings no main tap and no
// emphasis, the levels 0 and the scaling level of its polynomial.
TEST_F(FamilyTwoAmplitude, AlderXFAmplitudeWritesThePendingTapsAndItsScalingLevel) {
    auto object = Open(ModelId::AlderXF);
    ModelView view(*object, ModelId::AlderXF);
    view.self->activeConfig.tapsMode = _21TAPS;
    view.self->activeConfig.eyeMode = PAM4;
    AdvancedAmplitude pending = NumberedRecord();
    view.self->pendingConfig.advancedAmplitude[2] = pending;
    view.self->activeConfig.advancedAmplitude[2].mainTap = 77;
    StoreLinearCalibration(ModelId::AlderXF, 2, 1);
    // For AlderXF, CalculateFFETaps hands back the pending taps unchanged, and these are what
    // SetAmplitude then writes.
    const AdvancedAmplitude computed = dynamic_cast<TableModel&>(*object).CalculateFFETaps(400, 2, Mode(1));
    EXPECT_EQ(std::vector<int>(computed.taps, computed.taps + 21), std::vector<int>(pending.taps, pending.taps + 21));
    ASSERT_TRUE(object->InitializeCalibrations(true));
    Sim().ClearLog();
    ASSERT_TRUE(object->SetAmplitude(2, 400, false));
    const auto accesses = Accesses();
    // The six accesses are taps 0..6 from 0x20F and taps 7..20 from 0x255, ending with tap 20's
    // 120. They are followed by inner and outer levels of 0, scaling level 54 from the second
    // cubic at 400, and the amplitude at 0x400.
    ASSERT_EQ(accesses.size(), 6u);
    EXPECT_EQ(accesses[0].registerNumber, 0x20F);
    EXPECT_EQ(accesses[0].words, (std::vector<uint16_t>{100, 101, 102, 103, 104, 105, 106}));
    EXPECT_EQ(accesses[1].registerNumber, 0x255);
    EXPECT_EQ(accesses[1].words.size(), 14u);
    EXPECT_EQ(accesses[1].words.back(), 120);
    EXPECT_EQ(Writes()[2], (std::vector<int>{0x203, 2, 0}));
    EXPECT_EQ(Writes()[3], (std::vector<int>{0x204, 2, 0}));
    EXPECT_EQ(Writes()[4], (std::vector<int>{0x207, 2, 54}));
    EXPECT_EQ(Writes()[5], (std::vector<int>{0x400, 2, 400}));
    EXPECT_EQ(view.self->activeConfig.advancedAmplitude[2].mainTap, 77) << "the main tap is never written";
    EXPECT_EQ(view.self->activeConfig.advancedAmplitude[2].scalingLevel, 54);
}

TEST_F(FamilyTwoAmplitude, AdvancedAmplitudeChecksNothingAndComputesOnlyInTheCalibratedMode) {
    struct Row {
        ModelId model;
        IBERT_TAPSMODE tapsMode;
        bool computes;
    };
    // Each model appears in a mode where it computes an amplitude (MapleELN in 3 taps, AlderXF in
    // 21 taps), or in one where it does not.
    const Row rows[] = {{ModelId::MapleELN, _3TAPS, true},
                        {ModelId::Cedar, _7TAPS, false},
                        {ModelId::AlderXF, _21TAPS, true},
                        {ModelId::AlderXF, _3TAPS, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(FamilyTwo(row.model).name) + " mode " + std::to_string(row.tapsMode));
        auto object = Open(row.model);
        ModelView view(*object, row.model);
        StoreLinearCalibration(row.model, 0, 1);
        view.self->activeConfig.tapsMode = row.tapsMode;
        view.self->activeConfig.amplitudeRange[0].calibrationMode = 3;
        // Values far beyond the family-one limits are all accepted; the status stays kEarlier and
        // the calibration mode resets to -1.
        AdvancedAmplitude record = Record(5000, -5000, 5000, 1, 1, 90);
        record.taps[0] = 9999;
        int amplitude = -5;
        ASSERT_TRUE(object->SetAdvancedAmplitude(0, record, amplitude, true));
        EXPECT_EQ(view.self->activeConfig.amplitudeRange[0].calibrationMode, -1);
        EXPECT_EQ(Status(*object, row.model), kEarlier);
        if (!row.computes) {
            EXPECT_EQ(amplitude, -5);
            continue;
        }
        // Linear calibration at its own level: |5000|; AlderXF: its polynomial at 5000.
        const int expected = row.model == ModelId::AlderXF
                                 ? static_cast<int>(std::trunc(-8.732363342663251e-05 * 5000.0 * 5000.0 * 5000.0 +
                                                               0.022179081742935203 * 5000.0 * 5000.0 +
                                                               6.1150540266041595 * 5000.0 + 12.360784313717126))
                                 : 5000;
        EXPECT_EQ(amplitude, expected);
        EXPECT_EQ(view.self->activeConfig.amplitude[0], expected);
    }
}

TEST_F(FamilyTwoAmplitude, ApproximateAmplitudeReachesBothCopiesWhateverTheWrite) {
    auto object = Open(ModelId::HazelEL);
    auto& model = dynamic_cast<TableModel&>(*object);
    ModelView view(*object, ModelId::HazelEL);
    // Channel 12 is accepted and written as a single word to 0x400. On a failed write both copies
    // still take 321 and the status is untouched.
    ASSERT_TRUE(model.SaveApproximateAmplitude(12, 345));
    EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{0x400, 12, 345}}));
    NoReplyAt(ztsim::ChannelRegisterAddress(0x400, 6), ztsim::BlockDirection::Write);
    EXPECT_FALSE(model.SaveApproximateAmplitude(6, 321));
    EXPECT_EQ(view.self->pendingConfig.amplitude[6], 321);
    EXPECT_EQ(view.self->activeConfig.amplitude[6], 321);
    EXPECT_EQ(Status(*object, ModelId::HazelEL), kEarlier);
}

// ---- Transmitter optimisation ---------------------------------------------------------------------

std::vector<short> Taps(std::initializer_list<std::pair<int, short>> set, size_t count = 16) {
    std::vector<short> taps(count, 0);
    for (const auto& entry : set) taps[static_cast<size_t>(entry.first)] = entry.second;
    return taps;
}

TEST(TxOptimisationWindows, PerMilleAndCappedPlans) {
    // A plan is the entry count, window length, scaling kind and cap. The heaviest window, by sum
    // of absolute values, is copied to indexes 0 onward and scaled, and entries beyond the window
    // length keep their input values.
    const TapWindowPlan capped7{16, 7, TapWindowScale::Cap, 450.0};
    const TapWindowPlan capped21{30, 21, TapWindowScale::Cap, 450.0};
    struct Row {
        const char* name;
        TapWindowPlan plan;
        std::vector<short> taps;
        std::vector<short> result; // all entries
    };
    // Per mille scales the window to a sum of 1000: 300, -300 becomes 500, -500, and 10, -20, 30
    // (sum 60) becomes 166.7, -333.3, 500, rounded to 167, -333, 500. A capped plan copies a sum
    // up to 450 and scales a larger one to 450, so 600 becomes 225, -225. Ties go to the lowest
    // start, which keeps taps at their indexes when a window from 0 holds them.
    const Row rows[] = {
        // Windows 3 to 9 all sum to 100: the lowest wins.
        {"one tap at 9, per mille", kPerMilleWindow, Taps({{9, 100}}), Taps({{6, 1000}, {9, 100}})},
        {"one tap at 9, capped: a small sum is copied", capped7, Taps({{9, 100}}), Taps({{6, 100}, {9, 100}})},
        {"a pair, per mille", kPerMilleWindow, Taps({{0, 300}, {1, -300}}), Taps({{0, 500}, {1, -500}})},
        {"a pair, capped", capped7, Taps({{0, 300}, {1, -300}}), Taps({{0, 225}, {1, -225}})},
        {"every window 40", kPerMilleWindow, Taps({{5, 40}, {12, 40}}), Taps({{5, 1000}, {12, 40}})},
        {"three equal windows", kPerMilleWindow, Taps({{2, 10}, {3, -20}, {4, 30}}),
         Taps({{2, 167}, {3, -333}, {4, 500}})},
        {"all zero, per mille", kPerMilleWindow, Taps({}), Taps({})},
        {"all zero, capped", capped21, Taps({}, 30), Taps({}, 30)},
        {"sum exactly 450 is copied", capped7, Taps({{0, 450}}), Taps({{0, 450}})},
        {"sum 451 is scaled", capped7, Taps({{0, 451}}), Taps({{0, 450}})},
        {"-32768 weighs 32768", kPerMilleWindow, Taps({{0, -32768}, {7, 32767}}), Taps({{0, -1000}, {7, 32767}})},
        // Thirty entries: the window of 21 starting at 9 is the heaviest and lands at 0.
        {"twenty-one of thirty", capped21, Taps({{29, 900}, {9, -900}}, 30),
         Taps({{0, -225}, {20, 225}, {29, 900}}, 30)},
    };
    // -32768 counts as 32768 and outweighs 32767 in a window of its own; index 7 lies past the
    // seven entries written back, so it keeps 32767. In the thirty-entry row the window of 21 sums
    // to 1800, which is capped to -225 and 225, and index 29 lies past the 21 entries written
    // back.
    for (const Row& row : rows) {
        std::vector<short> taps = row.taps;
        OptimiseTapWindow(taps.data(), row.plan);
        EXPECT_EQ(taps, row.result) << row.name;
    }
}

// Each model's plan over a host's array of sixteen, which it never reads or writes beyond.
TEST(TxOptimisationWindows, EachModelsPlanStaysWithinTheHostsSixteen) {
    struct Row {
        ModelId model;
        std::vector<short> taps;
        std::vector<short> result;
    };
    // BirchE matches the capped seven-tap rows, while HazelEL, Cedar, MapleELN and SpruceFX match
    // the per-mille ones. AlderXF's window covers all sixteen entries: 1000, -500, 300 (sum 1800)
    // become 250, -125, 75, and 200, -200 (sum 400) are copied.
    const Row rows[] = {
        {ModelId::BirchE, Taps({{0, 300}, {1, -300}}), Taps({{0, 225}, {1, -225}})},
        {ModelId::BirchE, Taps({{9, 100}}), Taps({{6, 100}, {9, 100}})},
        {ModelId::HazelEL, Taps({{0, 300}, {1, -300}}), Taps({{0, 500}, {1, -500}})},
        {ModelId::Cedar, Taps({{9, 100}}), Taps({{6, 1000}, {9, 100}})},
        {ModelId::MapleELN, Taps({{2, 10}, {3, -20}, {4, 30}}), Taps({{2, 167}, {3, -333}, {4, 500}})},
        {ModelId::SpruceFX, Taps({{5, 40}, {12, 40}}), Taps({{5, 1000}, {12, 40}})},
        // The window of 21 from 0 holds all sixteen: scaled to 450 as a whole, written back to 16.
        {ModelId::AlderXF, Taps({{0, 1000}, {1, -500}, {15, 300}}), Taps({{0, 250}, {1, -125}, {15, 75}})},
        {ModelId::AlderXF, Taps({{3, 200}, {15, -200}}), Taps({{3, 200}, {15, -200}})},
        {ModelId::AlderXF, Taps({}), Taps({})},
    };
    for (const Row& row : rows) {
        const FamilyOneModel& model = FamilyTwo(row.model);
        auto object = model.make(nullptr);
        ModelView(*object, row.model).self->errorStatus = kEarlier;
        // Guard words either side of the sixteen entries must keep 0x5A5A, showing that nothing is
        // written outside the host's array.
        std::vector<short> guarded{0x5A5A};
        guarded.insert(guarded.end(), row.taps.begin(), row.taps.end());
        guarded.push_back(0x5A5A);
        // SetTXOptimization returns false for every model here, and the status stays kEarlier.
        EXPECT_FALSE(object->SetTXOptimization(guarded.data() + 1)) << model.name;
        EXPECT_EQ(std::vector<short>(guarded.begin() + 1, guarded.end() - 1), row.result) << model.name;
        EXPECT_EQ(guarded.front(), 0x5A5A) << model.name;
        EXPECT_EQ(guarded.back(), 0x5A5A) << model.name;
        EXPECT_EQ(ModelView(*object, row.model).self->errorStatus, kEarlier) << model.name;
    }
}

// ---- Through the exported functions ---------------------------------------------------------------

class FamilyTwoAmplitudeExports : public zttest::InstanceTest {
protected:
    // Restarts the simulated instrument with the given board id, ready without any preliminary
    // reads.
    void Board(uint16_t id) {
        ztsim::Profile profile;
        profile.boardId = id;
        profile.readyAfterReads = 0;
        Restart(profile);
    }
};

TEST_F(FamilyTwoAmplitudeExports, AlderXFOptimisationThroughTheExportStaysWithinTheHostsArray) {
    Board(8105);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The entries match the AlderXF row above, with a guard on each side; the export returns
    // success and writes back 250, -125 and 75.
    short guarded[18] = {0x5A5A, 1000, -500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0x5A5A};
    EXPECT_EQ(ztbertmgr_SetTXOptimization(instance_, guarded + 1), BERTMGR_SUCCESS);
    const short expected[18] = {0x5A5A, 250, -125, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 75, 0x5A5A};
    EXPECT_TRUE(std::equal(guarded, guarded + 18, expected));
}

TEST_F(FamilyTwoAmplitudeExports, InitialisationLoadsTheStoreAndTheLoadsReachTheSideTables) {
    Board(8121);
    ztsim::SimCalibrationStore store(Sim(), 8, 1, 3);
    store.FillAll();
    // Channel 1's noise values and ten frequencies are stored before Open, so initialisation finds
    // them in the store.
    store.WriteNoiseValues(1, 3.5, 7.25);
    store.WriteFrequencies(1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    InstanceParams params{};
    ASSERT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    EXPECT_TRUE(ModelView(*Record().device, ModelId::MapleELN).self->calibrationLoaded);
    EXPECT_EQ(ztbertmgr_get_calIsValid(instance_), BERTMGR_SUCCESS);

    double noise[2] = {};
    int count = 0;
    // Each load reports its count through the pointer: two noise values, ten frequencies and 120
    // SJ values for channel 1.
    ASSERT_EQ(ztbertmgr_LoadNoiseCalibrationValues(instance_, 1, noise, &count, false), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(noise[1], 7.25);
    ushort frequencies[10] = {};
    ASSERT_EQ(ztbertmgr_LoadFrequenciesofCalibration(instance_, 1, frequencies, &count, false), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(frequencies[9], 100);
    double sj[120] = {};
    ASSERT_EQ(ztbertmgr_LoadSJCalibrationValues(instance_, 1, sj, &count, true, true), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 120);
}

} // namespace family_two

// Family three: limits, the taps writer, the calibrated ends and the optimisation.
namespace family_three {

using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

using namespace zttest::family_three_channels;

// ---- Limits and refusals -----------------------------------------------------------------------------

TEST_F(FamilyThreeChannels, AdvancedAmplitudeLimits) {
    // Both models refuse post-emphasis 1001 and inner level 400 in PAM4 with kStatusOutOfRange. In
    // NRZ the same inner level passes, because the levels are neither tested nor written.
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Ready(id);
        AdvancedAmplitude a;
        a.mainTap = 1000;
        a.innerLevel = 1000;
        a.outterLevel = 2000;
        a.scalingLevel = 80;
        int amplitude = -5;
        a.postEmphasis = 1001;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        EXPECT_EQ(s.View().self->errorStatus, kStatusOutOfRange);
        a.postEmphasis = 0;
        a.innerLevel = 400;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        // In NRZ the levels are neither tested nor written.
        s.View().self->activeConfig.eyeMode = NRZ;
        EXPECT_TRUE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x203, 0)), 0);
        EXPECT_EQ(s.View().self->activeConfig.amplitudeRange[0].calibrationMode, -1);
        a.scalingLevel = 75;
        EXPECT_FALSE(s->SetAdvancedAmplitude(0, a, amplitude, true));
        // The single 0x207 write counted comes from the accepted NRZ call; the refused scaling
        // level 75 adds none.
        EXPECT_EQ(Sim().CountWrites(ChannelAddress(0x207, 0)), 1);
    }
}

// ---- Taps, amplitude and optimisation ----------------------------------------------------------------

TEST_F(FamilyThreeChannels, TapsWriterByModelAndApply) {
    struct Case {
        ModelId model;
        IBERT_TAPSMODE taps;
        bool apply;
        std::vector<int> registers; // written to channel 0, in order
    };
    // Maple without apply sends only the levels and scaling level in 3-tap mode, and in 7-tap mode
    // it skips the central 0x211..0x213. Alder with apply off still sends the three fields in
    // 3-tap mode, and one seven-word block in 7-tap mode.
    const Case cases[] = {
        {kMaple, _3TAPS, true, {0x200, 0x201, 0x202, 0x203, 0x204, 0x207}},
        {kMaple, _3TAPS, false, {0x203, 0x204, 0x207}},
        {kMaple, _7TAPS, true, {0x20F, 0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x203, 0x204, 0x207}},
        {kMaple, _7TAPS, false, {0x20F, 0x210, 0x214, 0x215, 0x203, 0x204, 0x207}},
        {kAlder, _3TAPS, false, {0x200, 0x201, 0x202, 0x203, 0x204, 0x207}},
        {kAlder, _7TAPS, false, {0x20F, 0x203, 0x204, 0x207}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << zttest::ModelOf(c.model).name << " taps " << c.taps << " apply " << c.apply);
        Subject s = Ready(c.model);
        s.View().self->activeConfig.tapsMode = c.taps;
        AdvancedAmplitude a;
        a.preEmphasis = -10;
        a.mainTap = 900;
        a.innerLevel = 1000;
        a.outterLevel = 2000;
        a.scalingLevel = 90;
        for (int i = 0; i < 7; ++i) a.taps[i] = 10 * i;
        ASSERT_TRUE(static_cast<TableModel&>(*s.object).SetAdvancedAmplitude(0, a, c.apply));
        std::vector<int> registers;
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty());
        for (const auto& block : writes[0].blocks) registers.push_back(block.registerNumber);
        EXPECT_EQ(registers, c.registers);
        const AdvancedAmplitude& active = s.View().self->activeConfig.advancedAmplitude[0];
        EXPECT_EQ(active.scalingLevel, 90);
        if (c.taps == _7TAPS) {
            EXPECT_EQ(active.taps[5], 50);
        } else {
            // The main tap 900 becomes active only where the three fields were written: Maple with
            // apply, and Alder in the row shown.
            EXPECT_EQ(active.mainTap == 900, c.apply || c.model == kAlder);
        }
    }
}

TEST_F(FamilyThreeChannels, AmplitudeAtTheCalibratedEnds) {
    for (ModelId id : {kMaple, kAlder}) {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Ready(id);
        ModelView m = s.View();
        // The calibration is marked loaded and valid directly. Entries 4 and 5 of channel 0, mode
        // 1 are the minimum and maximum the amplitude is held to, ends included.
        m.self->calibrationLoaded = true;
        m.self->calibrationValid = true;
        m.self->activeConfig.lineRate = 26.5625;  // below the threshold: mode 1
        m.self->calibrationCoefficients[0][1][4] = 200.0;
        m.self->calibrationCoefficients[0][1][5] = 450.0;
        for (const int v : {200, 450}) {
            EXPECT_TRUE(s->SetAmplitude(0, v, true)) << v;
            EXPECT_EQ(m.self->activeConfig.amplitudeRange[0].calibrationMode, 1);
            EXPECT_EQ(m.self->activeConfig.amplitude[0], v);
        }
        for (const int v : {199, 451}) {
            EXPECT_FALSE(s->SetAmplitude(0, v, true)) << v;
            EXPECT_EQ(m.self->errorStatus, kStatusOutOfRange);
        }
        // A NaN maximum makes the calibration unusable, giving kStatusInvalidCalibration rather
        // than out of range.
        m.self->calibrationCoefficients[0][1][5] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(s->SetAmplitude(0, 300, true));
        EXPECT_EQ(m.self->errorStatus, kStatusInvalidCalibration);
    }
}

TEST_F(FamilyThreeChannels, TransmitterOptimisation) {
    struct Case {
        ModelId model;
        std::vector<short> in;
        std::vector<short> out; // the first seven
    };
    // Maple scales the heaviest seven-tap window to a sum of 1000, here already 1000. Alder caps
    // it at 450, so 500, -250, 250 become 225, -112.5 and 112.5, rounded to -113 and 113.
    const Case cases[] = {
        // Windows 0, 1 and 2 all sum to 1000: the lowest start wins.
        {kMaple, {0, 0, 500, -250, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 500, -250, 250, 0, 0}},
        {kMaple, std::vector<short>(16, 0), std::vector<short>(7, 0)},
        {kAlder, {0, 0, 500, -250, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 225, -113, 113, 0, 0}},
        // A window summing to 450 or less is copied as it is.
        {kAlder, {0, 0, 0, 0, 0, 100, -50, 20, 0, 0, 0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 100, -50, 20}},
        {kAlder, std::vector<short>(16, 0), std::vector<short>(7, 0)},
    };
    // In the second Alder row the lowest heaviest window starts at 1 and sums to 170, under 450.
    // It is copied unscaled, putting 100, -50, 20 at indexes 4..6, and index 15's 9 stays out of
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(zttest::ModelOf(c.model).name);
        Subject s = Ready(c.model);
        std::vector<short> taps = c.in;
        EXPECT_FALSE(s->SetTXOptimization(taps.data()));
        // Only the first seven entries are rewritten; entries 7 onward must equal the input, and
        // no request reaches the instrument.
        EXPECT_EQ(std::vector<short>(taps.begin(), taps.begin() + 7), c.out);
        EXPECT_EQ(std::vector<short>(taps.begin() + 7, taps.end()), std::vector<short>(c.in.begin() + 7, c.in.end()));
        EXPECT_EQ(s.View().self->errorStatus, kEarlier);
        EXPECT_TRUE(Requests().empty());
    }
}

} // namespace family_three

// Every model: the single-value setters of the taps, eye levels and scaling level. Families one
// and three hold each value to its limits (taps -1000 to 1000, inner level 500 to 1500, outer
// level 1500 to 2500, scaling levels 70 to 120 in steps of 10); family two tests none and leaves
// the status alone.
namespace every_model {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;
using zttest::Family;
using zttest::Model;

constexpr int32_t kEarlier = kStatusClockFailed;

class SingleValueSetters : public zttest::CalibrationStoreTest, public ::testing::WithParamInterface<const Model*> {
protected:
    // The status an accepted or failed write leaves.
    static int32_t StatusAfterAWrite(const Model& model) {
        // Families one and three leave kStatusFailed after any attempted write, whether it
        // succeeded or not, while family two keeps the earlier status.
        return model.family == Family::Two ? kEarlier : kStatusFailed;
    }
};

TEST_P(SingleValueSetters, LimitsTheWordAndBothCopies) {
    using Setter = bool (IBert::*)(int, int, bool);
    enum Limit { Taps, Inner, Outer, Scaling };
    struct Row {
        const char* name;
        Setter setter;
        int registerNumber;
        int32_t AdvancedAmplitude::*field;
        Limit limit;
        int value;
    };
    const Row rows[] = {
        {"main 1000", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, 1000},
        {"main -1000", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, -1000},
        {"main -82", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, -82},
        {"main -1", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, -1},
        {"main 1001", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, 1001},
        {"main -1001", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, -1001},
        {"main 5000", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, 5000},
        {"main above 16 bits", &IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, Taps, 70000},
        {"post -1000", &IBert::SetPostEmphasis, 0x201, &AdvancedAmplitude::postEmphasis, Taps, -1000},
        {"post 1001", &IBert::SetPostEmphasis, 0x201, &AdvancedAmplitude::postEmphasis, Taps, 1001},
        {"post -1001", &IBert::SetPostEmphasis, 0x201, &AdvancedAmplitude::postEmphasis, Taps, -1001},
        {"pre 1000", &IBert::SetPreEmphasis, 0x200, &AdvancedAmplitude::preEmphasis, Taps, 1000},
        {"pre 1001", &IBert::SetPreEmphasis, 0x200, &AdvancedAmplitude::preEmphasis, Taps, 1001},
        {"pre -1001", &IBert::SetPreEmphasis, 0x200, &AdvancedAmplitude::preEmphasis, Taps, -1001},
        {"inner 500", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, Inner, 500},
        {"inner 1500", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, Inner, 1500},
        {"inner 499", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, Inner, 499},
        {"inner 1501", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, Inner, 1501},
        {"inner 10", &IBert::SetInnerEyeLevel, 0x203, &AdvancedAmplitude::innerLevel, Inner, 10},
        {"outer 1500", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, Outer, 1500},
        {"outer 2500", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, Outer, 2500},
        {"outer 1499", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, Outer, 1499},
        {"outer 2501", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, Outer, 2501},
        {"outer 9000", &IBert::SetOutterEyeLevel, 0x204, &AdvancedAmplitude::outterLevel, Outer, 9000},
        {"scaling 70", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 70},
        {"scaling 80", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 80},
        {"scaling 90", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 90},
        {"scaling 100", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 100},
        {"scaling 110", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 110},
        {"scaling 120", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 120},
        {"scaling 60", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 60},
        {"scaling 75", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 75},
        {"scaling 130", &IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, Scaling, 130},
    };
    const auto withinLimits = [](Limit limit, int v) {
        switch (limit) {
        case Taps: return v >= -1000 && v <= 1000;
        case Inner: return v >= 500 && v <= 1500;
        case Outer: return v >= 1500 && v <= 2500;
        case Scaling: return v >= 70 && v <= 120 && v % 10 == 0;
        }
        return false;
    };
    const Model& model = *GetParam();
    zttest::ModelHandle h = OpenOnBoard(model);
    // Neither taps mode nor eye mode holds the single setters back.
    h.active->tapsMode = _7TAPS;
    h.active->eyeMode = NRZ;
    const int channel = 3;
    for (const Row& row : rows) {
        for (bool apply : {false, true}) {
            SCOPED_TRACE(::testing::Message() << row.name << (apply ? " applied" : ""));
            // Family two accepts every value, 5000 and 70000 included. The other families accept
            // only values within the limit of the row's field.
            const bool accepted = model.family == Family::Two || withinLimits(row.limit, row.value);
            // Both copies are preset to 7, so a refusal shows as 7 surviving in both and an
            // acceptance as the new value in both.
            h.pending->advancedAmplitude[channel].*row.field = 7;
            h.active->advancedAmplitude[channel].*row.field = 7;
            *h.errorStatus = kEarlier;
            Sim().ClearLog();
            EXPECT_EQ(((*h).*row.setter)(channel, row.value, apply), accepted);
            const int32_t kept = accepted ? row.value : 7;
            EXPECT_EQ(h.pending->advancedAmplitude[channel].*row.field, kept);
            EXPECT_EQ(h.active->advancedAmplitude[channel].*row.field, kept);
            if (!accepted) {
                EXPECT_EQ(*h.errorStatus, kStatusOutOfRange);
                EXPECT_TRUE(Sim().Log().empty());
                continue;
            }
            EXPECT_EQ(*h.errorStatus, StatusAfterAWrite(model));
            // One word, the low 16 bits (-82 travels as 0xFFAE); no strobe, no re-application.
            EXPECT_EQ(Writes(), (std::vector<std::vector<int>>{{row.registerNumber, channel, row.value & 0xFFFF}}));
            EXPECT_EQ(Requests().size(), 1u);
        }
    }
    *h.errorStatus = kEarlier;
    // Channel 16 is refused with kStatusOutOfRange on every model, family two included.
    EXPECT_FALSE(h->SetMainTap(16, 0, false));
    EXPECT_EQ(*h.errorStatus, kStatusOutOfRange);
}

TEST_P(SingleValueSetters, AFailedWriteKeepsThePendingValueOnly) {
    using Setter = bool (IBert::*)(int, int, bool);
    const struct {
        Setter setter;
        int registerNumber;
        int32_t AdvancedAmplitude::*field;
        int value;
        bool apply;
    } rows[] = {{&IBert::SetMainTap, 0x202, &AdvancedAmplitude::mainTap, 300, false},
                {&IBert::SetScalingLevel, 0x207, &AdvancedAmplitude::scalingLevel, 90, true}};
    const Model& model = *GetParam();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registerNumber);
        zttest::ModelHandle h = OpenOnBoard(model);
        *h.errorStatus = kEarlier;
        // With no reply to the write, the pending copy already holds the value while the active
        // copy keeps its initial 0, with apply set or not.
        NoReplyAt(ztsim::ChannelRegisterAddress(row.registerNumber, 1), ztsim::BlockDirection::Write);
        EXPECT_FALSE(((*h).*row.setter)(1, row.value, row.apply));
        EXPECT_EQ(*h.errorStatus, StatusAfterAWrite(model));
        EXPECT_EQ(h.pending->advancedAmplitude[1].*row.field, row.value);
        EXPECT_EQ(h.active->advancedAmplitude[1].*row.field, 0);
    }
}

// Collects the address of each model description, giving one instance of the parameterised suite
// per model.
std::vector<const Model*> EveryModel() {
    std::vector<const Model*> rows;
    for (const Model& model : zttest::Models()) rows.push_back(&model);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SingleValueSetters, ::testing::ValuesIn(EveryModel()),
                         zttest::RowName<const Model*>);

} // namespace every_model

} // namespace

// ---- Family three's taps for an amplitude, on the noise and jitter fixture ---------------------------

namespace family_three_taps {

using namespace zttest::familythree;
using zttest::Subject;

TEST_F(FamilyThreeNoiseJitter, TapsScaleTheSideTapsWithTheMainTapFound) {
    struct Row {
        int q1;
        int pre, post;
    };
    // The search over y = 100 x for 70050 ends at x = 700.68...: main tap 700.
    const Row rows[] = {{800, 87, 175}, {0, 100, 200}};
    // Pre and post scale by the found main tap over the stored main tap q1: 100 × 700 / 800 = 87.5
    // and 200 × 700 / 800 = 175 truncate to 87 and 175, while a q1 of 0 leaves them at 100 and
    // 200. The stored inner 400, outer 900 and scaling 50 take 1000, 2000 and the band level 120.
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " q1 " + std::to_string(row.q1));
            Subject s = Start(id);
            ModelView v = View(s, id);
            v.self->calibrationLoaded = v.self->calibrationValid = true;
            // The curve is y = 100x, with bounds 0 and 100000 in entries 4 and 5, written into
            // channel 1, mode 3 of the coefficient cache.
            const double table[] = {0, 0, 100, 0, 0, 100000};
            std::memcpy(v.self->calibrationCoefficients[1][3], table, sizeof table);
            const int32_t settings[] = {100, row.q1, 200, 400, 900, 50};
            std::memcpy(v.self->optimalSettings[1][3], settings, sizeof settings);
            // CalculateFFETaps only builds the record: nothing is sent, the status stays kEarlier
            // and no tap beyond the three fields is set.
            const AdvancedAmplitude r = Model(s).CalculateFFETaps(70050, 1, static_cast<IBERT_CALIBRATION_MODES>(3));
            EXPECT_EQ(r.mainTap, 700);
            EXPECT_EQ(r.preEmphasis, row.pre);
            EXPECT_EQ(r.postEmphasis, row.post);
            EXPECT_EQ(r.innerLevel, 1000);
            EXPECT_EQ(r.outterLevel, 2000);
            EXPECT_EQ(r.scalingLevel, 120);
            for (int tap : r.taps) EXPECT_EQ(tap, 0);
            EXPECT_EQ(*s.errorStatus, kEarlier);
        }
    }
}

} // namespace family_three_taps
