#ifndef ZT_TESTS_EMULATION_EMULATIONMODELS_H
#define ZT_TESTS_EMULATION_EMULATIONMODELS_H

// Test models and channel files for the emulation tests.

#include "link/CommonBlock.h"
#include "tests/support/ProbeBert.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

namespace zttest {

namespace zb = ZT::BertAcquisitionManager;

constexpr double kEmulationLineRate = 26.5625; // GBd
constexpr double kEmulationBaud = kEmulationLineRate * 1e9;

// The generic instrument in a taps mode and at a line rate of the test's choosing.
class TapsModel : public ProbeBert {
public:
    explicit TapsModel(ztconnection* connection = nullptr, zb::IBERT_TAPSMODE mode = zb::_7TAPS,
                       double lineRate = kEmulationLineRate)
        : ProbeBert(connection) {
        activeConfig.tapsMode = mode;
        activeConfig.lineRate = lineRate;
    }
};

// The generic instrument whose read-back really reads: the four line-rate words at 0x9E, an
// exchange the simulator logs. It leaves status 7 after a good read, so that a test can tell
// the status it left from any other; a failed read leaves 1.
class ReadBackModel : public TapsModel {
public:
    using TapsModel::TapsModel;
    std::atomic<int> readBacks{0};
    std::atomic<int> readBackFailures{0};

    bool GetActiveConfig(zb::ConfigurationSettings& config, bool readBack) override {
        errorStatus = zb::kStatusFailed;
        if (readBack) {
            ++readBacks;
            zb::CommonBlock block(GetConnection());
            unsigned char reply[8] = {};
            int length = 0;
            if (!(block.AddReadBlock(0x9E, 8, 0) && block.GetResponse(reply, length))) {
                ++readBackFailures;
                return false;
            }
        }
        config = activeConfig;
        errorStatus = zb::kStatusNotEnabled;
        return true;
    }
};

// A magnitude-angle file of |S21(f)| from `from` to `to` in steps of `step` (Hz), numbers written
// with `digits` significant digits.
template <typename Magnitude>
std::string ChannelFile(double from, double to, double step, Magnitude magnitude, int digits = 17) {
    std::string text = "! channel\n# Hz S MA R 50\n";
    char line[160];
    for (int i = 0;; ++i) {
        const double f = from + i * step;
        if (f > to * (1 + 1e-12)) break;
        std::snprintf(line, sizeof line, "%.*g 0 0 %.*g 0 0 0 0 0\n", digits, f, digits, magnitude(f));
        text += line;
    }
    return text;
}

// |S21| of the three taps (-0.1, 0.8, -0.1) one UI apart.
inline double ThreeTapMagnitude(double f) { return 0.8 - 0.2 * std::cos(6.283185307179586 * f / kEmulationBaud); }

// That channel every baud/100 from 0 Hz to 4 baud.
inline std::string ThreeTapChannel() {
    return ChannelFile(0.0, 4 * kEmulationBaud, kEmulationBaud / 100, ThreeTapMagnitude);
}

} // namespace zttest

#endif
