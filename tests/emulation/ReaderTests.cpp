// The S-parameter reader: option lines, number formats, units, what counts as a comment or a
// data line, and the files it refuses, read from files the tests write and from their text.
#include "emulation/TXEmulation.h"
#include "tests/emulation/TempFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ZT::BertAcquisitionManager::S21Table;
using ZT::BertAcquisitionManager::TXEmulation;
using Entries = std::vector<std::pair<double, std::complex<double>>>;

// What a failed read must leave in the caller's map.
const S21Table kSentinel{{123.0, {9.0, 9.0}}};

// columnForm selects the decibel-column reader instead of the option-line format. expected is read
// only when accepted is true.
struct ReaderCase {
    const char* name;
    std::string text;
    bool columnForm;
    bool accepted;
    Entries expected; // when accepted
};

// In the magnitude-angle example, S21 is the second pair, 0.5 at -45 degrees. That gives
// 0.5·cos(-45°) ≈ 0.35355 and -0.35355 at 1 GHz = 1e9 Hz. Note that a lower-case "s" is refused
// while a lower-case "hz", "khz" or "ri" is accepted. An equal frequency read later overwrites the
// earlier entry.
std::vector<ReaderCase> Cases() {
    const double dbMagnitude = 0.5011872336272722; // 10^(-6/20)
    return {
            {"magnitude-angle example", "# GHz S MA R 50\n1 0.9 0 0.5 -45 0.5 -45 0.9 0\n", false, true,
             {{1e9, {0.3535533905932738, -0.35355339059327373}}}},
            {"dB at 90 degrees", "# MHz S DB R 50\n2 0 0 -6 90 0 0 0 0\n", false, true,
             {{2e6, {dbMagnitude * std::cos(90 * 0.017453292519943295), dbMagnitude}}}},
            {"lower-case s refused", "# hz s ri r 50\n1 0 0 0.3 0.4 0 0 0 0\n", false, false, {}},
            {"kHz and ri accepted", "# khz S ri R 50\n2 0 0 0.3 0.4 0 0 0 0\n", false, true, {{2e3, {0.3, 0.4}}}},
            {"later equal frequency wins", "# Hz S RI R 50\n5 0 0 1 0 0 0 0 0\n5 0 0 2 0 0 0 0 0\n", false, true,
             {{5.0, {2.0, 0.0}}}},
            {"space-led ! is a data line", "# Hz S RI R 50\n ! not a comment\n", false, false, {}},
            {"runs of spaces", "#  Hz   S RI  R 50\n  7   0 0  0.25    0.5 0 0 0   0\n", false, true,
             {{7.0, {0.25, 0.5}}}},
            {"comments and empty lines", "! header\n\n# GHz S RI R 50\n!\n1 0 0 0.1 0.2 0 0 0 0\n", false, true,
             {{1e9, {0.1, 0.2}}}},
            {"ascending whatever the file order", "# Hz S RI R 50\n3 0 0 3 0 0 0 0 0\n1 0 0 1 0 0 0 0 0\n", false,
             true, {{1.0, {1.0, 0.0}}, {3.0, {3.0, 0.0}}}},
            {"a later option line changes the reading", "# Hz S RI R 50\n1 0 0 1 2 0 0 0 0\n# kHz S MA R 50\n1 0 0 1 0 0 0 0 0\n",
             false, true, {{1.0, {1.0, 2.0}}, {1e3, {1.0, 0.0}}}},
            {"unknown format letter keeps the format", "# Hz S MA R 50\n# Hz S X R 50\n1 0 0 2 90 0 0 0 0\n", false,
             true, {{1.0, {2.0 * std::cos(90 * 0.017453292519943295), 2.0}}}},
            {"text without a number reads 0", "# Hz S RI R 50\n1 0 0 abc 0.5 0 0 0 0", false, true, {{1.0, {0.0, 0.5}}}},
            {"only comments and an option line", "! nothing\n# GHz S MA R 50\n", false, true, {}},
            {"empty text", "", false, true, {}},
            // Mended: line ends of other systems, fields the format requires, values a map cannot hold.
            {"CRLF line ends", "# GHz S RI R 50\r\n\r\n1 0 0 0.1 0.2 0 0 0 0\r\n", false, true, {{1e9, {0.1, 0.2}}}},
            {"lone CR and white-space lines", "# Hz S RI R 50\n\r\n  \t \n3 0 0 1 1 0 0 0 0", false, true,
             {{3.0, {1.0, 1.0}}}},
            {"five fields", "# Hz S RI R 50\n1 0 0 0.3 0.4\n", false, false, {}},
            {"ten fields", "# Hz S RI R 50\n1 0 0 0.3 0.4 0 0 0 0 0\n", false, false, {}},
            {"data before the option line", "2 0 0 0.3 0.4 0 0 0 0\n# Hz S RI R 50\n", false, false, {}},
            {"zero frequency before the option line", "0 0 0 0.3 0.4 0 0 0 0\n", false, false, {}},
            {"negative frequency", "# Hz S RI R 50\n-1 0 0 0.3 0.4 0 0 0 0\n", false, false, {}},
            {"nan frequency", "# Hz S RI R 50\nnan 0 0 0.3 0.4 0 0 0 0\n", false, false, {}},
            {"nan value", "# Hz S RI R 50\n1 0 0 nan 0.4 0 0 0 0\n", false, false, {}},
            {"infinite dB value", "# Hz S DB R 50\n1 0 0 1e309 0 0 0 0 0\n", false, false, {}},
            {"frequency overflowing its unit", "# GHz S RI R 50\n1e300 0 0 1 0 0 0 0 0\n", false, false, {}},
            {"short option line", "# GHz S\n1 0 0 0.3 0.4 0 0 0 0\n", false, false, {}},
            {"tab-separated fields form one", "# Hz S RI R 50\n1\t0\t0\t1\t0\t0\t0\t0\t0\n", false, false, {}},
            // The decibel-column form: frequency, dB and an optional angle in radians; no units.
            {"column form", "1000 -6 1.5707963267948966\n2000 0\n! 3\n", true, true,
             {{0.0, {std::pow(10.0, 3.0 / 20.0), 0.0}}, // "!" reads as 0 Hz here
              {1000.0, {dbMagnitude * std::cos(1.5707963267948966), dbMagnitude}},
              {2000.0, {1.0, 0.0}}}},
            {"column form keeps empty fields", "5  2\n\n7\n", true, true,
             {{5.0, {std::cos(2.0), std::sin(2.0)}}}},
            {"column form refuses a negative frequency", "-5 0\n", true, false, {}},
    };
}

// The map is walked in ascending key order, so expected entries must be listed from the lowest
// frequency up. The 1e-15 tolerance is absolute.
void ExpectTable(const S21Table& actual, const Entries& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    auto it = actual.begin();
    for (const auto& entry : expected) {
        EXPECT_DOUBLE_EQ(it->first, entry.first);
        EXPECT_NEAR(it->second.real(), entry.second.real(), 1e-15);
        EXPECT_NEAR(it->second.imag(), entry.second.imag(), 1e-15);
        ++it;
    }
}

// Each case is read both from its text and from a file holding the same text, and the two must
// agree. A refused read must leave the map equal to the sentinel, which shows the reader writes
// only when it accepts.
TEST(S21Reader, FilesAndTextsReadAlike) {
    zttest::TempFiles files;
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        S21Table fromText = kSentinel;
        S21Table fromFile = kSentinel;
        const bool textResult = TXEmulation::ParseS21(c.text, fromText, c.columnForm);
        const bool fileResult = TXEmulation::LoadS21(files.Write(c.text).c_str(), fromFile, c.columnForm);
        EXPECT_EQ(textResult, c.accepted);
        EXPECT_EQ(fileResult, c.accepted);
        if (c.accepted) {
            ExpectTable(fromText, c.expected);
            ExpectTable(fromFile, c.expected);
        } else {
            EXPECT_EQ(fromText, kSentinel);
            EXPECT_EQ(fromFile, kSentinel);
        }
    }
}

// The magnitude-angle example must match the two doubles exactly, not just within the 1e-15 of the
// table test.
TEST(S21Reader, TheMagnitudeAngleExampleIsExact) {
    S21Table table;
    ASSERT_TRUE(TXEmulation::ParseS21("# GHz S MA R 50\n1 0.9 0 0.5 -45 0.5 -45 0.9 0\n", table, false));
    ASSERT_EQ(table.count(1e9), 1u);
    EXPECT_EQ(table[1e9].real(), 0.3535533905932738);
    EXPECT_EQ(table[1e9].imag(), -0.35355339059327373);
}

TEST(S21Reader, UnreadablePathsLeaveTheMapAlone) {
    zttest::TempFiles files;
    // Both a missing file and a directory, the temporary directory itself, must be refused without
    // touching the map.
    for (const std::string& path : {files.Missing(), ::testing::TempDir()}) {
        SCOPED_TRACE(path);
        S21Table table = kSentinel;
        EXPECT_FALSE(TXEmulation::LoadS21(path.c_str(), table, false));
        EXPECT_EQ(table, kSentinel);
    }
    S21Table table = kSentinel;
    EXPECT_FALSE(TXEmulation::LoadS21(nullptr, table, false));
    EXPECT_EQ(table, kSentinel);
}

// A format value outside the named ones (7) reads as real-imaginary. MA at 180° gives -2 with an
// imaginary part of about 2·sin(π) ≈ 2.4e-16, hence the tolerance. DB -20 is 10^(-20/20) = 0.1.
TEST(S21Reader, ReadAmplitudeFormats) {
    using F = TXEmulation::AMPLITUDEFORMAT;
    EXPECT_EQ(TXEmulation::ReadAmplitude(TXEmulation::RI, 0.3, -0.4), std::complex<double>(0.3, -0.4));
    EXPECT_EQ(TXEmulation::ReadAmplitude(static_cast<F>(7), 0.3, -0.4), std::complex<double>(0.3, -0.4));
    const auto ma = TXEmulation::ReadAmplitude(TXEmulation::MA, 2.0, 180.0);
    EXPECT_DOUBLE_EQ(ma.real(), -2.0);
    EXPECT_NEAR(ma.imag(), 0.0, 1e-15);
    const auto db = TXEmulation::ReadAmplitude(TXEmulation::DB, -20.0, 0.0);
    EXPECT_DOUBLE_EQ(db.real(), 0.1);
    EXPECT_EQ(db.imag(), 0.0);
}

// A host that reads numbers with a decimal comma: the reader still takes "0.5" as one half. The
// locale is built for the test, since the machine need not have one installed.
TEST(S21Reader, ReadsNumbersInTheCLocaleWhateverTheHostSet) {
    zttest::TempFiles files;
    const std::string source = files.Write(
            "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", ".src");
    // The process id keeps concurrent test runs from sharing, or removing, each other's locale
    // directory.
    const std::string directory = ::testing::TempDir() + "zt_emulation_locale_" + std::to_string(::getpid());
    const std::string command = "mkdir -p '" + directory + "' && localedef -c -i '" + source + "' '" + directory +
                                "/xx_XX' >/dev/null 2>&1";
    (void)std::system(command.c_str()); // warns, and answers 1, about the categories it leaves out
    ::setenv("LOCPATH", directory.c_str(), 1);
    // The compiled locale is found only through LOCPATH. If setlocale fails here, the build of the
    // locale failed and the test cannot proceed.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "xx_XX"), nullptr);
    EXPECT_EQ(std::strtod("0,5", nullptr), 0.5) << "the host's own reading uses the comma";

    S21Table table;
    const bool read = TXEmulation::ParseS21("# Hz S RI R 50\n1.5 0 0 0.5 0.25 0 0 0 0\n", table, false);
    // The C locale and the environment are restored before the assertions below, so that a failing
    // ASSERT, which returns early, does not leave the process reading decimal commas.
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    (void)std::system(("rm -rf '" + directory + "'").c_str());
    ASSERT_TRUE(read);
    // 1.5 and 0.5 read as one and a half and one half, even though the host's strtod was reading
    // commas when the text was parsed.
    ExpectTable(table, {{1.5, {0.5, 0.25}}});
}

} // namespace
