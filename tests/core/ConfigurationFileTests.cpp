// The configuration vocabulary and the XML configuration-file reader: keywords, the fields each
// element fills, what a file leaves alone, and files that are malformed, oversized or no XML.
#include "core/ConfigurationFileReader.h"
#include "core/ConfigurationVocabulary.h"
#include "core/IBert.h"
#include "tests/support/ProbeBert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public record of that name

// ---- Vocabulary ---------------------------------------------------------------------------

struct KeywordCase {
    // Names the vocabulary map Lookup consults.
    const char* map;
    const char* keyword;
    // Expected result; in these cases every unknown keyword gives 0.
    int32_t value;
};

// Dispatches on the map name, and any other name, here patternType, falls through to the pattern
// map; the two clock maps' results need a cast to int32_t.
int32_t Lookup(const std::string& map, const char* keyword) {
    if (map == "eyeMode") return LookupKeyword(eyeModeMapping, keyword);
    if (map == "clockSource") return static_cast<int32_t>(LookupKeyword(clockSourceMapping, keyword));
    if (map == "clockMode") return static_cast<int32_t>(LookupKeyword(clockModeMapping, keyword));
    if (map == "fecMode") return LookupKeyword(fecModeMapping, keyword);
    if (map == "fecPattern") return LookupKeyword(fecPatternMapping, keyword);
    if (map == "tapsMode") return LookupKeyword(tapsModeMapping, keyword);
    return LookupKeyword(patternTypeMapping, keyword);
}

// The sum of all seven map sizes; tests compare it with 72 to show that neither construction nor
// lookup adds or removes entries.
size_t TotalKeywords() {
    return eyeModeMapping.size() + clockSourceMapping.size() + clockModeMapping.size() + fecModeMapping.size() +
           fecPatternMapping.size() + tapsModeMapping.size() + patternTypeMapping.size();
}

// The per-map sizes 2, 2, 7, 32, 4, 5 and 20 add up to 72 once the first object exists.
TEST(Vocabulary, EveryInstrumentObjectSeesAllSeventyTwoKeywords) {
    zttest::ProbeBert bert;
    EXPECT_EQ(eyeModeMapping.size(), 2u);
    EXPECT_EQ(clockSourceMapping.size(), 2u);
    EXPECT_EQ(clockModeMapping.size(), 7u);
    EXPECT_EQ(fecModeMapping.size(), 32u);
    EXPECT_EQ(fecPatternMapping.size(), 4u);
    EXPECT_EQ(tapsModeMapping.size(), 5u);
    EXPECT_EQ(patternTypeMapping.size(), 20u);
    // A second object changes nothing.
    zttest::ProbeBert second;
    // A copy constructed from an object must not add entries either.
    zttest::ProbeBert copy(second);
    EXPECT_EQ(TotalKeywords(), 72u);
}

// After FillConfigurationVocabulary a keyword must match its enumerator name exactly: a change of
// case, a trailing space, an empty string or a null pointer gives 0, as does the pattern spelling
// FEC_Disabled looked up in the mode map.
TEST(Vocabulary, KeywordsAreTheEnumeratorNamesAndCaseSensitive) {
    FillConfigurationVocabulary();
    const KeywordCase cases[] = {
        {"eyeMode", "PAM4", 0},
        {"eyeMode", "NRZ", 1},
        {"eyeMode", "nrz", 0},
        {"eyeMode", "Nrz", 0},
        {"clockSource", "EXTERNAL", 0},
        {"clockSource", "INTERNAL", 1},
        {"clockMode", "EXTERNAL", 1},
        {"clockMode", "MONITORCLK_CH0toCH3", 0},
        {"clockMode", "MONITORCLK_CH4toCH7", 3},
        {"clockMode", "CleanCLK", 6},
        {"clockMode", "CLEANCLK", 0},
        {"fecMode", "FEC_DISABLED", -1},
        {"fecMode", "FEC_Disabled", 0}, // the pattern's spelling is no mode
        {"fecMode", "FEC_400G_KP8_TO_KP4", 0},
        {"fecMode", "FEC_25G_KP1_TO_KP1", 11},
        {"fecMode", "FEC_50G_KS", 20},
        {"fecMode", "FEC_400G_KP", 26},
        {"fecMode", "FEC_25G_FC", 40},
        {"fecMode", "FEC_200G_KP4", 51},
        {"fecPattern", "FEC_Disabled", -1},
        {"fecPattern", "FEC_Remote_Fault", 2},
        {"tapsMode", "_10TAPS", 4},
        {"tapsMode", "_11TAPS", 2},
        {"tapsMode", "_21TAPS", 3},
        {"tapsMode", "10TAPS", 0},
        {"patternType", "PRBS31", 8},
        {"patternType", "USERDEFINED", 10},
        {"patternType", "OIFCEI31", 19},
        {"patternType", "PRBS31 ", 0},
        {"patternType", "", 0},
        {"patternType", nullptr, 0},
    };
    for (const auto& c : cases) {
        // A null keyword is printed as (null), since streaming a null char pointer is undefined.
        EXPECT_EQ(Lookup(c.map, c.keyword), c.value) << c.map << " " << (c.keyword ? c.keyword : "(null)");
    }
    // Lookups only read: the unknown keywords above were not entered.
    EXPECT_EQ(TotalKeywords(), 72u);
    // No entry exists for the lower-case keyword after its lookup, so a lookup does not insert.
    EXPECT_EQ(eyeModeMapping.count("nrz"), 0u);
}

// Instrument objects made and files read on many threads at once share the maps safely.
TEST(Vocabulary, ConcurrentConstructionAndLookups) {
    // Eight threads each construct 200 instrument objects and parse a text whose FEC mode is
    // unknown; each parse must succeed with NRZ, the first FEC mode and PRBS13.
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own slot, so the counters need no lock.
    std::vector<int> seen(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &seen] {
            for (int k = 0; k < 200; ++k) {
                zttest::ProbeBert bert;
                ConfigurationSettings config;
                // The FEC keyword changes with k, so every parse looks up a different unknown
                // keyword.
                const std::string text = "<c><eyemode>NRZ</eyemode><FECMode>unknown" + std::to_string(k) +
                                         "</FECMode><txPattern><PATTERN>PRBS13</PATTERN></txPattern></c>";
                if (ReadConfigurationText(text.data(), text.size(), config) && config.eyeMode == NRZ &&
                    config.fecMode == FEC_400G_KP8_TO_KP4 && config.txPattern[0] == PRBS13) {
                    ++seen[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int count : seen) EXPECT_EQ(count, 200);
    // None of the 1600 distinct unknown keywords entered a map.
    EXPECT_EQ(TotalKeywords(), 72u);
}

// ---- Reader -------------------------------------------------------------------------------

// A record whose every byte is defined, with values a file can visibly change.
ConfigurationSettings Base() {
    ConfigurationSettings c;
    // Zeroing the whole record first defines its padding bytes, which Same compares.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.lineRate = 10.3125;
    // Eye mode 3 matches neither keyword value (PAM4 0, NRZ 1), so any eye-mode write shows.
    c.eyeMode = IBERT_EYEMODE_POPLAR(3);
    c.grayCoding = true;
    c.clockSource = IBERT_CLOCKSOURCE::INTERNAL;
    c.clockMode = IBERT_CLOCKMODE::CleanCLK;
    c.divider = 7;
    c.fecEnabled = true;
    c.fecMode = FEC_200G_KP4;
    c.fecPattern = FEC_Remote_Fault;
    c.tapsMode = _21TAPS;
    c.ieeeMode = true;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        // Even channels true, odd ones false.
        c.allTaps[ch] = ch % 2 == 0;
        c.txPattern[ch] = PRBS58;
        c.rxPattern[ch] = SSPRQ;
        c.amplitude[ch] = 400 + ch;
        AdvancedAmplitude& a = c.advancedAmplitude[ch];
        a.mainTap = 100 + ch;
        a.postEmphasis = 200 + ch;
        a.preEmphasis = 300 + ch;
        a.innerLevel = 400 + ch;
        a.outterLevel = 500 + ch;
        a.scalingLevel = 600 + ch;
        // Each tap is 1000 x channel + tap, so channel 2's tap 7 is 2007 and a stray tap shows
        // which channel it came from.
        for (int t = 0; t < kTapCount; ++t) a.taps[t] = 1000 * ch + t;
    }
    c.fecLinkMask = 0x0F;
    c.inputFrequency = 156.25;
    c.lineMode = 3;
    return c;
}

// Byte-wise equality of two records derived from one Base(); names the first differing byte.
::testing::AssertionResult Same(const ConfigurationSettings& expected, const ConfigurationSettings& actual) {
    const auto* a = reinterpret_cast<const unsigned char*>(&expected);
    const auto* b = reinterpret_cast<const unsigned char*>(&actual);
    for (size_t i = 0; i < sizeof(ConfigurationSettings); ++i) {
        if (a[i] != b[i]) {
            // The offset of the first differing byte locates the field that changed.
            return ::testing::AssertionFailure() << "records differ at byte " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Writes files under gtest's temporary directory and removes them when the test object is
// destroyed.
class ReaderFiles : public ::testing::Test {
protected:
    // Removes every path written; a failed removal is ignored.
    ~ReaderFiles() override {
        for (const auto& path : written_) std::remove(path.c_str());
    }
    std::string Write(const std::string& content) {
        // The test name plus a running index keeps paths distinct within one test and across
        // tests.
        const std::string path = ::testing::TempDir() + "zt_config_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(written_.size()) + ".xml";
        // Binary mode writes the bytes unchanged, NULs included; the temporary stream is closed
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        written_.push_back(path);
        return path;
    }
    // Reads through the file and through the in-memory entry; both must agree.
    bool Read(const std::string& content, ConfigurationSettings& config) {
        // The text entry works on a copy, so both entries start from the same record.
        ConfigurationSettings fromText = config;
        const bool textResult = ReadConfigurationText(content.data(), content.size(), fromText);
        const bool fileResult = ReadConfigurationFile(Write(content).c_str(), config);
        EXPECT_EQ(textResult, fileResult);
        // Both entries must leave identical bytes, not only the same result.
        EXPECT_TRUE(Same(config, fromText));
        return fileResult;
    }

    std::vector<std::string> written_;
};

// A named XML text and an edit that turns Base() into the record the read must produce.
struct ReaderCase {
    const char* name;
    std::string xml;
    std::function<void(ConfigurationSettings&)> expect; // applied to Base()
};

std::string Root(const std::string& body) { return "<configuration>" + body + "</configuration>"; }

std::string Repeat(const std::string& item, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += item;
    return out;
}

// Each case is read into Base() and must then equal Base() after its edits; every field a case
// does not edit must come through unchanged.
const ReaderCase kReaderCases[] = {
    {"every element",
     Root("<linerate>53.125</linerate><eyemode>NRZ</eyemode><grayMaping>false</grayMaping><preCoding>true</preCoding>"
          "<chipMode>1</chipMode><clockSource>EXTERNAL</clockSource><clockType>EXTERNAL</clockType><divider>-3</divider>"
          "<FEC>false</FEC><FECMode>FEC_DISABLED</FECMode><FECPattern>FEC_Idle</FECPattern><TapsMode>_10TAPS</TapsMode>"
          "<IEEEMode>false</IEEEMode><allTaps><boolean>true</boolean><boolean>true</boolean></allTaps>"
          "<txPattern><PATTERN>PRBS7</PATTERN></txPattern>"
          "<advancedAmplitude><AdvancedAmplitude><mainTap>1</mainTap><postEmphasis>2</postEmphasis>"
          "<preEmphasis>3</preEmphasis><innerLevel>4</innerLevel><outterLevel>5</outterLevel>"
          "<scalingLevel>6</scalingLevel><taps><int>-7</int><int>8</int></taps></AdvancedAmplitude></advancedAmplitude>"),
     [](ConfigurationSettings& c) {
         c.lineRate = 53.125;
         c.eyeMode = NRZ;
         c.grayCoding = false;
         c.preCoding = true;
         // The text 1 reads as true.
         c.chipMode = true;
         c.clockSource = IBERT_CLOCKSOURCE::EXTERNAL;
         c.clockMode = IBERT_CLOCKMODE::EXTERNAL;
         c.divider = -3;
         c.fecEnabled = false;
         // FEC_DISABLED is the mode keyword worth -1.
         c.fecMode = FEC_DISABLED;
         c.fecPattern = FEC_Idle;
         c.tapsMode = _10TAPS;
         c.ieeeMode = false;
         // Two allTaps entries reach channels 0 and 1 only.
         c.allTaps[0] = c.allTaps[1] = true;
         c.txPattern[0] = PRBS7;
         AdvancedAmplitude& a = c.advancedAmplitude[0];
         // The entry starts from channel 0's own record, so taps 2 onward keep Base()'s channel-0
         // values.
         a.mainTap = 1, a.postEmphasis = 2, a.preEmphasis = 3, a.innerLevel = 4, a.outterLevel = 5, a.scalingLevel = 6;
         a.taps[0] = -7, a.taps[1] = 8;
     }},
    {"lower-case keyword is unknown", Root("<eyemode>nrz</eyemode>"), [](ConfigurationSettings& c) { c.eyeMode = PAM4; }},
    {"keyword with spaces is unknown", Root("<eyemode> NRZ </eyemode>"), [](ConfigurationSettings& c) { c.eyeMode = PAM4; }},
    {"entities are expanded", Root("<eyemode>N&#82;Z</eyemode>"), [](ConfigurationSettings& c) { c.eyeMode = NRZ; }},
    {"unknown FEC mode is the first mode", Root("<FECMode>FEC_999G</FECMode>"),
     [](ConfigurationSettings& c) { c.fecMode = FEC_400G_KP8_TO_KP4; }},
    {"three patterns leave the other channels",
     Root("<txPattern><PATTERN>PRBS9_4</PATTERN><PATTERN>LIN</PATTERN><PATTERN>bogus</PATTERN></txPattern>"),
     [](ConfigurationSettings& c) {
         // The unknown keyword bogus becomes PRBS7; channels 3 and beyond keep PRBS58.
         c.txPattern[0] = PRBS9_4;
         c.txPattern[1] = LIN;
         c.txPattern[2] = PRBS7;
     }},
    {"any root name", "<somethingElse><divider>12</divider></somethingElse>",
     [](ConfigurationSettings& c) { c.divider = 12; }},
    {"first element of a name wins; deeper ones are not read",
     Root("<divider>1</divider><divider>2</divider><group><linerate>99</linerate></group>"),
     [](ConfigurationSettings& c) { c.divider = 1; }},
    {"empty root changes nothing", Root(""), [](ConfigurationSettings&) {}},
    {"missing elements leave their fields", Root("<linerate>25.78125</linerate>"),
     [](ConfigurationSettings& c) { c.lineRate = 25.78125; }},
    {"texts that do not convert leave their fields",
     Root("<linerate>fast</linerate><divider>x</divider><FEC>maybe</FEC><grayMaping/><IEEEMode></IEEEMode>"),
     [](ConfigurationSettings&) {}},
    {"a line rate that is no finite number is not taken", Root("<linerate>nan</linerate>"), [](ConfigurationSettings&) {}},
    {"an infinite line rate is not taken", Root("<linerate>inf</linerate>"), [](ConfigurationSettings&) {}},
    {"empty keywords count as unknown",
     Root("<eyemode/><clockType></clockType><TapsMode/><txPattern><PATTERN/><PATTERN></PATTERN></txPattern>"),
     [](ConfigurationSettings& c) {
         // Each empty keyword yields its map's 0 value: PAM4, MONITORCLK_CH0toCH3, _3TAPS and
         // PRBS7.
         c.eyeMode = PAM4;
         c.clockMode = IBERT_CLOCKMODE::MONITORCLK_CH0toCH3;
         c.tapsMode = _3TAPS;
         c.txPattern[0] = c.txPattern[1] = PRBS7;
     }},
    {"a keyword element holding an element counts as unknown", Root("<eyemode><x>NRZ</x></eyemode>"),
     [](ConfigurationSettings& c) { c.eyeMode = PAM4; }},
    {"more than sixteen patterns",
     Root("<txPattern>" + Repeat("<PATTERN>SQ16</PATTERN>", 40) + "</txPattern>"),
     [](ConfigurationSettings& c) {
         // Only the first sixteen of the forty entries are taken.
         for (auto& p : c.txPattern) p = SQ16;
     }},
    {"more than sixteen allTaps entries", Root("<allTaps>" + Repeat("<boolean>false</boolean>", 17) + "</allTaps>"),
     [](ConfigurationSettings& c) {
         for (auto& t : c.allTaps) t = false;
     }},
    {"a boolean that does not convert repeats the previous entry",
     Root("<allTaps><boolean>yes</boolean><boolean>false</boolean><boolean>-?</boolean><boolean>1</boolean></allTaps>"),
     [](ConfigurationSettings& c) {
         c.allTaps[0] = true; // channel 0's own value
         c.allTaps[1] = false;
         // -? does not convert, so channel 2 repeats channel 1's false.
         c.allTaps[2] = false;
         // The text 1 converts to true.
         c.allTaps[3] = true;
     }},
    {"other children of a list are skipped",
     Root("<txPattern><pattern>PRBS13</pattern><PATTERN>PRBS15</PATTERN><!--x--><PATTERN>PRBS16</PATTERN></txPattern>"),
     [](ConfigurationSettings& c) {
         // The lower-case pattern element and the comment are skipped, so PRBS15 is the first
         // entry.
         c.txPattern[0] = PRBS15;
         c.txPattern[1] = PRBS16;
     }},
    {"an entry repeats what it leaves out from the previous one",
     Root("<advancedAmplitude><AdvancedAmplitude><mainTap>11</mainTap><innerLevel>12</innerLevel>"
          "<taps><int>1</int><int>2</int><int>3</int></taps></AdvancedAmplitude>"
          "<AdvancedAmplitude><postEmphasis>21</postEmphasis><mainTap>bad</mainTap>"
          "<taps><int>9</int><int>?</int></taps></AdvancedAmplitude>"
          "<AdvancedAmplitude/></advancedAmplitude>"),
     [](ConfigurationSettings& c) {
         AdvancedAmplitude first = c.advancedAmplitude[0]; // the holding record starts as channel 0's
         first.mainTap = 11;
         first.innerLevel = 12;
         first.taps[0] = 1, first.taps[1] = 2, first.taps[2] = 3;
         // The second entry starts from the first, and bad leaves mainTap at 11.
         AdvancedAmplitude second = first;
         second.postEmphasis = 21;
         // The ? does not convert and repeats the previous tap 9.
         second.taps[0] = 9, second.taps[1] = 9;
         c.advancedAmplitude[0] = first;
         c.advancedAmplitude[1] = second;
         // The empty third entry copies the second unchanged; channels 3 and up keep their Base()
         // records.
         c.advancedAmplitude[2] = second;
     }},
    {"more than twenty-one taps and sixteen entries",
     Root("<advancedAmplitude>" +
          Repeat("<AdvancedAmplitude><mainTap>5</mainTap><taps>" + Repeat("<int>-4</int>", 30) + "</taps></AdvancedAmplitude>",
                 20) +
          "</advancedAmplitude>"),
     [](ConfigurationSettings& c) {
         AdvancedAmplitude holding = c.advancedAmplitude[0];
         holding.mainTap = 5;
         // Of twenty entries of thirty taps, only kTapCount taps and sixteen entries are taken.
         for (auto& t : holding.taps) t = -4;
         for (auto& a : c.advancedAmplitude) a = holding;
     }},
    {"an entry without taps keeps the holding taps",
     Root("<advancedAmplitude><AdvancedAmplitude><scalingLevel>90</scalingLevel></AdvancedAmplitude>"
          "<AdvancedAmplitude><taps/></AdvancedAmplitude></advancedAmplitude>"),
     [](ConfigurationSettings& c) {
         AdvancedAmplitude holding = c.advancedAmplitude[0];
         holding.scalingLevel = 90;
         // Neither a missing taps element nor an empty one changes the holding taps.
         c.advancedAmplitude[0] = c.advancedAmplitude[1] = holding;
     }},
};

// Drives the whole case table through Read, which also checks that the text and file entries
// agree.
TEST_F(ReaderFiles, ElementsFillTheirFieldsAndNothingElse) {
    for (const auto& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        ConfigurationSettings actual = Base();
        ConfigurationSettings expected = Base();
        c.expect(expected);
        ASSERT_TRUE(Read(c.xml, actual));
        EXPECT_TRUE(Same(expected, actual));
    }
}

TEST_F(ReaderFiles, SampleShippedWithTheExampleHost) {
    ConfigurationSettings config = Base();
    // ZT_SAMPLE_CONFIGURATION names the sample file the build supplies.
    ASSERT_TRUE(ReadConfigurationFile(ZT_SAMPLE_CONFIGURATION, config));
    EXPECT_EQ(config.lineRate, 53.125);
    EXPECT_EQ(config.eyeMode, PAM4);
    EXPECT_EQ(config.clockSource, IBERT_CLOCKSOURCE::INTERNAL);
    EXPECT_EQ(config.clockMode, IBERT_CLOCKMODE::REFCLK);
    EXPECT_EQ(config.fecMode, FEC_DISABLED);
    EXPECT_EQ(config.tapsMode, _7TAPS);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(config.txPattern[ch], PRBS31);
    // The sample lists four patterns, so channel 4 keeps Base()'s PRBS58.
    EXPECT_EQ(config.txPattern[4], PRBS58);
    EXPECT_EQ(config.advancedAmplitude[2].taps[4], -150);
    // The holding record starts as channel 0's in Base(), whose tap 7 is 1000 x 0 + 7.
    EXPECT_EQ(config.advancedAmplitude[2].taps[7], 7); // past the file's taps: the holding record's
}

// Files that cannot be loaded: one line on the standard error stream, false, the record as it was.
TEST_F(ReaderFiles, UnloadableFilesAreReportedAndChangeNothing) {
    std::string deep;
    // 5000 nested opening tags exceed the depth the parser accepts.
    for (int k = 0; k < 5000; ++k) deep += "<a>";
    // The explicit length keeps the embedded NUL bytes in the string.
    const std::string binary("\x00\x01\xff\xfe<\x00>", 7);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", ::testing::TempDir() + "zt_config_no_such_file.xml"},
        {"no XML at all", Write("linerate = 53.125\neyemode = NRZ\n")},
        {"binary bytes", Write(binary)},
        {"empty file", Write("")},
        {"unclosed element", Write("<configuration><linerate>53.125</linerate>")},
        {"mismatched tags", Write("<configuration><eyemode>NRZ</eyemode2></configuration>")},
        {"trailing text after the root", Write("<c><divider>3</divider></c>junk")},
        {"only a declaration and a comment", Write("<?xml version=\"1.0\"?><!-- nothing -->")},
        {"nesting deeper than the parser allows", Write(deep)},
        {"a directory", ::testing::TempDir()},
    };
    // Each path is read into a fresh Base() with the standard error stream captured.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationSettings config = Base();
        ::testing::internal::CaptureStderr();
        const bool result = ReadConfigurationFile(c.path.c_str(), config);
        // Every failure prints exactly this line and nothing else.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error loading XML file!\n");
        EXPECT_FALSE(result);
        EXPECT_TRUE(Same(Base(), config));
    }
    ConfigurationSettings config = Base();
    ::testing::internal::CaptureStderr();
    // A null path is reported like any failure; the text entry with a null buffer also fails, and
    // neither changes the record.
    EXPECT_FALSE(ReadConfigurationFile(nullptr, config));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error loading XML file!\n");
    EXPECT_FALSE(ReadConfigurationText(nullptr, 0, config));
    EXPECT_TRUE(Same(Base(), config));
}

// A large file (many list entries, a long keyword) is read whole; only 16 entries count.
TEST_F(ReaderFiles, HugeFile) {
    // One mebibyte of N is an unknown eye-mode keyword, so the eye mode becomes PAM4.
    std::string body = "<eyemode>" + std::string(1 << 20, 'N') + "</eyemode><txPattern>";
    // Two hundred thousand entries alternating CJT and PRBS23, of which only the first sixteen are
    // used.
    for (int k = 0; k < 200000; ++k) body += k % 2 ? "<PATTERN>PRBS23</PATTERN>" : "<PATTERN>CJT</PATTERN>";
    body += "</txPattern><divider>9</divider>";
    ConfigurationSettings config = Base();
    ASSERT_TRUE(Read(Root(body), config));
    EXPECT_EQ(config.eyeMode, PAM4);
    // The divider after the long list is still read.
    EXPECT_EQ(config.divider, 9);
    for (int ch = 0; ch < kMaxChannels; ++ch) EXPECT_EQ(config.txPattern[ch], ch % 2 ? PRBS23 : CJT);
    // The one-mebibyte keyword entered no map.
    EXPECT_EQ(TotalKeywords(), 72u);
}

// ---- Loading into an instrument object ------------------------------------------------------

// The file reader as the models that read configuration files use it.
class FileModel : public zttest::ProbeBert {
public:
    using ProbeBert::ProbeBert;
    // Hands the path, the record and this object's errorStatus to LoadConfigurationFile; the last
    // flag is ignored.
    bool LoadConfigurationFromFile(const char* path, ConfigurationSettings& config, bool) override {
        return LoadConfigurationFile(*this, path, config, errorStatus);
    }
    // Keeps each record and apply flag it receives, writes the refusal status when one is set and
    // returns the configured answer.
    bool SetActiveConfig(ConfigurationSettings config, bool apply) override {
        received.push_back(config);
        applied.push_back(apply);
        if (refusal != 0) errorStatus = refusal;
        return answer;
    }
    std::vector<ConfigurationSettings> received;
    std::vector<bool> applied;
    bool answer = false;
    int32_t refusal = 0; // the status a refusing apply leaves; 0 leaves it alone
};

// Each case loads a one-element file into Base(). The load returns the apply's answer, and the
// model receives exactly one record equal to what the file produced, with apply false. The status
// ends as kStatusFailed unless the apply writes its own.
TEST_F(ReaderFiles, LoadingHandsTheRecordToTheModelAndAnswersItsApply) {
    // The apply's answer is the load's; an apply that gives no reason of its own fails with 1,
    // not with what an earlier call left.
    struct Case {
        const char* name;
        bool answer;
        int32_t refusal;
        int32_t status;
    };
    const Case cases[] = {
        {"taken", true, 0, kStatusFailed},
        {"refused without a reason", false, 0, kStatusFailed},
        {"refused with its own reason", false, kStatusNotSupported, kStatusNotSupported},
    };
    const std::string path = Write(Root("<eyemode>NRZ</eyemode>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileModel model;
        model.answer = c.answer;
        model.refusal = c.refusal;
        // kStatusOutOfRange stands for what an earlier call left; no case may end with it.
        model.errorStatus = kStatusOutOfRange;
        ConfigurationSettings config = Base();
        EXPECT_EQ(model.LoadConfigurationFromFile(path.c_str(), config, true), c.answer);
        EXPECT_EQ(model.GetErrorStatus(), c.status);
        ConfigurationSettings expected = Base();
        expected.eyeMode = NRZ;
        EXPECT_TRUE(Same(expected, config));
        ASSERT_EQ(model.received.size(), 1u);
        EXPECT_TRUE(Same(expected, model.received[0]));
        // The load passes apply false although true was requested.
        EXPECT_FALSE(model.applied[0]);
    }

    // Nothing reaches the model from a file that cannot be loaded, and its status stays.
    FileModel model;
    model.errorStatus = kStatusOutOfRange;
    ConfigurationSettings config = Base();
    ::testing::internal::CaptureStderr();
    // A missing file fails before any apply and prints the reader's error line.
    EXPECT_FALSE(model.LoadConfigurationFromFile("/nonexistent/config.xml", config, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error loading XML file!\n");
    EXPECT_TRUE(model.received.empty());
    EXPECT_EQ(model.GetErrorStatus(), kStatusOutOfRange);
    EXPECT_TRUE(Same(Base(), config));

    // The generic instrument reads no files.
    zttest::ProbeBert generic;
    EXPECT_FALSE(generic.LoadConfigurationFromFile(path.c_str(), config, true));
    // The generic load fails with status 1.
    EXPECT_EQ(generic.GetErrorStatus(), 1);
}

} // namespace
