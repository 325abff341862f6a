// FEC-link, module-cage, CDR-lock, daughter-card and line exports: argument mapping, log pairs,
// statuses, the two members that answer bool, and the FEC-link lock wait with its pauses.
#include "tests/api/RecordingBert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zttest::LinkLockReads;
using zttest::RecordingBert;
using Lines = std::vector<std::string>;
using Pauses = std::vector<std::chrono::microseconds>;
using Training = ZT::BertAcquisitionManager::LINK_TRAINING_STATUS;

// The host's variables and arrays the reading members write into.
struct HostVariables {
    bool lpMode = false, resetL = false, modSelL = false;
    // Each starts at -100, so the null and unconnected checks can tell an out-argument left
    // untouched from one the export wrote.
    int counter = -100, gain = -100, powerSpot = -100, current = -100;
    bool locked = false;
    // The EPPS values start at -1; the test without an instrument checks that the first is still
    // -1 afterwards.
    int epps[4] = {-1, -1, -1, -1};
    // Zeroed, so the null-instance test can check that training[0] stayed 0.
    int training[6] = {};
    // Cast from -1 so the null-instance test can see that the status was never assigned.
    Training status = static_cast<Training>(-1);
};
// A global rather than a fixture member, because the row lambdas are built once in a static table
// and capture nothing. SetUp resets it before each test so one test's writes don't reach the next.
HostVariables g_host;

// One export under test: how to call it on an instance, the operation call the recording model
// must note, and the names its log records carry.
struct Row {
    const char* name;
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
    const char* expected;              // the operation call the model saw
    const char* closing = nullptr;     // the name of the closing record, when not the export's
    const char* operation = nullptr;   // a nested log pair of this operation
};

// Built once, on the first call. The expected strings show how arguments map: ConfigureFECLinks(i,
// 0x3, true, false) reaches the model as ConfigureFECLinks(3,1,0). The lower-case twin's single
// flag lands in the second place with 0 in the third, so 0x8005 and false become
// ConfigureFECLinks(32773,0,0).
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"ztbertmgr_ConfigureFECLinks", [](ztbertmgr* i) { return ztbertmgr_ConfigureFECLinks(i, 0x3, true, false); },
         "ConfigureFECLinks(3,1,0)", nullptr, "ConfigureFECLinks"},
        {"ztbertmgr_configureFECLinks", [](ztbertmgr* i) { return ztbertmgr_configureFECLinks(i, 0x8005, false); },
         "ConfigureFECLinks(32773,0,0)", nullptr, "ConfigureFECLinks"},
        {"ztbertmgr_SetCMISMode", [](ztbertmgr* i) { return ztbertmgr_SetCMISMode(i, 2, true); }, "SetCMISMode(2,1)"},
        {"ztbertmgr_ReadLPModeandResetL",
         [](ztbertmgr* i) { return ztbertmgr_ReadLPModeandResetL(i, g_host.lpMode, g_host.resetL, true); },
         "ReadLPModeandResetL(1)"},
        {"ztbertmgr_ReadLPModeandResetandModSelLQDD",
         [](ztbertmgr* i) {
             return ztbertmgr_ReadLPModeandResetandModSelLQDD(i, g_host.lpMode, g_host.resetL, g_host.modSelL, false);
         },
         "ReadLPModeandResetandModSelLQDD(0)"},
        {"ztbertmgr_GetInsertionCounter", [](ztbertmgr* i) { return ztbertmgr_GetInsertionCounter(i, g_host.counter, true); },
         "GetInsertionCounter(1)"},
        {"ztbertmgr_GetVGAgain", [](ztbertmgr* i) { return ztbertmgr_GetVGAgain(i, 3, g_host.gain, false); },
         "GetVGAgain(3,0)"},
        {"ztbertmgr_SetVGAgain", [](ztbertmgr* i) { return ztbertmgr_SetVGAgain(i, 1, 10, -20, 30, true); },
         "SetVGAgain(1,10,-20,30,1)"},
        {"ztbertmgr_SetALBPowerSpot", [](ztbertmgr* i) { return ztbertmgr_SetALBPowerSpot(i, 2, 99, false); },
         "SetALBPowerSpot(2,99,0)"},
        {"ztbertmgr_ReadALBPowerSpot", [](ztbertmgr* i) { return ztbertmgr_ReadALBPowerSpot(i, 4, g_host.powerSpot, true); },
         "ReadALBPowerSpot(4,1)"},
        {"ztbertmgr_EnableCNAloopback", [](ztbertmgr* i) { return ztbertmgr_EnableCNAloopback(i, 1, true); },
         "EnableCNAloopback(1,1)"},
        {"ztbertmgr_ReadCurrent", [](ztbertmgr* i) { return ztbertmgr_ReadCurrent(i, g_host.current, false); },
         "ReadCurrent(0)"},
        // The bool overload, and always false as its last argument.
        {"ztbertmgr_getCDRLock", [](ztbertmgr* i) { return ztbertmgr_getCDRLock(i, 2, g_host.locked); },
         "GetCDRLock(2,0)"},
        {"ztbertmgr_setMonitorChannel", [](ztbertmgr* i) { return ztbertmgr_setMonitorChannel(i, 3, true); },
         "SetMonitorClockChannel(3,1)"},
        {"ztbertmgr_SetDaughterCardType",
         [](ztbertmgr* i) { return ztbertmgr_SetDaughterCardType(i, static_cast<DAUGHTERCARD_TYPE>(1), false); },
         "SetDaughterCardType(1,0)"},
        {"ztbertmgr_RXautodetect", [](ztbertmgr* i) { return ztbertmgr_RXautodetect(i, 2, true); }, "RXautodetect(2,1)",
         "RXautodetect"},
        {"ztbertmgr_RXPreCoder", [](ztbertmgr* i) { return ztbertmgr_RXPreCoder(i, 1, true, false); },
         "RXPreCoder(1,1,0)"},
        {"ztbertmgr_RXExtendedReach", [](ztbertmgr* i) { return ztbertmgr_RXExtendedReach(i, 0, false, true); },
         "RXExtendedReach(0,0,1)"},
        {"ztbertmgr_TXPreCoder", [](ztbertmgr* i) { return ztbertmgr_TXPreCoder(i, 3, true, true); },
         "TXPreCoder(3,1,1)"},
        {"ztbertmgr_SetLinkTraining",
         [](ztbertmgr* i) { return ztbertmgr_SetLinkTraining(i, 1, g_host.training, g_host.status, true); },
         "SetLinkTraining(1,1)"},
        {"ztbertmgr_SetLineMode", [](ztbertmgr* i) { return ztbertmgr_SetLineMode(i, 2, false); }, "SetLineMode(2,0)"},
    };
    return rows;
}

// Builds the messages one row should leave for a given result. With an operation, the operation's
// pair sits inside the export's pair; for ConfigureFECLinks succeeding that is
// "ztbertmgr_ConfigureFECLinks started", "ConfigureFECLinks started", "ConfigureFECLinks Finished
// : 1", "ztbertmgr_ConfigureFECLinks Finished : 1". Otherwise there are two messages, and the
// closing one uses row.closing when it is set, as for RXautodetect.
Lines ExpectedLogs(const Row& row, bool result) {
    const std::string name = row.name;
    // The closing records show the result as 1 or 0.
    const std::string r = result ? "1" : "0";
    if (row.operation != nullptr) {
        return {name + " started", std::string(row.operation) + " started",
                std::string(row.operation) + " Finished : " + r, name + " Finished : " + r};
    }
    return {name + " started", std::string(row.closing ? row.closing : row.name) + " Finished : " + r};
}

class FecLinkExports : public zttest::RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Clears the globals that the row lambdas and the reading tests write into.
        g_host = HostVariables{};
    }
};

TEST_F(FecLinkExports, ForwardTheHostsArgumentsAndLogTheirPair) {
    // ExpectedLogs is handed over as the builder of each row's expected messages.
    ExpectEachForwarded(Rows(), ExpectedLogs);
    // Without the wait flag no lock is watched.
    EXPECT_TRUE(pacing_.Pauses().empty());
    // Both FEC-link rows pass false as the wait flag: the last argument of ConfigureFECLinks and
    // the only flag of configureFECLinks. So not one lock byte is read.
    EXPECT_EQ(LinkLockReads(Sim()), 0);
}

TEST_F(FecLinkExports, ReadingsReachTheHostsVariables) {
    HostVariables& h = g_host;
    // The two reads expect opposite values of lpMode and resetL, so each check shows a fresh
    // write, not a value left by the call before.
    ASSERT_EQ(ztbertmgr_ReadLPModeandResetL(instance_, h.lpMode, h.resetL, false), BERTMGR_SUCCESS);
    EXPECT_TRUE(h.lpMode);
    EXPECT_FALSE(h.resetL);
    ASSERT_EQ(ztbertmgr_ReadLPModeandResetandModSelLQDD(instance_, h.lpMode, h.resetL, h.modSelL, false),
              BERTMGR_SUCCESS);
    EXPECT_FALSE(h.lpMode);
    EXPECT_TRUE(h.resetL);
    EXPECT_TRUE(h.modSelL);
    ASSERT_EQ(ztbertmgr_GetInsertionCounter(instance_, h.counter, false), BERTMGR_SUCCESS);
    EXPECT_EQ(h.counter, RecordingBert::kCounter);
    ASSERT_EQ(ztbertmgr_GetVGAgain(instance_, 0, h.gain, false), BERTMGR_SUCCESS);
    EXPECT_EQ(h.gain, RecordingBert::kGain);
    ASSERT_EQ(ztbertmgr_ReadALBPowerSpot(instance_, 0, h.powerSpot, false), BERTMGR_SUCCESS);
    EXPECT_EQ(h.powerSpot, RecordingBert::kPowerSpot);
    ASSERT_EQ(ztbertmgr_ReadCurrent(instance_, h.current, false), BERTMGR_SUCCESS);
    EXPECT_EQ(h.current, RecordingBert::kCurrent);
    // The bool overload of the CDR-lock read writes straight into the host's bool.
    ASSERT_EQ(ztbertmgr_getCDRLock(instance_, 0, h.locked), BERTMGR_SUCCESS);
    EXPECT_TRUE(h.locked);
    ASSERT_EQ(ztbertmgr_SetLinkTraining(instance_, 0, h.training, h.status, false), BERTMGR_SUCCESS);
    // Each of the six training entries gets its own value, kTrainingValue plus its index, so a
    // shifted or partial copy fails.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.training[i], RecordingBert::kTrainingValue + i);
    EXPECT_EQ(h.status, RecordingBert::kTraining);
}

TEST_F(FecLinkExports, RefusalAnswersTheStatusTheOperationLeft) {
    // The refusal helper gets the values 1, 4 and 8 together with ExpectedLogs. In the lock-wait
    // tests below, the model's fail status 4 comes back from ConfigureFECLinks as
    // BERTMGR_OUT_OF_RANGE.
    ExpectEachRefusal(Rows(), {1, 4, 8}, ExpectedLogs);
}

TEST_F(FecLinkExports, NullInstanceAndUnconnectedRecordReachNothing) {
    // Only the FEC-link members log before their checks.
    ExpectNoneReachedWithoutAConnection(Rows(), [](const Row& row) {
        // Only rows with a nested operation, the two FEC-link members, leave their "started"
        // record; every other row leaves nothing.
        return row.operation != nullptr ? Lines{std::string(row.name) + " started"} : Lines{};
    });
    // The host's out-arguments were not written.
    EXPECT_FALSE(g_host.lpMode || g_host.resetL || g_host.modSelL || g_host.locked);
    // Still the starting values, so no row wrote through its references.
    EXPECT_EQ(g_host.counter, -100);
    EXPECT_EQ(g_host.gain, -100);
    EXPECT_EQ(g_host.powerSpot, -100);
    EXPECT_EQ(g_host.current, -100);
    EXPECT_EQ(g_host.training[0], 0);
    EXPECT_EQ(static_cast<int>(g_host.status), -1);
}

// ---- The two members that answer bool ----------------------------------------------------------

TEST_F(FecLinkExports, EppsMembersAnswerTheOperationsOwnResult) {
    // A reference to the global array, so each element is passed as its own int reference.
    int (&e)[4] = g_host.epps;
    EXPECT_TRUE(ztbertmgr_ReadEPPS(instance_, e[0], e[1], e[2], e[3], true));
    EXPECT_EQ(e[0], RecordingBert::kEpps[0]);
    EXPECT_EQ(e[3], RecordingBert::kEpps[3]);
    // The false flag reaches the model as 0, giving EnableEPPSMonitor(6,0).
    EXPECT_TRUE(ztbertmgr_EnableEPPSMonitor(instance_, 6, false));
    EXPECT_EQ(model_->Calls(), (Lines{"ReadEPPS(1)", "EnableEPPSMonitor(6,0)"}));
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_ReadEPPS started", "ztbertmgr_ReadEPPS Finished : 1",
                                       "ztbertmgr_EnableEPPSMonitor started",
                                       "ztbertmgr_EnableEPPSMonitor Finished : 1"}));

    // The error status plays no part, whatever it holds.
    model_->errorStatus = 8;
    // The answer is still true with errorStatus 8, so these members take nothing from the error
    // status.
    EXPECT_TRUE(ztbertmgr_EnableEPPSMonitor(instance_, 1, true));
    // With the model answering false, both calls answer false for fail statuses 0, 1 and 8 alike,
    // so the bool is the operation's own result.
    model_->answer = false;
    for (int32_t status : {0, 1, 8}) {
        model_->failStatus = status;
        EXPECT_FALSE(ztbertmgr_ReadEPPS(instance_, e[0], e[1], e[2], e[3], true));
        EXPECT_FALSE(ztbertmgr_EnableEPPSMonitor(instance_, 1, true));
    }
}

TEST_F(FecLinkExports, EppsMembersAnswerFalseWithoutAnInstrument) {
    int (&e)[4] = g_host.epps;
    // A record that was created but never connected. The clear drops anything logged before the
    // loop, so the final checks cover only these calls.
    ztbertmgr* unconnected = ztbertmgr_createInstance();
    logs_.Clear();
    for (ztbertmgr* record : {static_cast<ztbertmgr*>(nullptr), unconnected}) {
        EXPECT_FALSE(ztbertmgr_ReadEPPS(record, e[0], e[1], e[2], e[3], true));
        EXPECT_FALSE(ztbertmgr_EnableEPPSMonitor(record, 1, true));
    }
    // Unlike the FEC-link exports, these two log nothing before their checks, for null and
    // unconnected records alike.
    EXPECT_TRUE(logs_.Messages().empty());
    EXPECT_EQ(e[0], -1);
    EXPECT_TRUE(model_->Calls().empty());
    // The record made here is destroyed here; the fixture's own instance is left alone.
    ztbertmgr_destroyInstance(unconnected);
}

// ---- The lock wait -------------------------------------------------------------------------------

constexpr std::chrono::microseconds kSettle = 1s;
// One settle pause comes before the first read, then one read pause per lock read.
constexpr std::chrono::microseconds kRead = 500ms;

// The pauses a wait of `reads` reads should make; for 3 reads that is {1s, 500ms, 500ms, 500ms}.
Pauses WaitPauses(int reads) {
    Pauses pauses{kSettle};
    pauses.insert(pauses.end(), static_cast<size_t>(reads), kRead);
    return pauses;
}

// Lock-wait tests share the export fixture and add a way to set the lock bytes in the simulated
// instrument's memory.
class FecLinkLockWait : public FecLinkExports {
protected:
    // The lock bytes of the four channels the monitor reads.
    void LockBytes(std::vector<uint8_t> bytes) { Sim().WriteMemory(zttest::kLinkLockBlock, bytes); }
};

struct WaitCase {
    const char* name;
    bool lowerCase;             // configureFECLinks instead of ConfigureFECLinks
    // One bit per link, bit 0 for the first lock byte. For example, 0x9 covers bytes 0 and 3.
    unsigned short mask;
    std::vector<uint8_t> lockBytes;
    // How many lock reads the wait should make, from 1 to 5.
    int reads;
    const char* expected;       // the configuration call
};

class FecLinkLockWaitCases : public FecLinkLockWait, public ::testing::WithParamInterface<WaitCase> {};

// The wait reads the lock block until every link in the mask has a nonzero byte, at most five
// times. Mask 0x3 with bytes {1,2,0,0} is locked at once, since any nonzero byte counts. With
// {1,0,1,1} link 1 stays unlocked through all five reads. An empty mask is locked at the first
// read. Mask 0x10 names a link past the four bytes, so it never locks.
TEST_P(FecLinkLockWaitCases, ReadsUntilLockedOrFiveTimes) {
    const WaitCase& c = GetParam();
    LockBytes(c.lockBytes);
    // The lower-case twin's only flag both starts the wait and reaches the model as the second
    // argument, with 0 third: mask 0x9 and true give ConfigureFECLinks(9,1,0). The upper-case call
    // passes false and then the wait flag, giving (3,0,1).
    const BERTMGR_STATUS status = c.lowerCase ? ztbertmgr_configureFECLinks(instance_, c.mask, true)
                                              : ztbertmgr_ConfigureFECLinks(instance_, c.mask, false, true);
    EXPECT_EQ(status, BERTMGR_SUCCESS);
    EXPECT_EQ(model_->Calls(), Lines{c.expected});
    EXPECT_EQ(LinkLockReads(Sim()), c.reads);
    EXPECT_EQ(pacing_.Pauses(), WaitPauses(c.reads));
}

INSTANTIATE_TEST_SUITE_P(
        Cases, FecLinkLockWaitCases,
        ::testing::Values(WaitCase{"LockedAtTheFirstRead", false, 0x3, {1, 2, 0, 0}, 1, "ConfigureFECLinks(3,0,1)"},
                          WaitCase{"OneLinkNeverLocks", false, 0x3, {1, 0, 1, 1}, 5, "ConfigureFECLinks(3,0,1)"},
                          WaitCase{"NoLinksCountAsLocked", false, 0x0, {0, 0, 0, 0}, 1, "ConfigureFECLinks(0,0,1)"},
                          // Words past the monitor's channels are never filled: never locked.
                          WaitCase{"LinkBeyondTheChannels", false, 0x10, {1, 1, 1, 1}, 5,
                                   "ConfigureFECLinks(16,0,1)"},
                          WaitCase{"LowerCaseTwinLocked", true, 0x9, {1, 0, 0, 1}, 1, "ConfigureFECLinks(9,1,0)"},
                          WaitCase{"LowerCaseTwinNeverLocked", true, 0x1, {0, 1, 1, 1}, 5,
                                   "ConfigureFECLinks(1,1,0)"}),
        [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// The hook answers only the first lock byte. It counts reads and answers 1 from the third read on,
// so link 0 locks at the third read.
TEST_F(FecLinkLockWait, LogsEachReadBetweenTheConfigurationAndTheClosingRecord) {
    LockBytes({0, 0, 0, 0});
    // The first link locks at the third read.
    int reads = 0;
    Sim().AddReadHook({zttest::kLinkLockBlock, zttest::kLinkLockBlock + 1,
                       [&reads](ztsim::SimMemory&, const ztsim::Request&, const ztsim::RequestBlock&, uint8_t* out) {
                           out[0] = ++reads >= 3 ? 1 : 0;
                       }});
    EXPECT_EQ(ztbertmgr_ConfigureFECLinks(instance_, 0x1, true, true), BERTMGR_SUCCESS);
    EXPECT_EQ(LinkLockReads(Sim()), 3);
    EXPECT_EQ(pacing_.Pauses(), WaitPauses(3));
    // Each lock read adds a SingleRead_Monitor pair with no result. These pairs fall between the
    // configuration's pair and the export's closing record.
    const Lines read{"SingleRead_Monitor started", "SingleRead_Monitor Finished"};
    Lines expected{"ztbertmgr_ConfigureFECLinks started", "ConfigureFECLinks started", "ConfigureFECLinks Finished : 1"};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), read.begin(), read.end());
    expected.push_back("ztbertmgr_ConfigureFECLinks Finished : 1");
    EXPECT_EQ(logs_.Messages(), expected);
    // Every record, the nested ones too, names the export's signature and the library as its file.
    for (const auto& record : logs_.Records()) {
        EXPECT_EQ(record.function, "BERTMGR_STATUS ztbertmgr_ConfigureFECLinks(ztbertmgr*, ushort, bool, bool)");
        EXPECT_EQ(record.file, "BertAcquisitionManagerLib");
    }
}

TEST_F(FecLinkLockWait, ResultIsTheConfigurationsWhateverTheLinksDo) {
    LockBytes({1, 1, 1, 1});
    // A failed configuration: the model answers false with fail status 4, and the export returns
    // that as BERTMGR_OUT_OF_RANGE. With all links locked, the wait still reads once.
    model_->answer = false;
    model_->failStatus = 4;
    EXPECT_EQ(ztbertmgr_ConfigureFECLinks(instance_, 0xF, false, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(LinkLockReads(Sim()), 1);
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_ConfigureFECLinks Finished : 0");

    // Clearing the recorded pauses lets the second call's wait be checked on its own. With no link
    // locked and a successful configuration, it reads the full five times.
    pacing_.Clear();
    LockBytes({0, 0, 0, 0});
    model_->answer = true;
    EXPECT_EQ(ztbertmgr_configureFECLinks(instance_, 0xF, true), BERTMGR_SUCCESS);
    EXPECT_EQ(pacing_.Pauses(), WaitPauses(5));
}

TEST_F(FecLinkLockWait, FailedMonitorReadOnlyLengthensTheWait) {
    LockBytes({1, 1, 1, 1});
    // The first lock read gets no reply. The wait treats that as not locked and reads again, which
    // makes two reads after one settle pause, and the call still succeeds.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1}); // the first lock read
    EXPECT_EQ(ztbertmgr_ConfigureFECLinks(instance_, 0x1, true, true), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(pacing_.Pauses(), WaitPauses(2));
}

} // namespace
