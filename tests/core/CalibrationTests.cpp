// Amplitude from the calibration caches, amplitude ranges and the calibration date record.
#include "tests/support/ProbeBert.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude; // the public header has a record of the same name
using zttest::ProbeBert;

// Sets only the main tap and the scaling level, the two fields the amplitude cases below vary.
AdvancedAmplitude Taps(int mainTap, int scaling) {
    AdvancedAmplitude taps;
    taps.mainTap = mainTap;
    taps.scalingLevel = scaling;
    return taps;
}

// The cast lets cases pass integers outside the named modes, such as 7, 4 or -3, straight to the
// instrument.
IBERT_CALIBRATION_MODES Mode(int m) {
    return static_cast<IBERT_CALIBRATION_MODES>(m);
}

// Without calibration the amplitude comes from a table keyed by scaling level and mode: level 100
// gives 523 in mode 1 and 354 in mode 3, while a level absent from the table, such as 85 or 0,
// gives 0.
TEST(Amplitude, LevelTableWithoutCalibration) {
    ProbeBert bert;
    struct Case {
        int scaling;
        int mode;
        int expected;
    };
    const Case cases[] = {{100, 1, 523}, {100, 3, 354}, {60, 1, 322}, {60, 0, 224}, {120, 2, 419},
                          {85, 1, 0},    {0, 3, 0},     {70, 7, 260}};
    for (const auto& c : cases) {
        EXPECT_EQ(bert.CalculateAmplitude(Taps(300, c.scaling), 0, Mode(c.mode)), c.expected)
            << "level " << c.scaling << " mode " << c.mode;
    }
    // Without calibration there is no range: both bounds stay 0 and the mode is -1.
    const AmplitudeRange range = bert.GetAmplitudeRange(Mode(1), 0);
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 0);
    EXPECT_EQ(range.calibrationMode, -1);
}

// Only channel 2 gets coefficients and optimal settings, and only for modes 0 and 1; other
// channels and modes keep what the probe object starts with.
class CalibratedBert : public ::testing::Test {
protected:
    void SetUp() override {
        // Marking calibration as loaded and valid moves channel 2, modes 0 and 1, from the level
        // table to the coefficients filled in below.
        bert.calibrationLoaded = true;
        bert.calibrationValid = true;
        for (int mode : {0, 1}) {
            // Coefficient slots 4 and 5 are the range bounds the AmplitudeRange test reads back (0
            // and 1000); slots 0 to 3 feed the amplitude calculation.
            double* entry = bert.calibrationCoefficients[2][mode];
            entry[0] = 0;
            entry[1] = 0;
            entry[2] = 2;
            entry[3] = 100;
            entry[4] = 0;
            entry[5] = 1000;
            int32_t* settings = bert.optimalSettings[2][mode];
            // Every optimal setting starts at -1 except slot 1, which is 5.
            for (int i = 0; i < 6; ++i) settings[i] = -1;
            settings[1] = 5;
        }
    }
    ProbeBert bert;
};

TEST_F(CalibratedBert, CubicScaledByLevel) {
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 80), 2, Mode(1)), 500);
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 80), 2, Mode(0)), 571); // 80 / 70 x 500, truncated
    bert.optimalSettings[2][1][5] = 100;                                  // its own divisor from 60 up
    // With slot 5 at 100 the mode-1 result becomes 80 / 100 x 500 = 400.
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 80), 2, Mode(1)), 400);

    // Optimal settings all -1: the cubic alone.
    bert.optimalSettings[2][1][1] = -1;
    bert.optimalSettings[2][1][5] = -1;
    // The 120 matches 2 x 10 + 100, the slot-2 coefficient times the main tap of 10 plus slot 3,
    // with nothing from the optimal settings.
    EXPECT_EQ(bert.CalculateAmplitude(Taps(10, 80), 2, Mode(1)), 120);

    // A missing coefficient falls back to the level table, still scaled.
    bert.calibrationCoefficients[2][0][2] = std::numeric_limits<double>::quiet_NaN();
    // Level 70 in mode 0 from the table gives 260, the value level 70 gave in mode 7 without
    // calibration; 70 / 70 leaves it as it is.
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 70), 2, Mode(0)), 260);
}

// Channels 16 and -1, and modes 4 and -3, skip the coefficients although channel 2 is calibrated:
// level 100 gives the table's 523 for mode 1 and 354 for modes 4 and -3, the value of mode 3.
TEST_F(CalibratedBert, OutOfRangeIndexesUseTheTable) {
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 100), 16, Mode(1)), 523);
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 100), -1, Mode(1)), 523);
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 100), 2, Mode(4)), 354);
    EXPECT_EQ(bert.CalculateAmplitude(Taps(-200, 100), 2, Mode(-3)), 354);
    // Every out-of-range mode or channel pair also yields the empty range with mode -1.
    for (auto [mode, channel] : {std::pair{4, 2}, std::pair{-1, 2}, std::pair{1, 16}, std::pair{1, -5}}) {
        const AmplitudeRange range = bert.GetAmplitudeRange(Mode(mode), channel);
        EXPECT_EQ(range.minimum, 0);
        EXPECT_EQ(range.maximum, 0);
        EXPECT_EQ(range.calibrationMode, -1);
    }
}

// The range comes from coefficient slots 4 and 5; a maximum not above the minimum, or calibration
// marked invalid, gives a maximum of 0.
TEST_F(CalibratedBert, AmplitudeRange) {
    AmplitudeRange range = bert.GetAmplitudeRange(Mode(1), 2);
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 1000);
    EXPECT_EQ(range.calibrationMode, -1);
    bert.calibrationCoefficients[2][1][4] = 1000.9; // maximum not above minimum
    range = bert.GetAmplitudeRange(Mode(1), 2);
    EXPECT_EQ(range.maximum, 0);
    // Invalid calibration empties the range for mode 0 as well, though its coefficients are
    // unchanged.
    bert.calibrationValid = false;
    EXPECT_EQ(bert.GetAmplitudeRange(Mode(0), 2).maximum, 0);
}

// A model's own amplitude is what the range consults: the call goes through the virtual table.
class FixedAmplitudeBert : public ProbeBert {
public:
    // Counts calls and records the channel and mode so the test can see GetAmplitudeRange reached
    // this override, then returns the fixed amplitude.
    int32_t CalculateAmplitude(AdvancedAmplitude, int channel, IBERT_CALIBRATION_MODES mode) override {
        ++calls;
        lastChannel = channel;
        lastMode = mode;
        return amplitude;
    }
    // The value every call returns, set per case.
    int32_t amplitude = 0;
    int calls = 0;
    // Stays -1 until the first call records a channel.
    int lastChannel = -1;
    int lastMode = -1;
};

// The pending record's calibration mode for channel 5 is set to the requested mode 3 only in the
// marked cases: the computed amplitude is at least 95 percent of the active one (960 of 1000 or
// 475 of 500 qualify, 940 does not) or above it, but not equal; the active amplitude lies between
// 0 and 1000; three taps are in use; and the scaling level is 80.
TEST(Amplitude, RangeConsultsTheModelsAmplitude) {
    struct Case {
        const char* name;
        int32_t computed;
        int32_t active;
        IBERT_TAPSMODE tapsMode;
        int32_t scaling;
        bool marked;
    };
    const Case cases[] = {
        {"close below", 960, 1000, _3TAPS, 80, true},
        {"exactly 95 percent", 475, 500, _3TAPS, 80, true},
        {"above", 1200, 1000, _3TAPS, 80, true},
        {"equal", 1000, 1000, _3TAPS, 80, false},
        {"too far below", 940, 1000, _3TAPS, 80, false},
        {"active above 1000", 1050, 1001, _3TAPS, 80, false},
        {"negative active", 0, -1, _3TAPS, 80, false},
        {"seven taps", 960, 1000, _7TAPS, 80, false},
        {"other scaling level", 960, 1000, _3TAPS, 100, false},
    };
    for (const Case& c : cases) {
        FixedAmplitudeBert bert;
        bert.amplitude = c.computed;
        bert.activeConfig.amplitude[5] = c.active;
        bert.activeConfig.tapsMode = c.tapsMode;
        bert.activeConfig.advancedAmplitude[5].scalingLevel = c.scaling;
        // Cleared to -1 before each call so a mark can only come from this call.
        bert.pendingConfig.amplitudeRange[5].calibrationMode = -1;
        const AmplitudeRange range = bert.GetAmplitudeRange(Mode(3), 5);
        EXPECT_EQ(bert.calls, 1) << c.name;
        EXPECT_EQ(bert.lastChannel, 5) << c.name;
        EXPECT_EQ(bert.lastMode, 3) << c.name;
        EXPECT_EQ(bert.pendingConfig.amplitudeRange[5].calibrationMode, c.marked ? 3 : -1) << c.name;
        EXPECT_EQ(range.calibrationMode, -1) << c.name; // the range itself never carries it
    }
    // A channel outside the records consults nothing and writes nothing.
    FixedAmplitudeBert bert;
    EXPECT_EQ(bert.GetAmplitudeRange(Mode(1), 16).maximum, 0);
    EXPECT_EQ(bert.GetAmplitudeRange(Mode(1), -1).maximum, 0);
    EXPECT_EQ(bert.calls, 0);
}

// The generic instrument answers argument 7 with a fixed tap set: main tap and outer level 0,
// scaling level 60.
TEST(Amplitude, ConstantTapSet) {
    ProbeBert bert;
    const FFETapSet taps = bert.CalculateFFETaps(7);
    EXPECT_EQ(taps.mainTap, 0);
    EXPECT_EQ(taps.outterLevel, 0);
    EXPECT_EQ(taps.scalingLevel, 60);
}

class CalibrationDate : public zttest::SimTest {};

// Each case writes a ten-byte record at instrument address 0xD0; bytes 8 and 9 hold the version
// low byte first (0x03 then 0x01 gives 0x103), 0xFFFF reads as version 0, and of these cases only
// versions 2 and 0x103 write the date.
TEST_F(CalibrationDate, Records) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int version;
        bool dateWritten;
    };
    const Case cases[] = {
        {"version 2", {0x07, 0xE6, 0x03, 0x0F, 0x0A, 0x1E, 0x2D, 0x00, 0x02, 0x00}, 2, true},
        {"no record", {0x07, 0xE6, 0x03, 0x0F, 0x0A, 0x1E, 0x2D, 0x00, 0xFF, 0xFF}, 0, false},
        {"version 1 keeps the date", {0x07, 0xE6, 0x03, 0x0F, 0x0A, 0x1E, 0x2D, 0x00, 0x01, 0x00}, 1, false},
        {"little-endian version", {0x07, 0xE6, 0x03, 0x0F, 0x0A, 0x1E, 0x2D, 0x01, 0x03, 0x01}, 0x103, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().WriteMemory(0xD0, c.record);
        ProbeBert bert(Connection());
        // Sentinels: a year of 99 survives when the date is not written, and version 55 is
        // overwritten even in the no-record case, which reads 0.
        bert.calibrationDate.tm_year = 99;
        bert.calibrationVersion = 55;
        EXPECT_TRUE(bert.LoadCalibrationDate());
        EXPECT_EQ(bert.GetCalibrationVersion(), c.version);
        const std::tm date = bert.GetCalibrationDate();
        if (c.dateWritten) {
            EXPECT_EQ(date.tm_year, 122);
            EXPECT_EQ(date.tm_mon, 2);
            EXPECT_EQ(date.tm_mday, 15);
            EXPECT_EQ(date.tm_hour, 10);
            EXPECT_EQ(date.tm_min, 30);
            EXPECT_EQ(date.tm_sec, 45);
            // Byte 7 is compared with the daylight-saving flag as it stands, so the last case's
            // 0x01 must appear as tm_isdst 1.
            EXPECT_EQ(date.tm_isdst, c.record[7]);
        } else {
            EXPECT_EQ(date.tm_year, 99);
        }
    }
}

// A read that gets no reply makes the load return false; the version keeps its sentinel 55 and the
// date keeps the year 0 of a new object.
TEST_F(CalibrationDate, FailedReadDecodesNothing) {
    Sim().WriteMemory(0xD0, {0x07, 0xE6, 0x03, 0x0F, 0x0A, 0x1E, 0x2D, 0x00, 0x02, 0x00});
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    ProbeBert bert(Connection());
    bert.calibrationVersion = 55;
    EXPECT_FALSE(bert.LoadCalibrationDate());
    // One firing shows the load's single read is the one that met the fault.
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(bert.GetCalibrationVersion(), 55);
    EXPECT_EQ(bert.GetCalibrationDate().tm_year, 0);
}

} // namespace
