// The taps record family three computes for an amplitude, on the noise and jitter fixture. (Its
// noise, jitter and calibration-store cases live in the topic files.)

#include "tests/models/FamilyThreeNoiseJitterFixture.h"

#include <cstring>
#include <string>

namespace {

using namespace zttest::familythree;
using zttest::Subject;

// ---- Taps for an amplitude -------------------------------------------------------------------------

TEST_F(FamilyThreeNoiseJitter, TapsScaleTheSideTapsWithTheMainTapFound) {
    struct Row {
        int q1;
        int pre, post;
    };
    // The search over y = 100 x for 70050 ends at x = 700.68...: main tap 700.
    const Row rows[] = {{800, 87, 175}, {0, 100, 200}};
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " q1 " + std::to_string(row.q1));
            Subject s = Start(id);
            ModelView v = View(s, id);
            v.calibrationLoaded = v.calibrationValid = true;
            const double table[] = {0, 0, 100, 0, 0, 100000};
            std::memcpy(v.calibrationCoefficients[1][3], table, sizeof table);
            const int32_t settings[] = {100, row.q1, 200, 400, 900, 50};
            std::memcpy(v.optimalSettings[1][3], settings, sizeof settings);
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

} // namespace
