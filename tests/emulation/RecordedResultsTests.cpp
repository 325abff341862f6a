// The taps, the chosen delay and the S21 estimate on a fixed table of channels, UI counts and
// responses, against the results the computation gave when the table was recorded: a faster
// computation must give the same taps, delays and weights, and the S21 estimate to within
// single-precision rounding.
#include "emulation/S21Estimate.h"
#include "emulation/TXEmulation.h"
#include "tests/emulation/EmulationModels.h"
#include "tests/emulation/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;
using zb::S21Table;
using zb::TXEmulation;

constexpr double kBaud = zttest::kEmulationBaud;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds one data row of a two-port Touchstone file: the frequency, two zero columns, then a and b
// in the fourth and fifth columns (the S21 pair), then four zeros. The %.9g format keeps nine
// significant digits, so the frequencies and values the loader reads back are the same on every
// run.
std::string DataLine(double f, double a, double b) {
    char line[160];
    std::snprintf(line, sizeof line, "%.9g 0 0 %.9g %.9g 0 0 0 0\n", f, a, b);
    return line;
}

// Files in other units and formats than the magnitude-angle helper writes.
std::string RippledDecibels() { // 10 MHz to about 2 baud: both line fits apply
    // The "!" line is a comment and the "#" line is the option line: frequencies in GHz,
    // S-parameters as decibels and angle, 50 ohm reference. A loader that ignored either would
    // read different values from the same rows.
    std::string text = "! rippled loss\n# GHz S DB R 50\n";
    // 401 points spaced 0.005 baud apart, so the last frequency is 0.01 GHz plus 2 baud.
    for (int i = 0; i <= 400; ++i) {
        const double f = 0.01 + i * 0.005 * kBaud / 1e9;
        // x is the frequency in units of the baud rate; the dB value and the angle below are
        // written as functions of x.
        const double x = f * 1e9 / kBaud;
        // The loss grows as 8·sqrt(x) + 6·x dB, with a 0.4 dB ripple whose period is 0.37 baud.
        // The angle of -360·x degrees is a linear phase of one turn per baud.
        const double db = -(8 * std::sqrt(x) + 6 * x) + 0.4 * std::cos(kTwoPi * x / 0.37);
        text += DataLine(f, db, -360 * x);
    }
    return text;
}
std::string DelayedRealImaginary() { // 0 Hz to 5 baud, with the phase of a delay
    // Only the units (MHz) and the format (real and imaginary parts) differ from the decibel
    // file's option line.
    std::string text = "# MHz S RI R 50\n";
    // 251 points spaced 0.02 baud apart, from 0 Hz up to 5 baud.
    for (int i = 0; i <= 250; ++i) {
        const double x = i * 0.02;
        // The magnitude falls as 1/(1 + 0.5·x²). It is 1 at 0 Hz and 1/3 at x = 2.
        const double m = 1 / (1 + 0.5 * x * x);
        // The real and imaginary parts of m·e^(-j·2π·3.3·x), which is the magnitude m under the
        // phase of a delay of 3.3 UI.
        text += DataLine(x * kBaud / 1e6, m * std::cos(kTwoPi * 3.3 * x), -m * std::sin(kTwoPi * 3.3 * x));
    }
    return text;
}
std::string ThreeTaps() {
    // The grid runs from 0 Hz to 4 baud in steps of baud/100, using the shared three-tap
    // magnitude.
    return zttest::ChannelFile(0.0, 4 * kBaud, kBaud / 100, zttest::ThreeTapMagnitude, 9);
}
std::string ThreeTapsInside() { // from above 0 Hz to below the grid's end
    // The same magnitude and step as ThreeTaps, but the grid starts at baud/100 and stops at 3.5
    // baud. This checks how the fit handles frequencies the file does not cover.
    return zttest::ChannelFile(kBaud / 100, 3.5 * kBaud, kBaud / 100, zttest::ThreeTapMagnitude, 9);
}

// A channel: a loss at Nyquist through the loss model, or an S-parameter file.
struct Source {
    // The name is shown in each SCOPED_TRACE so a failing row can be identified.
    const char* name;
    // The loss in dB at Nyquist. It is used only when file is null, and a negative value ("gain 2
    // dB") asks the loss model for a gain.
    double loss;
    // Returns the whole file text. Null selects the loss model instead.
    std::string (*file)();
};
// The order of this array matters. Recorded::source indexes it, SetUp fills tables_ in this order,
// and InstrumentOperations walks paths_ in the order the file sources appear here.
const Source kSources[] = {
        {"loss 0 dB", 0.0, nullptr},      {"loss 0.5 dB", 0.5, nullptr},      {"loss 3 dB", 3.0, nullptr},
        {"loss 6 dB", 6.0, nullptr},      {"loss 10 dB", 10.0, nullptr},      {"loss 15 dB", 15.0, nullptr},
        {"loss 20 dB", 20.0, nullptr},    {"loss 30 dB", 30.0, nullptr},      {"gain 2 dB", -2.0, nullptr},
        {"three taps", 0.0, ThreeTaps},   {"three taps inside", 0.0, ThreeTapsInside},
        {"rippled, dB", 0.0, RippledDecibels}, {"delayed, RI", 0.0, DelayedRealImaginary},
};

// One recorded fit: its inputs (source, UI count, span and delay factors) and the delay, integer
// taps and weights the computation produced for them.
struct Recorded {
    int source; // into kSources
    int uiCount;
    // Both factors are passed unchanged to FitEmulationTaps and CalculateEmulationTaps. Three rows
    // near the end vary them while keeping 100 UI.
    double spanFactor, delayFactor;
    // The chosen delay, compared exactly with fit->delay.
    int delay; // samples
    // The integer taps as CalculateEmulationTaps writes them. In the rows below their absolute
    // values sum to about 1000.
    int taps[zb::kEmulationTaps];
    // Compared with EXPECT_EQ, so the hexadecimal literals keep every bit of each double, and any
    // change in the order of the arithmetic shows up here.
    double weights[zb::kEmulationTaps];
};

// Eight samples per UI throughout. Loss 0 dB fits exactly at several delays, so which one wins
// is decided by the last bits of the residuals.
const Recorded kRecorded[] = {
        {0, 7, 1.0, 1.0, 5, {225, -94, 67, -62, 71, -108, 372}, {0x1.e83288a765383p-2, -0x1.95a559ddb4b2p-3, 0x1.24924a18c4e3dp-3, -0x1.0eba06204d313p-3, 0x1.34d617501b029p-3, -0x1.d31b1b66e9c06p-3, 0x1.936b422b50533p-1}},
        {0, 16, 1.0, 1.0, 96, {0, 0, 0, 0, 1000, 0, 0}, {-0x1.c6a5ea4480e8fp-52, 0x1.33254f18ee7f8p-52, 0x1.c616ffd263593p-53, -0x1.2c132ddea86ddp-51, 0x1.fffffffffffffp-1, 0x1.4feba2906c002p-51, -0x1.ac454797a49f4p-52}},
        {0, 50, 1.0, 1.0, 360, {0, 0, 0, 0, 0, 1000, 0}, {0x1.e1a00021b6b76p-32, -0x1.343d986056d1bp-34, 0x1.e19ff35724398p-32, -0x1.343d3e035bafp-34, 0x1.e19fd8380e3f1p-32, 0x1.ffffffa322ffcp-1, 0x1.e1a01a668ce67p-32}},
        {0, 100, 1.0, 1.0, 800, {1000, 0, 0, 0, 0, 0, 0}, {0x1.0000000000001p+0, -0x1.2e1375e5243adp-49, -0x1.a9ced8a21b8a8p-53, 0x1.adebc13d50b3fp-51, 0x1.04315daa978c6p-51, -0x1.d8e9bbdfec166p-50, 0x1.c30cc90855214p-50}},
        {0, 128, 1.0, 1.0, 992, {0, 0, 0, 0, 1000, 0, 0}, {0x1.da7bb90f95c04p-37, -0x1.3c4657d0d438bp-32, 0x1.da90eeffa9f36p-37, -0x1.3c47f6d85819bp-32, 0x1.0000004ee4e0ep+0, -0x1.3c42e0104a22bp-32, 0x1.da410091cfbaap-37}},
        {1, 7, 1.0, 1.0, 1, {661, -68, 45, -36, 39, -48, 104}, {0x1.e591d5c6da86p-1, -0x1.90a93b867706fp-4, 0x1.06c5837af2c6dp-4, -0x1.a17e1e271a88fp-5, 0x1.c4ea0a2efc389p-5, -0x1.17dcbbc4a594ep-4, 0x1.31bde7cab266ap-3}},
        {1, 16, 1.0, 1.0, 104, {1, 0, 11, 974, 11, 0, 1}, {0x1.561bd974f493p-10, 0x1.b13c21a546bp-12, 0x1.7497abe2c6f41p-7, 0x1.f1b640a10e34dp-1, 0x1.7497ababab93dp-7, 0x1.b13c219eeedabp-12, 0x1.561bd9b9ad541p-10}},
        {1, 50, 1.0, 1.0, 376, {1, 0, 11, 974, 11, 0, 1}, {0x1.4bd11d480ff1fp-10, 0x1.932f0ebbfcd34p-13, 0x1.739da000a6e85p-7, 0x1.f1994f85f1ee4p-1, 0x1.739dbe45c2d49p-7, 0x1.93301a1d30555p-13, 0x1.4bd0926edfb77p-10}},
        {1, 100, 1.0, 1.0, 776, {1, 0, 11, 974, 11, 0, 1}, {0x1.4ae92cc32f3ccp-10, 0x1.1f71a8657797cp-13, 0x1.7381a18a7d5b7p-7, 0x1.f19213b28e5d3p-1, 0x1.7381a0b6847c9p-7, 0x1.1f72683856bbcp-13, 0x1.4ae904d912c95p-10}},
        {1, 128, 1.0, 1.0, 1000, {1, 0, 11, 974, 11, 0, 1}, {0x1.4abfb347aaa04p-10, 0x1.060727dcb17f7p-13, 0x1.737c63c6eea71p-7, 0x1.f1907d719d75dp-1, 0x1.737c64e27f229p-7, 0x1.060728695ab1dp-13, 0x1.4abfebc9cf152p-10}},
        {2, 7, 1.0, 1.0, 2, {512, -65, 61, -43, 56, -61, 202}, {0x1.8b9d83bb5e17ep-1, -0x1.925b5af0f315dp-4, 0x1.76b28434668f3p-4, -0x1.078e3aef726p-4, 0x1.5b9483821984ap-4, -0x1.7788df58eec0ap-4, 0x1.388fd3e9f8d8dp-2}},
        {2, 16, 1.0, 1.0, 104, {7, 4, 60, 856, 60, 4, 7}, {0x1.da88153cccd8ep-8, 0x1.14bb168e1df88p-8, 0x1.e85bd9405a4b1p-5, 0x1.b1cb5a532b22bp-1, 0x1.e85bd8f7adac1p-5, 0x1.14bb1681b3dap-8, 0x1.da88159e3e37ep-8}},
        {2, 50, 1.0, 1.0, 376, {7, 3, 60, 860, 60, 3, 7}, {0x1.bbf01786c995ep-8, 0x1.9982750a1a79ep-9, 0x1.e4f18171a1c95p-5, 0x1.b13befaf49b13p-1, 0x1.e4f187beda186p-5, 0x1.998287c34f7e2p-9, 0x1.bbeff914aac4cp-8}},
        {2, 100, 1.0, 1.0, 776, {7, 3, 60, 860, 60, 3, 7}, {0x1.b71c726ab4e9p-8, 0x1.740742278fdbep-9, 0x1.e45816fdec4cfp-5, 0x1.b11675c94e781p-1, 0x1.e458172d1d1ecp-5, 0x1.740748134cb14p-9, 0x1.b71c6b7407b1ap-8}},
        {2, 128, 1.0, 1.0, 1000, {7, 3, 60, 860, 60, 3, 7}, {0x1.b61b96ab875d4p-8, 0x1.6bbca1161b217p-9, 0x1.e43800fce4616p-5, 0x1.b10e2b8de3efdp-1, 0x1.e4380185a02e3p-5, 0x1.6bbca17428005p-9, 0x1.b61ba3a2120bep-8}},
        {3, 7, 1.0, 1.0, 3, {436, -47, 67, -38, 65, -52, 297}, {0x1.329c810e510a4p-1, -0x1.06443959d3c6dp-4, 0x1.7728f59fb0b28p-4, -0x1.a761db92db5aap-5, 0x1.6b98e7cb33df2p-4, -0x1.21f23a17e190fp-4, 0x1.a1105ed76d88ap-2}},
        {3, 16, 1.0, 1.0, 104, {14, 12, 104, 741, 104, 12, 14}, {0x1.b7b0f40112b1ap-7, 0x1.764b9e1e39adfp-7, 0x1.a18c907a3176cp-4, 0x1.7324cb9371244p-1, 0x1.a18c903b9029ep-4, 0x1.764b9e093c5bcp-7, 0x1.b7b0f45d66c68p-7}},
        {3, 50, 1.0, 1.0, 376, {12, 10, 104, 747, 104, 10, 12}, {0x1.8bdc4580ac95p-7, 0x1.3b5f481ac3e14p-7, 0x1.9c6defe08d465p-4, 0x1.723af053462d1p-1, 0x1.9c6df26d40b15p-4, 0x1.3b5f4d26fbf2p-7, 0x1.8bdc385fe3f04p-7}},
        {3, 100, 1.0, 1.0, 776, {12, 9, 104, 748, 104, 9, 12}, {0x1.84003ee704d88p-7, 0x1.2b3a1bc18da91p-7, 0x1.9b7352a7ddf6ep-4, 0x1.71fa6029221e6p-1, 0x1.9b7352ec1c5fcp-4, 0x1.2b3a1c1116dfbp-7, 0x1.84003cb48744ep-7}},
        {3, 128, 1.0, 1.0, 1000, {12, 9, 104, 749, 104, 9, 12}, {0x1.82559186da02fp-7, 0x1.27a03fa6c7407p-7, 0x1.9b3e040691b5p-4, 0x1.71ebf931829d1p-1, 0x1.9b3e04674031cp-4, 0x1.27a03fe794c96p-7, 0x1.8255976f8d98ap-7}},
        {4, 7, 1.0, 1.0, 1, {592, 82, 49, 8, 45, 11, 213}, {0x1.2f193f4928528p-1, 0x1.50c054a83496fp-4, 0x1.94df0773580f4p-5, 0x1.ffb65d9ffccc1p-8, 0x1.6fade192d8d29p-5, 0x1.5fc72383c7f44p-7, 0x1.b41d79207bcccp-3}},
        {4, 16, 1.0, 1.0, 104, {21, 24, 144, 620, 144, 24, 21}, {0x1.52ff23a93df74p-6, 0x1.7b0abd42b95dcp-6, 0x1.1ce6d6aa46651p-3, 0x1.32093d826c1fbp-1, 0x1.1ce6d67f0c64cp-3, 0x1.7b0abd2b4fa0dp-6, 0x1.52ff23f21e998p-6}},
        {4, 50, 1.0, 1.0, 376, {19, 22, 144, 630, 144, 22, 19}, {0x1.24b0709409823p-6, 0x1.53a96371e2d26p-6, 0x1.17601e7297ba5p-3, 0x1.30d26487bf54cp-1, 0x1.17601f6be288ap-3, 0x1.53a966151214bp-6, 0x1.24b06b1823dfp-6}},
        {4, 100, 1.0, 1.0, 776, {18, 21, 144, 632, 144, 21, 18}, {0x1.1be58a8f1def2p-6, 0x1.4825d9bb16b25p-6, 0x1.164766078fc9dp-3, 0x1.3076529fa15d3p-1, 0x1.1647663da9c8ep-3, 0x1.4825d97d83de5p-6, 0x1.1be58a035819p-6}},
        {4, 128, 1.0, 1.0, 1000, {18, 21, 144, 632, 144, 21, 18}, {0x1.1a046af2e5bd7p-6, 0x1.458e06e6c24eep-6, 0x1.160b47ebe7003p-3, 0x1.306194b003856p-1, 0x1.160b48284186cp-3, 0x1.458e07293a88bp-6, 0x1.1a046d9e64536p-6}},
        {5, 7, 1.0, 1.0, 7, {220, 41, 49, 27, 57, 125, 481}, {0x1.c305c6e6d9bc6p-3, 0x1.4f9fc8396068dp-5, 0x1.8e7f533385aaap-5, 0x1.b85fa9fb8f579p-6, 0x1.d33830ed51fbcp-5, 0x1.ff57f960ed32bp-4, 0x1.ecf63a0957ddep-2}},
        {5, 16, 1.0, 1.0, 104, {31, 41, 174, 509, 174, 41, 31}, {0x1.da00865e6664cp-6, 0x1.399739d4279d2p-5, 0x1.51a723e68fe73p-3, 0x1.ec69055bbeb2p-2, 0x1.51a723b28304bp-3, 0x1.399739bff9a97p-5, 0x1.da0086c67f4d9p-6}},
        {5, 50, 1.0, 1.0, 376, {26, 39, 175, 521, 175, 39, 26}, {0x1.89d8b83c83b71p-6, 0x1.217ba3fc8d9c6p-5, 0x1.47fc0ecd44ed8p-3, 0x1.e974ad012ae4ap-2, 0x1.47fc0f82a9c9dp-3, 0x1.217ba550eb46fp-5, 0x1.89d8b3b7fe6ap-6}},
        {5, 100, 1.0, 1.0, 776, {25, 38, 175, 524, 175, 38, 25}, {0x1.7a32bea571555p-6, 0x1.19f15f6b488abp-5, 0x1.46082abc5867ep-3, 0x1.e8838a00eb302p-2, 0x1.46082b009e54dp-3, 0x1.19f15f3df4237p-5, 0x1.7a32be7d87d51p-6}},
        {5, 128, 1.0, 1.0, 1000, {25, 38, 175, 525, 175, 38, 25}, {0x1.76d76c2cd4e52p-6, 0x1.183a991d19423p-5, 0x1.459cc8c720ddep-3, 0x1.e84cb3191ef4ep-2, 0x1.459cc90b30e1dp-3, 0x1.183a9954a324ap-5, 0x1.76d76e9e5e81ep-6}},
        {6, 7, 1.0, 1.0, 3, {364, 98, 70, 33, 66, 72, 297}, {0x1.744fc0c9673b7p-2, 0x1.92324625e31fap-4, 0x1.2005e2ca9af66p-4, 0x1.0ece39b40c355p-5, 0x1.0f8400fa22657p-4, 0x1.2538e2047677cp-4, 0x1.3019350451816p-2}},
        {6, 16, 1.0, 1.0, 104, {40, 56, 190, 428, 190, 56, 40}, {0x1.2bee5ab3b5839p-5, 0x1.aa597ee2169d7p-5, 0x1.6957a812e72cfp-3, 0x1.96107fcc634c9p-2, 0x1.6957a7da36327p-3, 0x1.aa597ec65f888p-5, 0x1.2bee5af697231p-5}},
        {6, 50, 1.0, 1.0, 376, {33, 55, 191, 442, 191, 55, 33}, {0x1.e57c82c9f877p-6, 0x1.8e381dc6a268fp-5, 0x1.5b7b390b68851p-3, 0x1.92a24e8d0dc93p-2, 0x1.5b7b39919bde8p-3, 0x1.8e381f154f313p-5, 0x1.e57c7eeec16d1p-6}},
        {6, 100, 1.0, 1.0, 776, {32, 54, 191, 445, 191, 54, 32}, {0x1.cee206b57e345p-6, 0x1.84ff5204c8f0ap-5, 0x1.58a8f96706f4dp-3, 0x1.917b6bf2973dcp-2, 0x1.58a8f9b1d7f7ap-3, 0x1.84ff51e61d774p-5, 0x1.cee206c1712c3p-6}},
        {6, 128, 1.0, 1.0, 1000, {32, 54, 191, 446, 191, 54, 32}, {0x1.ca070080578d4p-6, 0x1.82e375b1ca115p-5, 0x1.580da35ae05d2p-3, 0x1.9137f2ebea643p-2, 0x1.580da3a1afc61p-3, 0x1.82e375fdd1c1ep-5, 0x1.ca0702d387d7dp-6}},
        {7, 7, 1.0, 1.0, 9, {168, 89, 65, 72, 97, 208, 301}, {0x1.57391cf87bbffp-3, 0x1.6d40db685a86fp-4, 0x1.0c45ed3d0b46bp-4, 0x1.251cec0363329p-4, 0x1.8dc93d15aed63p-4, 0x1.a95f8e328a937p-3, 0x1.34986dfadee0fp-2}},
        {7, 16, 1.0, 1.0, 104, {57, 82, 200, 323, 200, 82, 57}, {0x1.9e7e788052f81p-5, 0x1.2a4116c210b78p-4, 0x1.6d564704725c7p-3, 0x1.26e79c4ce82a6p-2, 0x1.6d5646c8cb728p-3, 0x1.2a4116aeffd39p-4, 0x1.9e7e78dec4b46p-5}},
        {7, 50, 1.0, 1.0, 376, {48, 82, 201, 340, 201, 82, 48}, {0x1.44f63ad1bc1cdp-5, 0x1.17af383d313fp-4, 0x1.578fcf7dcb39bp-3, 0x1.226651dca2cd4p-2, 0x1.578fcfc8feedep-3, 0x1.17af38da918e2p-4, 0x1.44f6394489729p-5}},
        {7, 100, 1.0, 1.0, 776, {46, 81, 202, 343, 202, 81, 46}, {0x1.331b633200528p-5, 0x1.1157c0e0dc44bp-4, 0x1.531a9669cd8f7p-3, 0x1.20d0cc919b527p-2, 0x1.531a96b5db54fp-3, 0x1.1157c0ef9c624p-4, 0x1.331b634bae75ap-5}},
        {7, 128, 1.0, 1.0, 1000, {45, 81, 202, 344, 202, 81, 45}, {0x1.2f44cfc65487fp-5, 0x1.0fe2c5a49fc0dp-4, 0x1.52250116705f7p-3, 0x1.20739190c920fp-2, 0x1.5225015b65ebcp-3, 0x1.0fe2c5da4106p-4, 0x1.2f44d0ea80221p-5}},
        {8, 7, 1.0, 1.0, 1, {641, -107, 48, -44, 38, -55, 66}, {0x1.17a2a59ca506fp+0, -0x1.74dcd29161038p-3, 0x1.4fd19c3b48b01p-4, -0x1.356e56479ab2ap-4, 0x1.09a4d197be3f8p-4, -0x1.8155015755544p-4, 0x1.ccdc35245aad9p-4}},
        {8, 16, 1.0, 1.0, 104, {-5, 0, -42, 906, -42, 0, -5}, {-0x1.77bd7b93489b4p-8, -0x1.97eef495963a1p-14, -0x1.ac14c70d3d699p-5, 0x1.1f75c78c638f2p+0, -0x1.ac14c6ce4b24fp-5, -0x1.97eef66c015e9p-14, -0x1.77bd7bdceac9cp-8}},
        {8, 50, 1.0, 1.0, 376, {-5, 1, -42, 905, -42, 1, -5}, {-0x1.7ae860b117f4ep-8, 0x1.0302446a9fe19p-10, -0x1.acd680b575106p-5, 0x1.1fbd100d86d81p+0, -0x1.acd67790e24e4p-5, 0x1.03025fc51336dp-10, -0x1.7ae888844474p-8}},
        {8, 100, 1.0, 1.0, 776, {-5, 1, -42, 904, -42, 1, -5}, {-0x1.7d17c2f824928p-8, 0x1.475c0096b942dp-10, -0x1.ad1d38dd27bb4p-5, 0x1.1fce26df2b8e9p+0, -0x1.ad1d399446dedp-5, 0x1.475c2a069eee2p-10, -0x1.7d17d10f51b3bp-8}},
        {8, 128, 1.0, 1.0, 1000, {-5, 1, -42, 904, -42, 1, -5}, {-0x1.7d9adbbb4c8acp-8, 0x1.5645f3280f8f1p-10, -0x1.ad2dab7df72c4p-5, 0x1.1fd1e19c57de1p+0, -0x1.ad2dab8f389c8p-5, 0x1.5645f32a3f747p-10, -0x1.7d9acc3eccc4ep-8}},
        {9, 7, 1.0, 1.0, 3, {325, -148, 84, -73, 79, -118, 173}, {0x1.35ffd329f5962p-1, -0x1.1af18b44e94p-2, 0x1.40d3788b725c1p-3, -0x1.14bdee179bc04p-3, 0x1.2da9485f377p-3, -0x1.c360b4842beb1p-3, 0x1.4a293c2ff3699p-2}},
        {9, 16, 1.0, 1.0, 104, {0, 0, -100, 800, -100, 0, 0}, {-0x1.34bd598971e9bp-17, -0x1.ea174f096da6fp-19, -0x1.99773fc13a936p-4, 0x1.9997cbcf58f56p-1, -0x1.99773f86711dcp-4, -0x1.ea174f3a5b063p-19, -0x1.34bd59e3bdf1cp-17}},
        {9, 50, 1.0, 1.0, 360, {0, 0, 0, 0, -100, 800, -100}, {0x1.bf61fe473b9e8p-30, 0x1.d379562bb395ap-30, 0x1.1e2f22488e7fep-30, -0x1.5382b7377c051p-35, -0x1.99999898994f8p-4, 0x1.9999994767bb5p-1, -0x1.999998dc7921ep-4}},
        {9, 100, 1.0, 1.0, 776, {0, 0, -100, 800, -100, 0, 0}, {-0x1.b53b9999c05d4p-33, -0x1.007a51fbfa071p-28, -0x1.9999978ffaf3p-4, 0x1.9999992f85cbbp-1, -0x1.99999812fd69fp-4, -0x1.23216a265ce14p-30, -0x1.87acdd251c982p-29}},
        {9, 128, 1.0, 1.0, 992, {0, 0, 0, -100, 800, -100, 0}, {-0x1.e99f244742b3ap-21, 0x1.c8377f1b7f3c6p-22, 0x1.9b5ebb9b4c366p-19, -0x1.9977a1c4b04ap-4, 0x1.99985fd01b58fp-1, -0x1.9977a270402d9p-4, 0x1.9b55bcc85c275p-19}},
        {10, 7, 1.0, 1.0, 4, {242, -136, 84, -76, 84, -136, 242}, {0x1.e27bc0075047fp-2, -0x1.0ed01953f102dp-2, 0x1.4d9e01bd3c3dbp-3, -0x1.2d56fd7b4cdedp-3, 0x1.4d9e01669ee8ep-3, -0x1.0ed019686609dp-2, 0x1.e27bc0c510dafp-2}},
        {10, 16, 1.0, 1.0, 104, {-1, -1, -100, 797, -100, -1, -1}, {-0x1.942ac93d7f664p-11, -0x1.41638e64edeb4p-11, -0x1.9c95ef69ce99dp-4, 0x1.9947ed718804ep-1, -0x1.9c95ef2e1fd12p-4, -0x1.41638e651eb29p-11, -0x1.942ac9b1928c8p-11}},
        {10, 50, 1.0, 1.0, 368, {0, 0, 0, -100, 799, -100, 0}, {-0x1.2a1d84d5c07f6p-12, -0x1.1c8e2a3e6938ep-12, -0x1.2a1e2e8237199p-12, -0x1.9ab6271f309c6p-4, 0x1.99745583ff9dp-1, -0x1.9ab626c63d35cp-4, -0x1.2a1cc25e0e43bp-12}},
        {10, 100, 1.0, 1.0, 776, {0, 0, -100, 799, -100, 0, 0}, {-0x1.39d333c60c8eep-13, -0x1.3327c2690a5d4p-13, -0x1.9a36811c75d51p-4, 0x1.998666d376228p-1, -0x1.9a36819f7ff74p-4, -0x1.332653805d3c8p-13, -0x1.39d4a0a05a3b1p-13}},
        {10, 128, 1.0, 1.0, 1016, {-100, 799, -100, 0, 0, 0, 0}, {-0x1.9a0eeb265c3bfp-4, 0x1.9985c2b7ca8eap-1, -0x1.9a0eeab6fa80ep-4, -0x1.2318b8fc6bd53p-13, -0x1.2d1f3a05f2a18p-13, -0x1.2a9aee496fca3p-13, -0x1.2d1effc813f4dp-13}},
        {11, 7, 1.0, 1.0, 4, {378, -20, 98, -8, 98, -20, 378}, {0x1.acb79011975c8p-2, -0x1.66eccbdbda07fp-6, 0x1.bbf9a4a0ec419p-4, -0x1.11865becae79dp-7, 0x1.bbf9a36545356p-4, -0x1.66ecd1f6ef7aap-6, 0x1.acb7907514d21p-2}},
        {11, 16, 1.0, 1.0, 104, {41, 38, 115, 613, 115, 38, 41}, {0x1.367062927f06dp-5, 0x1.2309c31ef32a4p-5, 0x1.b6bc7de8061ccp-4, 0x1.2551a860795ep-1, 0x1.b6bc7d9ff7fb1p-4, 0x1.2309c30ed5afcp-5, 0x1.367062d4ea6b2p-5}},
        {11, 50, 1.0, 1.0, 376, {35, 35, 113, 635, 113, 35, 35}, {0x1.00c0845036fbep-5, 0x1.f9fdd19392935p-6, 0x1.9cb53e4939aa4p-4, 0x1.22f9b4e595accp-1, 0x1.9cb54023bdc62p-4, 0x1.f9fdd41366201p-6, 0x1.00c081831b755p-5}},
        {11, 100, 1.0, 1.0, 776, {34, 33, 112, 640, 112, 33, 34}, {0x1.ecd8758120837p-6, 0x1.e4b2540662875p-6, 0x1.978e5febc9833p-4, 0x1.224f836d240aap-1, 0x1.978e602e9a3f5p-4, 0x1.e4b254c6ab0b9p-6, 0x1.ecd874e3512d7p-6}},
        {11, 128, 1.0, 1.0, 1000, {34, 33, 112, 641, 112, 33, 34}, {0x1.e8ca5b9f6a41fp-6, 0x1.e050ea41734cep-6, 0x1.96918d572ad8ap-4, 0x1.222ced2c2e89p-1, 0x1.96918db5cfa8fp-4, 0x1.e050eaaf37408p-6, 0x1.e8ca5eaf5f14ap-6}},
        {12, 7, 1.0, 1.0, 3, {383, -100, 67, -59, 64, -90, 237}, {0x1.86fba18f5ab42p-1, -0x1.996a5eac4e443p-3, 0x1.110675269be06p-3, -0x1.e1833b66d4ee1p-4, 0x1.05f1bc5768c83p-3, -0x1.6fa7e62f30d45p-3, 0x1.e3769569bd0afp-2}},
        {12, 16, 1.0, 1.0, 104, {1, -4, 22, 945, 22, -4, 1}, {0x1.775f58cb862d8p-10, -0x1.1e5420aa089c7p-8, 0x1.6c3ba6db1b83cp-6, 0x1.ec844c992126dp-1, 0x1.6c3ba6a780a3bp-6, -0x1.1e542090eb3aap-8, 0x1.775f590255437p-10}},
        {12, 50, 1.0, 1.0, 376, {2, -5, 22, 942, 22, -5, 2}, {0x1.05284d390a596p-9, -0x1.431d37aa37ebdp-8, 0x1.75bbe295cbf8bp-6, 0x1.ec3ea87f12954p-1, 0x1.75bbf166c1153p-6, -0x1.431d2edc2ef1cp-8, 0x1.0528086e9b653p-9}},
        {12, 100, 1.0, 1.0, 776, {2, -5, 22, 941, 22, -5, 2}, {0x1.1613684031311p-9, -0x1.4a4256ece5ff3p-8, 0x1.77d22155d965ep-6, 0x1.ec2d7f32ff40dp-1, 0x1.77d2211482cc2p-6, -0x1.4a42521468bdfp-8, 0x1.161355eb0f3cp-9}},
        {12, 128, 1.0, 1.0, 1000, {2, -5, 22, 941, 22, -5, 2}, {0x1.19c3ecc0bc56cp-9, -0x1.4bc0d8a7fe91dp-8, 0x1.784584d87391ep-6, 0x1.ec298dbbf3ecep-1, 0x1.7845858706bf1p-6, -0x1.4bc0d8dbce59ap-8, 0x1.19c408df97159p-9}},
        {4, 100, 1.0, 0.5, 1, {775, 136, 42, 13, 18, 3, 13}, {0x1.31039a07b6a79p-1, 0x1.ac62972763643p-4, 0x1.0756ebae01a88p-5, 0x1.438f6d8e48304p-7, 0x1.d1315fa0470c5p-7, 0x1.22a46f6ca3f65p-9, 0x1.4668929f64f6bp-7}},
        {4, 100, 1.0, 2.0, 788, {18, 21, 144, 632, 144, 21, 18}, {0x1.1be58a8f1dc5p-6, 0x1.4825d9bb16d79p-6, 0x1.164766078fb46p-3, 0x1.3076529fa15d8p-1, 0x1.1647663da9de7p-3, 0x1.4825d97d83b88p-6, 0x1.1be58a0358442p-6}},
        {10, 100, 0.8, 1.0, 1, {788, -137, 5, 25, -28, 13, 5}, {0x1.8197831e9c795p-1, -0x1.0bf28ee8acaf5p-3, 0x1.22e2b472d9018p-8, 0x1.8cc3269aa1409p-6, -0x1.ba1350a2503c4p-6, 0x1.88cb478109dcdp-7, 0x1.2885e4bc3edb6p-8}},
};

// Builds one S21Table per entry of kSources, in the same order, so tables_[i] belongs to
// kSources[i]. Only file sources add to paths_, and they keep their relative order.
class RecordedTaps : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& source : kSources) {
            S21Table table;
            if (source.file == nullptr) {
                // A null file means the channel comes from the loss model at the shared baud rate.
                table = TXEmulation::GetS21(source.loss, kBaud, 50, 20);
            } else {
                // files_ owns the temporary files for the fixture's whole lifetime.
                // InstrumentOperations reloads them later by path, so they must still exist then.
                paths_.push_back(files_.Write(source.file()));
                // A fatal failure inside SetUp ends SetUp, and gtest then skips the test body. No
                // test runs with a missing table.
                ASSERT_TRUE(TXEmulation::LoadS21(paths_.back().c_str(), table, false)) << source.name;
            }
            // Every source pushes exactly one table, whether it came from the loss model or from a
            // file, so the indices stay aligned with kSources.
            tables_.push_back(table);
        }
    }

    zttest::TempFiles files_;
    std::vector<std::string> paths_;
    std::vector<S21Table> tables_;
};

TEST_F(RecordedTaps, TapsDelaysAndWeights) {
    for (const auto& r : kRecorded) {
        SCOPED_TRACE(std::string(kSources[r.source].name) + ", " + std::to_string(r.uiCount) + " UI, span " +
                     std::to_string(r.spanFactor) + ", delay factor " + std::to_string(r.delayFactor));
        const S21Table& table = tables_[r.source];
        // Eight samples per UI, as the comment on kRecorded states. fit holds the delay and the
        // unrounded weights.
        const auto fit = TXEmulation::FitEmulationTaps(table, kBaud, r.uiCount, 8, r.spanFactor, r.delayFactor);
        // This is ASSERT, not EXPECT, because the lines below dereference fit. A row without a fit
        // stops the whole test.
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->delay, r.delay);
        for (int t = 0; t < zb::kEmulationTaps; ++t) {
            // The tap index is streamed so a mismatch names which weight differs.
            EXPECT_EQ(fit->weights[t], r.weights[t]) << t;
        }
        // Filled with 4242, a value none of the recorded rows contains, so any tap left unwritten
        // fails the comparison.
        std::vector<int> taps(zb::kEmulationTaps, 4242);
        ASSERT_TRUE(TXEmulation::CalculateEmulationTaps(taps.data(), table, kBaud, true, r.uiCount, 8, r.spanFactor,
                                                        r.delayFactor));
        // Compared as whole vectors so gtest prints both complete rows when they differ.
        EXPECT_EQ(taps, std::vector<int>(r.taps, r.taps + zb::kEmulationTaps));
    }
}

// The instrument operations compute at 100 UI with unit factors.
TEST_F(RecordedTaps, InstrumentOperations) {
    // The model is used directly, without a connected instance. Its two methods run the
    // instrument's own tap calculations.
    zttest::TapsModel device;
    size_t file = 0;
    for (const auto& r : kRecorded) {
        // Only the rows at 100 UI with both factors 1.0 are kept. There is one per source, and the
        // three rows with other factors are skipped.
        if (r.uiCount != 100 || r.spanFactor != 1.0 || r.delayFactor != 1.0) continue;
        const Source& source = kSources[r.source];
        SCOPED_TRACE(source.name);
        std::vector<int> taps(zb::kEmulationTaps, 4242);
        // The API takes a non-const char*, hence the const_cast. paths_ is only read through it.
        ASSERT_TRUE(source.file == nullptr
                            ? device.GetTapsFromLossAtNyquist(taps.data(), source.loss)
                            : device.GetTapsFromSParams(taps.data(), const_cast<char*>(paths_[file++].c_str())));
        EXPECT_EQ(taps, std::vector<int>(r.taps, r.taps + zb::kEmulationTaps));
    }
    // Fails if a file source had no 100 UI row, or if the counter got out of step with paths_.
    EXPECT_EQ(file, paths_.size());
}

// Ten channels of two 16-sample responses each.
void S21Channels(std::vector<unsigned short>& first, std::vector<unsigned short>& second) {
    // A linear congruential generator with a fixed seed. The samples are the same on every run,
    // and the recorded magnitudes depend on that.
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits of the state, reduced modulo 4096, give values from 0 to 4095.
        return static_cast<unsigned short>((state >> 16) % 4096);
    };
    using Response = std::vector<unsigned short>;
    std::vector<std::pair<Response, Response>> channels;
    // Channels 0 to 3 are random in both responses.
    for (int c = 0; c < 4; ++c) { // random
        Response a(16), b(16);
        for (auto& v : a) v = next();
        for (auto& v : b) v = next();
        channels.emplace_back(a, b);
    }
    // Channel 4 has equal responses, recorded as exactly 1 in every bin.
    Response same(16); // equal responses
    for (auto& v : same) v = next();
    channels.emplace_back(same, same);
    // Channel 5: a unit impulse at sample 0 against one of height 5 at sample 3. The recorded
    // magnitudes are 1 to within rounding, so neither the delay nor the larger height changes
    // them.
    Response impulse(16, 0), later(16, 0); // an impulse and a later, larger one
    impulse[0] = 1;
    later[3] = 5;
    channels.emplace_back(impulse, later);
    // Channel 6: the flat second response has zero DFT bins everywhere except bin 0, and the
    // recorded magnitudes there are infinite.
    Response random(16), flat(16, 7); // a flat second response: zero bins
    for (auto& v : random) v = next();
    channels.emplace_back(random, flat);
    // Channel 7: both responses are flat, so both spectra are zero outside bin 0, and the recorded
    // magnitudes are NaN.
    channels.emplace_back(Response(16, 3), flat); // zero bins in both
    // Channel 8: the first response sums to 0, so the channel is skipped and its output must keep
    // the sentinel.
    Response silent(16, 0), other(16); // skipped
    for (auto& v : other) v = next();
    channels.emplace_back(silent, other);
    // Channel 9: the step rises to 800 and then holds. The falling response starts at 65535, the
    // largest unsigned short, and drops by 1000 per sample to 50535. This covers values far above
    // the 12-bit random ones.
    Response step(16), falling(16); // full-scale values
    for (int i = 0; i < 16; ++i) {
        step[i] = static_cast<unsigned short>(std::min(i, 8) * 100);
        falling[i] = static_cast<unsigned short>(65535 - i * 1000);
    }
    channels.emplace_back(step, falling);
    // Concatenated, so channel c occupies samples 16·c to 16·c + 15 of each array.
    for (const auto& c : channels) {
        first.insert(first.end(), c.first.begin(), c.first.end());
        second.insert(second.end(), c.second.begin(), c.second.end());
    }
}

// |S21| in bins 0 .. 8 of each channel.
const std::vector<double> kRecordedS21[] = {
        {0x1p+0, 0x1.640c74762b43cp+0, 0x1.339424cc91a7bp-2, 0x1.6504bca4190e8p+1, 0x1.b37e9ce7e75bcp-1, 0x1.4967544fe9d8fp-1, 0x1.9a4c22e7cd0bp-1, 0x1.fd04ad621665ap-1, 0x1.84300e7a3daa2p-2},
        {0x1p+0, 0x1.4ea3811c3e213p-1, 0x1.1c36b9c15ee52p+0, 0x1.58e7affcf9388p-1, 0x1.bd28278f4bc6bp+0, 0x1.1f915b7dd095p-1, 0x1.122181f42df55p+0, 0x1.c148304712abep-1, 0x1.65e7ac6e31cc1p-2},
        {0x1p+0, 0x1.206135a8d84a6p-2, 0x1.e6842e26a56fdp-3, 0x1.07b9dd3f64efbp-1, 0x1.a032ec9c1aae1p-1, 0x1.c6bfcd26b0fc7p-2, 0x1.b914a0c31e1d5p-1, 0x1.0cbae8847fec3p+0, 0x1.a00ddb4d50e49p-1},
        {0x1p+0, 0x1.3a382f5810a53p+0, 0x1.7c4a752de7f2ep+1, 0x1.8090b2924bd89p-3, 0x1.6ce7dfb230efbp+0, 0x1.6c780b2dae9d9p+0, 0x1.a88d9cf552134p-1, 0x1.84b68e0c3d7e4p-1, 0x1.8b5aba19a2c61p-3},
        {0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0, 0x1p+0},
        {0x1p+0, 0x1.0000007a8dc74p+0, 0x1.0000004981572p+0, 0x1.0000007a8dc74p+0, 0x1p+0, 0x1.0000007a8dc74p+0, 0x1.0000004981572p+0, 0x1.0000007a8dc74p+0, 0x1p+0},
        {0x1p+0, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf},
        {0x1p+0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
        {},  // skipped: its first response sums to 0
        {0x1p+0, 0x1.a031ab37c8a0ap+2, 0x1.42fa2d217b06fp+2, 0x1.7056cfdd846f1p+2, 0x1.42fa29996b2c1p+2, 0x1.6c5976dc6d217p+2, 0x1.42fa2c6e8cdabp+2, 0x1.6b70321a262b9p+2, 0x1.42fa29996b2c1p+2},
};

TEST(RecordedS21, WithinSinglePrecisionRounding) {
    std::vector<unsigned short> first, second;
    S21Channels(first, second);
    // 160 samples per array give 10 channels.
    const int channels = static_cast<int>(first.size() / 16);
    // Ties the generator to the recorded table. A channel added to one and not the other fails
    // here, not as wrong bins.
    ASSERT_EQ(channels, static_cast<int>(std::size(kRecordedS21)));
    // Negative, so no computed frequency or magnitude for these positive rates can equal it. A
    // skipped channel is therefore visible.
    constexpr double kSentinel = -7.5;
    // The same recorded magnitudes are expected at both rates, because the rate only scales the
    // bin frequencies.
    for (double rate : {16.0, 53.125e9}) {
        SCOPED_TRACE(rate);
        // 18 doubles per channel: a (frequency, magnitude) pair for each of the 9 bins 0 to 8 of a
        // 16-sample spectrum.
        std::vector<double> out(18 * channels, kSentinel);
        // The function returns optional<bool>, and success is the engaged value true.
        EXPECT_EQ(zb::EstimateS21(channels, first.data(), second.data(), out.data(), rate), std::optional<bool>(true));
        for (int c = 0; c < channels; ++c) {
            const std::vector<double>& expected = kRecordedS21[c];
            for (int k = 0; k < 9; ++k) {
                SCOPED_TRACE(::testing::Message() << "channel " << c << ", bin " << k);
                // Bin k of channel c is at index 18·c + 2·k, with its magnitude right after it.
                const double frequency = out[18 * c + 2 * k];
                const double magnitude = out[18 * c + 2 * k + 1];
                if (expected.empty()) {
                    EXPECT_EQ(frequency, kSentinel);
                    EXPECT_EQ(magnitude, kSentinel);
                    continue;
                }
                // 0.0625 is exactly 1/16, so the frequency is compared exactly. At rate 16, bin k
                // is at frequency k.
                EXPECT_EQ(frequency, k * rate * 0.0625);
                // NaN compares unequal to everything, itself included, so it is checked with
                // isnan.
                if (std::isnan(expected[k])) {
                    EXPECT_TRUE(std::isnan(magnitude)) << magnitude;
                } else if (std::isinf(expected[k])) {
                    // An infinite expected value would make the tolerance infinite and the
                    // difference NaN, so it is compared exactly.
                    EXPECT_EQ(magnitude, expected[k]);
                } else {
                    // A relative tolerance of single-precision epsilon. For an expected value of
                    // 1.0 the allowed difference is about 1.19e-7.
                    EXPECT_NEAR(magnitude, expected[k], std::fabs(expected[k]) * FLT_EPSILON);
                }
            }
        }
    }
}

} // namespace
