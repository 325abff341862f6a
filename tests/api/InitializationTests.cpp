// Initialising an instance, the board identifier and information, the capability words, the
// calibration summary and the calibration loads and saves.
#include "core/FWOptions.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/RawPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace zb = ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using Lines = std::vector<std::string>;

// The generic object with the calibration operations of a model, each call noted.
class CalibratedModel : public zttest::ProbeBert {
public:
    using IBert::jitterCalibrationValid;
    using IBert::noiseCalibrationValid;
    using ProbeBert::ProbeBert;

    // Each overridden call appends its name and arguments here in call order, so tests can compare
    // the exact sequence the library drove.
    Lines calls;
    // What InitializeCalibrations returns. The noise-mode cases set it false, and then the
    // device's configuration is not read.
    bool calibrationsRead = true;
    // What GetActiveConfig returns.
    bool configurationRead = true;
    // The noise eye mode that GetActiveConfig reports back to the library.
    zb::IBERT_EYEMODE_POPLAR noiseEyeMode = zb::PAM4;
    // How many SJ values LoadSJCalibrationValues appends. Setting it to 130 shows the library
    // cutting the list at the host array's 120.
    size_t sjValueCount = 120;

    bool InitializeCalibrations(bool force) override {
        calls.push_back("InitializeCalibrations(" + std::to_string(force) + ")");
        return calibrationsRead;
    }
    bool GetActiveConfig(zb::ConfigurationSettings& config, bool reRead) override {
        calls.push_back("GetActiveConfig(" + std::to_string(reRead) + ")");
        config.noiseEyeMode = noiseEyeMode;
        return configurationRead;
    }
    bool SetNoiseEyeMode(zb::IBERT_EYEMODE_POPLAR mode, bool apply) override {
        calls.push_back("SetNoiseEyeMode(" + std::to_string(mode) + "," + std::to_string(apply) + ")");
        return true;
    }
    bool LoadSJCalibrationValues(int channel, std::vector<double>& values, bool second, bool force) override {
        calls.push_back("LoadSJCalibrationValues(" + std::to_string(channel) + "," + std::to_string(second) + "," +
                        std::to_string(force) + ")");
        // Value i is i/4, so the entry at index 119 is 29.75, which the load test compares with
        // 119 / 4.0.
        for (size_t i = 0; i < sjValueCount; ++i) values.push_back(static_cast<double>(i) / 4);
        return true;
    }
    bool LoadNoiseCalibrationValues(int channel, std::vector<double>& values, bool force) override {
        calls.push_back("LoadNoiseCalibrationValues(" + std::to_string(channel) + "," + std::to_string(force) + ")");
        // Exactly two noise values, so the load test can check both the count and the second
        // value.
        values = {1.5, 2.5};
        return true;
    }
    bool LoadFrequenciesofCalibration(std::vector<unsigned short>& frequencies, bool flag) override {
        calls.push_back("LoadFrequenciesofCalibration(" + std::to_string(flag) + ")");
        // Ten frequencies, 1000 up to 10000 in steps of 1000, filling the host's ten-entry array.
        for (unsigned short f = 1; f <= 10; ++f) frequencies.push_back(static_cast<unsigned short>(f * 1000));
        return true;
    }
    bool SaveCalibrationValues(int channel, int mode, std::vector<double> values, bool apply) override {
        // Each value is followed by ';' and the list sits in brackets, so an empty save shows as
        // "[]" and a nine-value save lists all nine.
        std::ostringstream out;
        out << "SaveCalibrationValues(" << channel << "," << mode << ",[";
        for (double v : values) out << v << ";";
        out << "]," << apply << ")";
        calls.push_back(out.str());
        return true;
    }
    bool SaveOptimalSettings(int channel, int mode, std::vector<int> values, bool apply) override {
        std::ostringstream out;
        out << "SaveOptimalSettings(" << channel << "," << mode << ",[";
        for (int v : values) out << v << ";";
        out << "]," << apply << ")";
        calls.push_back(out.str());
        return true;
    }
};

class Initialization : public InstanceTest {
protected:
    template <typename Model>
    Model& Connect(void (*adjust)(ztsim::Profile&) = nullptr) {
        if (adjust != nullptr) {
            ztsim::Profile profile = Sim().GetProfile();
            adjust(profile);
            Restart(profile);
        }
        models_.Use<Model>(Sim().GetProfile().boardId);
        EXPECT_EQ(Open(), BERTMGR_SUCCESS);
        logs_.Clear();
        return static_cast<Model&>(*Record().device.get());
    }

    // The next request the instrument receives goes unanswered.
    int DropRequest(int ahead = 1) {
        // Adds a no-reply fault at the request numbered LogSize() + ahead: with ahead 1 that is
        // the very next request, with 2 the one after. Returns the rule so FaultFired can confirm
        // it hit.
        return Sim().AddFault({ztsim::Fault::NoReply, static_cast<int>(Sim().LogSize()) + ahead, 0, 1});
    }

    static InstanceParams Params(const char* name) {
        // Zero-initialised, and each copy stops one byte short of its field, so both strings keep
        // a terminating zero.
        InstanceParams params{};
        std::strncpy(params.name, name, sizeof(params.name) - 1);
        std::strncpy(params.secondText, "unused", sizeof(params.secondText) - 1);
        params.extraValue = 42;
        return params;
    }
};

// ---- Initialisation -----------------------------------------------------------------------------

TEST_F(Initialization, HandleChecksFollowTheEntryRecord) {
    // Both checks run after the entry record. A null instance and an unconnected one each leave
    // "started" with no closing record.
    logs_.Clear();
    EXPECT_EQ(ztbertmgr_initializeInstance(nullptr, Params("x")), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, Params("x")), BERTMGR_NOT_CONNECTED);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_initializeInstance started", "ztbertmgr_initializeInstance started"}));
}

// The generic object reads no calibrations or configuration, and both log 0. Yet the export
// answers success once the board information and capability words were read.
TEST_F(Initialization, GenericObjectWithoutCalibrationsStillSucceeds) {
    auto& device = Connect<zttest::ProbeBert>();
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, Params("bench-7")), BERTMGR_SUCCESS);
    EXPECT_STREQ(device.instanceName, "bench-7");
    EXPECT_TRUE(device.GetInitializationStatus());
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_initializeInstance started", "InitializeInstance started",
                                       "InitializeInstance finished : 1", "InitializeCalibrations started",
                                       "InitializeCalibrations finished : 0", "GetActiveConfig started",
                                       "GetActiveConfig finished : 0", "ReadFWOptions started",
                                       "ReadFWOptions finished : 1", "ztbertmgr_initializeInstance finished : 1"}));
    // The record's function field carries the export's full signature.
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_initializeInstance(ztbertmgr*, InstanceParams)");
}

TEST_F(Initialization, NameWithoutTerminatorIsCutToFit) {
    auto& device = Connect<zttest::ProbeBert>();
    InstanceParams params{};
    // The host's name has no terminator anywhere. The export still stops, keeping 255 characters.
    std::memset(params.name, 'a', sizeof(params.name));
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, params), BERTMGR_SUCCESS);
    EXPECT_EQ(std::string(device.instanceName), std::string(255, 'a'));
}

struct NoiseCase {
    const char* name;
    uint64_t noiseWord;
    bool calibrationsRead;
    zb::IBERT_EYEMODE_POPLAR configured;
    Lines calls;
};

class NoiseEyeMode : public Initialization, public ::testing::WithParamInterface<NoiseCase> {};

// With the noise-generator word exactly 1 and a configured mode other than NRZ,
// SetNoiseEyeMode(1,1) follows the configuration read. An NRZ configuration sets nothing, and
// neither does a word of 0 or of 3. When calibrations are unreadable, the device's configuration
// is not read, the mode counts as unknown, and the mode is set.
TEST_P(NoiseEyeMode, IsSetToNrzWhereTheGeneratorIsFittedAndNotInNrz) {
    const NoiseCase& c = GetParam();
    ztsim::Profile profile = Sim().GetProfile();
    profile.capabilityWords[zb::FWOPT_NOISE_GENERATOR] = c.noiseWord;
    Restart(profile);
    auto& device = Connect<CalibratedModel>();
    device.calibrationsRead = c.calibrationsRead;
    device.noiseEyeMode = c.configured;
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, Params("n")), BERTMGR_SUCCESS);
    EXPECT_EQ(device.calls, c.calls);
    const Lines messages = logs_.Messages();
    // rfind from position 0 is a prefix test. The expected logs get the SetNoiseEyeMode pair only
    // when the last expected device call is SetNoiseEyeMode.
    const bool setsNoise = !c.calls.empty() && c.calls.back().rfind("SetNoiseEyeMode", 0) == 0;
    const std::string r = c.calibrationsRead ? "1" : "0";
    // The GetActiveConfig pair is logged in every case and carries the calibration result, even
    // when the device's own GetActiveConfig is never called.
    Lines expected{"ztbertmgr_initializeInstance started",
                   "InitializeInstance started",
                   "InitializeInstance finished : 1",
                   "InitializeCalibrations started",
                   "InitializeCalibrations finished : " + r,
                   "GetActiveConfig started",
                   "GetActiveConfig finished : " + r,
                   "ReadFWOptions started",
                   "ReadFWOptions finished : 1"};
    if (setsNoise) {
        expected.push_back("SetNoiseEyeMode started");
        // This pair closes with "Finished" and no result, unlike the others in the sequence.
        expected.push_back("SetNoiseEyeMode Finished");
    }
    expected.push_back("ztbertmgr_initializeInstance finished : 1");
    EXPECT_EQ(messages, expected);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, NoiseEyeMode,
        ::testing::Values(
                NoiseCase{"FittedInPam4",
                          1,
                          true,
                          zb::PAM4,
                          {"InitializeCalibrations(1)", "GetActiveConfig(1)", "SetNoiseEyeMode(1,1)"}},
                NoiseCase{"FittedAlreadyNrz", 1, true, zb::NRZ, {"InitializeCalibrations(1)", "GetActiveConfig(1)"}},
                // Without a configuration read the mode is unknown, and NRZ is set.
                NoiseCase{"FittedCalibrationsUnreadable",
                          1,
                          false,
                          zb::NRZ,
                          {"InitializeCalibrations(1)", "SetNoiseEyeMode(1,1)"}},
                NoiseCase{"NotFitted", 0, true, zb::PAM4, {"InitializeCalibrations(1)", "GetActiveConfig(1)"}},
                NoiseCase{"WordNotOne", 3, true, zb::PAM4, {"InitializeCalibrations(1)", "GetActiveConfig(1)"}}),
        [](const auto& info) { return std::string(info.param.name); });

TEST_F(Initialization, UnreadableBoardInformationStopsTheSequence) {
    auto& device = Connect<CalibratedModel>();
    // The first request, the board information read, goes unanswered.
    const int rule = DropRequest();
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, Params("x")), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // No calibration or configuration call reaches the device; the sequence ends after
    // InitializeInstance logs 0.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_initializeInstance started", "InitializeInstance started",
                     "InitializeInstance finished : 0", "ztbertmgr_initializeInstance finished : 0"}));
}

TEST_F(Initialization, UnreadableCapabilityWordsFailTheCall) {
    Connect<CalibratedModel>();
    // With the board information answered, the second request, the capability-word read, is
    // dropped. Its closing record reports 0 just before the export's own.
    const int rule = DropRequest(2); // after the board information
    EXPECT_EQ(ztbertmgr_initializeInstance(instance_, Params("x")), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    const Lines messages = logs_.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "ReadFWOptions finished : 0");
}

// ---- Board identifier ---------------------------------------------------------------------------

TEST_F(Initialization, BoardIdentifiersUpToTenThousandStandAsRead) {
    // Identifiers up to 10000 must come back exactly as the instrument holds them. Each pass
    // closes the connection before restarting the simulator with a fresh profile.
    for (uint16_t board : {uint16_t(8113), uint16_t(9999), uint16_t(10000)}) {
        SCOPED_TRACE(board);
        ztbertmgr_closeConnection(instance_);
        ztsim::Profile profile;
        profile.boardId = board;
        Restart(profile);
        Connect<zttest::ProbeBert>();
        ushort id = 0;
        EXPECT_EQ(ztbertmgr_boardIdReader(instance_, &id), BERTMGR_SUCCESS);
        EXPECT_EQ(id, board);
        EXPECT_EQ(logs_.Messages(),
                  (Lines{"ztbertmgr_boardIdReader started", "ztconnection_readBoardID started",
                         "ztconnection_readBoardID finished : 1", "ztbertmgr_boardIdReader finished : 1"}));
    }
}

TEST_F(Initialization, BoardIdentifierChecksAndFailures) {
    EXPECT_EQ(ztbertmgr_boardIdReader(nullptr, nullptr), BERTMGR_NULL_INSTANCE);
    // The connection check comes before the pointer check, so an unconnected instance answers
    // BERTMGR_NOT_CONNECTED even with a null pointer. Once connected, the null pointer gives
    // BERTMGR_FAILED.
    EXPECT_EQ(ztbertmgr_boardIdReader(instance_, nullptr), BERTMGR_NOT_CONNECTED);
    auto& device = Connect<zttest::ProbeBert>();
    EXPECT_EQ(ztbertmgr_boardIdReader(instance_, nullptr), BERTMGR_FAILED);
    // A failed read answers with the instrument's status.
    device.errorStatus = BERTMGR_NOT_ENABLED;
    const int rule = DropRequest();
    ushort id = 1234;
    EXPECT_EQ(ztbertmgr_boardIdReader(instance_, &id), BERTMGR_NOT_ENABLED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // A failed read sets the host's identifier to 0 rather than leaving it at 1234.
    EXPECT_EQ(id, 0);
}

// A reply whose identifier starts one byte late: the library finds it in its own copy of the
// reply and writes the host's one word only.
TEST(BoardIdentifierReply, ShiftedReplyIsCorrectedInsideTheLibrary) {
    zttest::ShortTimeouts timeouts;
    zttest::LogCapture logs;
    // A raw peer listens on the block-stream port and answers with queued bytes, so the reply's
    // layout is set byte by byte.
    zttest::RawPeer peer;
    const std::string address = zttest::ReservedAddress();
    ASSERT_TRUE(peer.Start(address, ztsim::kBlockStreamPort));
    peer.QueueReply({0xF0, 0x15, 0xB1, 0x1F}); // 0xB115 as read; 0x1FB1 = 8113 one byte on
    // Every later request gets a single zero byte.
    peer.SetDefaultReply({0x00});

    ztbertmgr* instance = ztbertmgr_createInstance();
    ztconnection* connection = ztconnection_createInstance(address.c_str());
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(ztconnection_openConnection(connection));
    // The instance is wired by hand to the raw connection and a generic device object, without the
    // usual open.
    instance->connection = connection;
    instance->device = new zttest::ProbeBert(connection);

    auto id = std::make_unique<ushort>(0); // one word: the sanitizer build sees any read beyond it
    EXPECT_EQ(ztbertmgr_boardIdReader(instance, id.get()), BERTMGR_SUCCESS);
    // Only the host's one word is written, and it holds the corrected identifier.
    EXPECT_EQ(*id, 8113);
    ztbertmgr_destroyInstance(instance);
}

// ---- Board information and capability words ----------------------------------------------------

TEST_F(Initialization, BoardInformationCrossesFieldByField) {
    // Each field gets its own value. infoLongA[1] is left as the default profile has it and is
    // expected to arrive as 0.
    Connect<zttest::ProbeBert>([](ztsim::Profile& p) {
        p.hardwareRevision = 12;
        p.firmwareVersion = 0x010203;
        p.infoWord = 0x5A5A;
        p.infoLongA[0] = 0x01020304;
        p.infoLongA[2] = 0xA0B0C0D0;
        p.hardwareAddress = 0x0000AABBCCDDEEFFull;
        for (int i = 0; i < 10; ++i) p.identBytes[i] = static_cast<uint8_t>(i + 1);
        p.adapterType = 0xFFFF;
    });
    Board_Info info;
    // Filling with 0xAB makes any field the export leaves unwritten show up in the checks.
    std::memset(&info, 0xAB, sizeof(info));
    EXPECT_EQ(ztbertmgr_getInfo(instance_, &info), BERTMGR_SUCCESS);
    EXPECT_EQ(info.boardId, Sim().GetProfile().boardId);
    EXPECT_EQ(info.hardwareRevision, 12);
    EXPECT_EQ(info.firmwareVersion, 0x010203u);
    EXPECT_EQ(info.infoWord, 0x5A5A);
    EXPECT_EQ(info.infoLong[0], 0x01020304u);
    EXPECT_EQ(info.infoLong[1], 0u);
    EXPECT_EQ(info.infoLong[2], 0xA0B0C0D0u);
    EXPECT_EQ(info.hardwareAddress, 0xAABBCCDDEEFFull);
    EXPECT_EQ(info.identBytes[0], 1);
    EXPECT_EQ(info.identBytes[9], 10);
    // Even with adapter type 0xFFFF the adapter counts as absent, and the type crosses unchanged
    // as 65535.
    EXPECT_FALSE(info.adapterPresent);
    EXPECT_EQ(info.adapterType, 65535u);
    // The GetBoardInformation pair has no result, but the initialization status read between it
    // and the closing record does.
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_getInfo started", "GetBoardInformation started",
                                       "GetBoardInformation finished", "GetInitializationStatus started",
                                       "GetInitializationStatus finished : 1", "ztbertmgr_getInfo finished : 1"}));
}

TEST_F(Initialization, UnreadBoardInformationLeavesTheHostsRecord) {
    // The handle checks come first, then the pointer check, then a failed read. The failure
    // answers the device's error status and leaves the host's record byte for byte as it was.
    EXPECT_EQ(ztbertmgr_getInfo(nullptr, nullptr), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ztbertmgr_getInfo(instance_, nullptr), BERTMGR_NOT_CONNECTED);
    auto& device = Connect<zttest::ProbeBert>();
    EXPECT_EQ(ztbertmgr_getInfo(instance_, nullptr), BERTMGR_FAILED);
    device.errorStatus = BERTMGR_NOT_ENABLED;
    const int rule = DropRequest();
    Board_Info info;
    std::memset(&info, 0xAB, sizeof(info));
    Board_Info before;
    std::memcpy(&before, &info, sizeof(info));
    EXPECT_EQ(ztbertmgr_getInfo(instance_, &info), BERTMGR_NOT_ENABLED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(0, std::memcmp(&info, &before, sizeof(info)));
}

TEST_F(Initialization, CapabilityWordsThroughBothNames) {
    Connect<zttest::ProbeBert>([](ztsim::Profile& p) {
        p.capabilityWords[0] = 0x1234;
        p.capabilityWords[20] = 0x0102030405060708ull;
        p.capabilityWords[64] = 0xBEEF;
    });
    // 65 words, indices 0 to 64; the profile sets the first, one in the middle and the last.
    ulong words[65] = {};
    // Requests logged so far, so each read can be counted from here.
    const size_t requests = Sim().LogSize();
    EXPECT_EQ(ztbertmgr_ReadFWOptions(instance_, words, false), BERTMGR_SUCCESS);
    EXPECT_EQ(words[0], 0x1234u);
    EXPECT_EQ(words[20], 0x0102030405060708ull);
    EXPECT_EQ(words[64], 0xBEEFu);
    ulong again[65] = {};
    EXPECT_EQ(ztbertmgr_readFWOptions(instance_, again, false), BERTMGR_SUCCESS);
    EXPECT_EQ(0, std::memcmp(words, again, sizeof(words)));
    EXPECT_EQ(Sim().LogSize(), requests + 1) << "the second call copies the cached words";
    EXPECT_EQ(ztbertmgr_readFWOptions(instance_, again, true), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().LogSize(), requests + 2) << "a forced call reads again";
    // A null array is refused before any request and before the entry record. The log holds only
    // the pairs of the three successful calls.
    EXPECT_EQ(ztbertmgr_ReadFWOptions(instance_, nullptr, true), BERTMGR_FAILED);
    EXPECT_EQ(Sim().LogSize(), requests + 2);
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_ReadFWOptions started", "ztbertmgr_ReadFWOptions Finished : 1",
                                       "ztbertmgr_readFWOptions started", "ztbertmgr_readFWOptions Finished : 1",
                                       "ztbertmgr_readFWOptions started", "ztbertmgr_readFWOptions Finished : 1"}));
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_ReadFWOptions(ztbertmgr*, ulong*, bool)");
}

// ---- Calibration summary ------------------------------------------------------------------------

struct DateCase {
    const char* name;
    int version;
    int year, month, day, hour, minute, second; // tm fields: years since 1900, months from 0
    BERTMGR_STATUS status;
    const char* text;
};

class CalibrationDate : public Initialization, public ::testing::WithParamInterface<DateCase> {};

// The flags are mixed (valid, noise invalid, jitter valid) so each is seen to cross on its own.
// The 'X' fill makes sure even an empty date is written with its terminator.
TEST_P(CalibrationDate, ValidityAndText) {
    const DateCase& c = GetParam();
    auto& device = Connect<CalibratedModel>();
    device.calibrationValid = true;
    device.noiseCalibrationValid = false;
    device.jitterCalibrationValid = true;
    device.calibrationVersion = c.version;
    device.calibrationDate = std::tm{};
    device.calibrationDate.tm_year = c.year;
    device.calibrationDate.tm_mon = c.month;
    device.calibrationDate.tm_mday = c.day;
    device.calibrationDate.tm_hour = c.hour;
    device.calibrationDate.tm_min = c.minute;
    device.calibrationDate.tm_sec = c.second;

    BERTMGR_CalibrationInfo info;
    std::memset(&info, 'X', sizeof(info));
    EXPECT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), c.status);
    EXPECT_STREQ(info.date, c.text);
    EXPECT_TRUE(info.calValid);
    EXPECT_FALSE(info.noiseCalValid);
    EXPECT_TRUE(info.jitterCalValid);
    // The closing record names the status by its enumerator rather than a number.
    const std::string result = c.status == BERTMGR_SUCCESS ? "BERTMGR_SUCCESS" : "BERTMGR_INVALID_CALIBRATION";
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_getCalibrationInfo started", "GetCalIsValid started", "GetCalIsValid Finished : 1",
                     "GetNoiseCalIsValid started", "GetNoiseCalIsValid Finished : 0", "GetJitterCalIsValid started",
                     "GetJitterCalIsValid Finished : 1", "GetCalibrationVersion started",
                     "GetCalibrationVersion Finished : " + std::to_string(c.version),
                     "ztbertmgr_getCalibrationInfo Finished " + result}));
}

// Versions 0 and 1 give no date, whatever the fields hold. From version 2 the text is year 1900 +
// tm_year, month tm_mon + 1, then day and time, so 123, 4, 7, 8, 9, 10 gives 2023-05-07 08:09:10.
// Accepted ranges are years 1900 to 9999, months 0 to 11, days 1 to 31, hours up to 23, minutes up
// to 59 and seconds up to 60. Anything outside answers BERTMGR_INVALID_CALIBRATION with an empty
// text, a year of INT_MAX included.
INSTANTIATE_TEST_SUITE_P(
        Cases, CalibrationDate,
        ::testing::Values(DateCase{"VersionZeroHasNoDate", 0, 123, 4, 7, 8, 9, 10, BERTMGR_SUCCESS, ""},
                          DateCase{"VersionOneHasNoDate", 1, -5, 40, 0, 0, 0, 0, BERTMGR_SUCCESS, ""},
                          DateCase{"Dated", 2, 123, 4, 7, 8, 9, 10, BERTMGR_SUCCESS, "2023-05-07 08:09:10"},
                          DateCase{"LeapSecond", 3, 8099, 11, 31, 23, 59, 60, BERTMGR_SUCCESS, "9999-12-31 23:59:60"},
                          DateCase{"FirstPossible", 2, 0, 0, 1, 0, 0, 0, BERTMGR_SUCCESS, "1900-01-01 00:00:00"},
                          DateCase{"MonthTwelve", 2, 123, 12, 7, 8, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"NegativeMonth", 2, 123, -1, 7, 8, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"YearBeforeNineteenHundred", 2, -1, 4, 7, 8, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"YearTenThousand", 2, 8100, 0, 1, 0, 0, 0, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"HugeYear", 2, 2147483647, 0, 1, 0, 0, 0, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"DayZero", 2, 123, 4, 0, 8, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"DayThirtyTwo", 2, 123, 4, 32, 8, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"HourTwentyFour", 2, 123, 4, 7, 24, 9, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"MinuteSixty", 2, 123, 4, 7, 8, 60, 10, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"SecondSixtyOne", 2, 123, 4, 7, 8, 9, 61, BERTMGR_INVALID_CALIBRATION, ""},
                          DateCase{"NegativeSecond", 2, 123, 4, 7, 8, 9, -1, BERTMGR_INVALID_CALIBRATION, ""}),
        [](const auto& info) { return std::string(info.param.name); });

TEST_F(Initialization, CalibrationSummaryChecks) {
    BERTMGR_CalibrationInfo info{};
    EXPECT_EQ(ztbertmgr_getCalibrationInfo(nullptr, &info), BERTMGR_NULL_INSTANCE);
    EXPECT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), BERTMGR_NOT_CONNECTED);
    Connect<zttest::ProbeBert>();
    // Once connected, a null summary pointer gives BERTMGR_FAILED.
    EXPECT_EQ(ztbertmgr_getCalibrationInfo(instance_, nullptr), BERTMGR_FAILED);
}

// The valid flag decides the result. Invalid answers the device's error status and logs 0; valid
// answers BERTMGR_SUCCESS and logs 1.
TEST_F(Initialization, CalibrationValidFlagIsTheResult) {
    auto& device = Connect<zttest::ProbeBert>();
    device.errorStatus = BERTMGR_NOT_ENABLED;
    EXPECT_EQ(ztbertmgr_get_calIsValid(instance_), BERTMGR_NOT_ENABLED);
    device.calibrationValid = true;
    EXPECT_EQ(ztbertmgr_get_calIsValid(instance_), BERTMGR_SUCCESS);
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_get_calIsValid started", "ztbertmgr_get_calIsValid Finished : 0",
                                       "ztbertmgr_get_calIsValid started", "ztbertmgr_get_calIsValid Finished : 1"}));
}

// ---- Calibration loads and saves ----------------------------------------------------------------

TEST_F(Initialization, LoadsDeliverListAndCount) {
    auto& device = Connect<CalibratedModel>();
    // One entry more than the documented 120, with a sentinel at the end that must survive.
    double sj[121];
    sj[120] = -1.0;
    int count = 0;
    // The two flags pass in order, so true and false reach the device as
    // LoadSJCalibrationValues(2,1,0).
    EXPECT_EQ(ztbertmgr_LoadSJCalibrationValues(instance_, 2, sj, &count, true, false), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 120);
    EXPECT_EQ(sj[119], 119 / 4.0);

    // A list longer than the documented array is cut at the array's end.
    device.sjValueCount = 130;
    EXPECT_EQ(ztbertmgr_LoadSJCalibrationValues(instance_, 2, sj, &count, false, true), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 120);
    // The count stays 120 and the sentinel past it is untouched.
    EXPECT_EQ(sj[120], -1.0);

    double noise[2] = {};
    EXPECT_EQ(ztbertmgr_LoadNoiseCalibrationValues(instance_, 1, noise, &count, true), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(noise[1], 2.5);

    ushort frequencies[10] = {};
    // The frequency export passes 1 as the device's flag and logs under the device member's name,
    // not its own.
    EXPECT_EQ(ztbertmgr_loadJitterCalibrationFrequencies(instance_, frequencies, &count), BERTMGR_SUCCESS);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(frequencies[9], 10000);

    EXPECT_EQ(device.calls, (Lines{"LoadSJCalibrationValues(2,1,0)", "LoadSJCalibrationValues(2,0,1)",
                                   "LoadNoiseCalibrationValues(1,1)", "LoadFrequenciesofCalibration(1)"}));
    EXPECT_EQ(
            logs_.Messages(),
            (Lines{"ztbertmgr_LoadSJCalibrationValues started", "ztbertmgr_LoadSJCalibrationValues Finished : 1",
                   "ztbertmgr_LoadSJCalibrationValues started", "ztbertmgr_LoadSJCalibrationValues Finished : 1",
                   "ztbertmgr_LoadNoiseCalibrationValues started", "ztbertmgr_LoadNoiseCalibrationValues Finished : 1",
                   "LoadFrequenciesofCalibration started", "LoadFrequenciesofCalibration Finished : 1"}));
}

TEST_F(Initialization, FailedLoadsLeaveCountAndArray) {
    // The generic object has no calibration data. The SJ load keeps the status it was given, the
    // noise and frequency loads answer BERTMGR_NOT_SUPPORTED, and count and arrays keep their
    // fill.
    auto& device = Connect<zttest::ProbeBert>();
    double values[120];
    for (double& v : values) v = -1.0;
    ushort frequencies[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    int count = -3;
    // The generic object's jitter load only returns false: the status stays what it was.
    device.errorStatus = BERTMGR_NOT_ENABLED;
    EXPECT_EQ(ztbertmgr_LoadSJCalibrationValues(instance_, 0, values, &count, false, false), BERTMGR_NOT_ENABLED);
    EXPECT_EQ(ztbertmgr_LoadNoiseCalibrationValues(instance_, 0, values, &count, false), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_loadJitterCalibrationFrequencies(instance_, frequencies, &count), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(count, -3);
    for (double v : values) EXPECT_EQ(v, -1.0);
    for (ushort f : frequencies) EXPECT_EQ(f, 7);
    // A null array or a null count pointer answers BERTMGR_FAILED.
    EXPECT_EQ(ztbertmgr_LoadSJCalibrationValues(instance_, 0, nullptr, &count, false, false), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_LoadNoiseCalibrationValues(instance_, 0, values, nullptr, false), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_loadJitterCalibrationFrequencies(instance_, nullptr, &count), BERTMGR_FAILED);
}

TEST_F(Initialization, SavesPassTheCountedValues) {
    auto& device = Connect<CalibratedModel>();
    double values[3] = {1.25, -2.5, 3.0};
    int settings[2] = {-1, 6};
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 1, 3, values, 3, true), BERTMGR_SUCCESS);
    // A count of 0 with a null array is accepted and saves an empty list.
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 1, 1, nullptr, 0, false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 0, 1, settings, 2, false), BERTMGR_SUCCESS);
    // The largest entries the store holds pass whole.
    double nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    int six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 2, 0, nine, 9, false), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 2, 0, six, 6, false), BERTMGR_SUCCESS);
    EXPECT_EQ(device.calls, (Lines{"SaveCalibrationValues(1,3,[1.25;-2.5;3;],1)", "SaveCalibrationValues(1,1,[],0)",
                                   "SaveOptimalSettings(0,1,[-1;6;],0)",
                                   "SaveCalibrationValues(2,0,[1;2;3;4;5;6;7;8;9;],0)",
                                   "SaveOptimalSettings(2,0,[1;2;3;4;5;6;],0)"}));
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_saveCalibrationValues started", "ztbertmgr_saveCalibrationValues Finished : 1",
                     "ztbertmgr_saveCalibrationValues started", "ztbertmgr_saveCalibrationValues Finished : 1",
                     "ztbertmgr_saveOptimalSettings started", "ztbertmgr_saveOptimalSettings Finished : 1",
                     "ztbertmgr_saveCalibrationValues started", "ztbertmgr_saveCalibrationValues Finished : 1",
                     "ztbertmgr_saveOptimalSettings started", "ztbertmgr_saveOptimalSettings Finished : 1"}));
}

TEST_F(Initialization, SavesRefuseBadCountsWithTheMutexFree) {
    auto& device = Connect<CalibratedModel>();
    double values[1] = {1.0};
    int settings[1] = {1};
    // Negative counts answer BERTMGR_OUT_OF_RANGE; a null array with a positive count answers
    // BERTMGR_FAILED.
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 0, 1, values, -1, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 0, 1, settings, -7, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 0, 1, nullptr, 2, true), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 0, 1, nullptr, 1, true), BERTMGR_FAILED);
    // Counts beyond what the store holds are refused before the host's (one-element) array is
    // read: under the address sanitizer a read past it would fail the test.
    for (int count : {10, 1 << 30, 0x7FFFFFFF}) {
        EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 0, 1, values, count, true), BERTMGR_OUT_OF_RANGE) << count;
    }
    for (int count : {7, 1 << 30, 0x7FFFFFFF}) {
        EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 0, 1, settings, count, true), BERTMGR_OUT_OF_RANGE) << count;
    }
    // None of these calls reached the device or logged anything, so the refusals come before the
    // entry record.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(logs_.Messages().empty());
    // try_lock succeeding shows that no refusal left the API mutex held.
    ASSERT_TRUE(Record().apiMutex.try_lock());
    Record().apiMutex.unlock();
    // The generic object has no calibration store.
    ztbertmgr_closeConnection(instance_);
    Connect<zttest::ProbeBert>();
    EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance_, 0, 1, values, 1, true), BERTMGR_NOT_SUPPORTED);
    EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance_, 0, 1, settings, 1, true), BERTMGR_NOT_SUPPORTED);
}

// Every export in this file runs with a null instance and then an unconnected one, and each must
// answer the matching handle status.
TEST_F(Initialization, EveryExportAnswersTheHandleChecks) {
    double d[120];
    int i[6];
    ushort u[10];
    int count = 0;
    ulong words[65];
    Board_Info info;
    BERTMGR_CalibrationInfo calibration;
    ushort id = 0;
    logs_.Clear();
    for (ztbertmgr* instance : {static_cast<ztbertmgr*>(nullptr), instance_}) {
        const BERTMGR_STATUS expected = instance == nullptr ? BERTMGR_NULL_INSTANCE : BERTMGR_NOT_CONNECTED;
        EXPECT_EQ(ztbertmgr_initializeInstance(instance, Params("x")), expected);
        EXPECT_EQ(ztbertmgr_boardIdReader(instance, &id), expected);
        EXPECT_EQ(ztbertmgr_getInfo(instance, &info), expected);
        EXPECT_EQ(ztbertmgr_ReadFWOptions(instance, words, true), expected);
        EXPECT_EQ(ztbertmgr_readFWOptions(instance, words, true), expected);
        EXPECT_EQ(ztbertmgr_getCalibrationInfo(instance, &calibration), expected);
        EXPECT_EQ(ztbertmgr_get_calIsValid(instance), expected);
        EXPECT_EQ(ztbertmgr_LoadSJCalibrationValues(instance, 0, d, &count, false, false), expected);
        EXPECT_EQ(ztbertmgr_LoadNoiseCalibrationValues(instance, 0, d, &count, false), expected);
        EXPECT_EQ(ztbertmgr_loadJitterCalibrationFrequencies(instance, u, &count), expected);
        EXPECT_EQ(ztbertmgr_saveCalibrationValues(instance, 0, 1, d, 1, true), expected);
        EXPECT_EQ(ztbertmgr_saveOptimalSettings(instance, 0, 1, i, 1, true), expected);
    }
    // Only the four that log before their checks wrote anything.
    const Lines once{"ztbertmgr_initializeInstance started", "ztbertmgr_boardIdReader started",
                     "ztbertmgr_getInfo started", "ztbertmgr_getCalibrationInfo started"};
    // Each of the four logs once per pass, and there are two passes.
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(logs_.Messages(), twice);
}

} // namespace
