// The module exports: detection, the current module's lane controls and active configuration,
// and the indexed members with their argument order, against simulated modules.
#include "sim/SimModule.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::InstanceTest;
using Lines = std::vector<std::string>;

// Board id opened with no module behind it; tests using it first register ProbeBert for it through
// models_.
constexpr uint16_t kGenericBoard = 0x1F00;
// Board id whose profile takes an adapterType; the tests pass 0 for OSFP, 1 for QSFP-DD, and 3 and
// 4 for types every module call refuses.
constexpr uint16_t kAdapterBoard = 8110;
// Board id whose profile takes a daughter-card type and a module port count; IndexedModules opens
// it with two ports so transceivers holds two entries.
constexpr uint16_t kDaughterCardBoard = 8123;
// The page holding every lane control byte the tests seed and check.
constexpr uint16_t kPage10 = 0x10;

// Owns the simulated modules of the current connection and turns each refusal they recorded into a
// test failure.
class ModuleExports : public InstanceTest {
protected:
    // Violations are reported before the base teardown runs, while the simulator the modules
    // belong to is still up.
    void TearDown() override {
        for (const auto& module : modules_) {
            for (const auto& violation : module->Violations()) {
                ADD_FAILURE() << "simulated module at 0x" << std::hex << module->MailboxBase()
                              << " refused: " << violation;
            }
        }
        InstanceTest::TearDown();
    }

    // Restarts the simulator as `board` with two simulated modules behind the first two
    // mailboxes, and connects.
    void Connect(uint16_t board, uint16_t adapterType = 0, uint16_t cardType = 0, uint16_t ports = 0) {
        // Only the profile fields these tests vary are set; the rest keep the Profile defaults.
        ztsim::Profile profile;
        profile.boardId = board;
        profile.adapterType = adapterType;
        profile.daughterCardType = cardType;
        profile.modulePortCount = ports;
        Restart(profile);
        // The earlier connection's modules are dropped first, so Module(0) and Module(1) always
        // mean the pair behind this connection's first two mailboxes.
        modules_.clear();
        modules_.push_back(std::make_unique<ztsim::SimModule>(Sim(), ztsim::SimModule::MailboxOf(0)));
        modules_.push_back(std::make_unique<ztsim::SimModule>(Sim(), ztsim::SimModule::MailboxOf(1)));
        // Logs and pacing are cleared after Open, so every later check sees only what the test's
        // own calls produced, not the connection handshake.
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        logs_.Clear();
        pacing_.Clear();
    }

    // at() throws on an index other than 0 or 1 instead of reading past the vector.
    ztsim::SimModule& Module(int index) { return *modules_.at(static_cast<size_t>(index)); }

    // The number the simulator gives the next request.
    int NextRequest() {
        const auto log = Sim().Log();
        // Example: if the last logged request was number 41, the next gets 42; on an empty log the
        // count starts at 1.
        return log.empty() ? 1 : log.back().number + 1;
    }

private:
    // One entry per mailbox, rebuilt on every Connect.
    std::vector<std::unique_ptr<ztsim::SimModule>> modules_;
};

// ---- Detection -------------------------------------------------------------------------------

TEST_F(ModuleExports, DetectAdapter) {
    models_.Use<zttest::ProbeBert>(kGenericBoard);
    Connect(kGenericBoard);
    // The test expects a word of 3 at this address to come back as ADAPTER_TYPE_QSFP.
    Sim().SetWord(0x18028, 3);
    // Preset to a different type so the check proves the call overwrote it.
    ADAPTER_TYPE type = ADAPTER_TYPE_OSFP;
    EXPECT_EQ(ztbertmgr_detectAdapter(instance_, &type), BERTMGR_SUCCESS);
    EXPECT_EQ(type, ADAPTER_TYPE_QSFP);
    // A successful detection writes exactly the started line and a finish line carrying 1.
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_detectAdapter started", "ztbertmgr_detectAdapter Finished : 1"}));
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_detectAdapter(ztbertmgr*, ADAPTER_TYPE*)");

    // A failed read answers 1, whatever the instrument object's status, and leaves the value.
    static_cast<zttest::ProbeBert*>(Record().device.get())->errorStatus = 8;
    // Preset so the failing call can be shown to leave the host's value in place.
    type = ADAPTER_TYPE_SFP_DD;
    // AddFault returns a rule id; FaultFired then confirms the rule fired exactly once, so the
    // failure came from the dropped reply.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    EXPECT_EQ(ztbertmgr_detectAdapter(instance_, &type), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(type, ADAPTER_TYPE_SFP_DD);
}

TEST_F(ModuleExports, DetectDaughterCard) {
    models_.Use<zttest::ProbeBert>(kGenericBoard);
    Connect(kGenericBoard);
    // The same ProbeBert object the connection uses, so setting errorStatus changes what failed
    // calls report.
    auto& device = *static_cast<zttest::ProbeBert*>(Record().device.get());
    struct Case {
        uint16_t word;
        bool fault;
        DAUGHTERCARD_TYPE stored;
        BERTMGR_STATUS status;
    };
    // Failures answer the instrument object's status as its last operation left it (here 6).
    const Case cases[] = {{0x0001, false, DAUGHTERCARD_TYPE_QSFP_DD, BERTMGR_SUCCESS},
                          {0x0000, false, DAUGHTERCARD_TYPE_OSFP, BERTMGR_SUCCESS},
                          {0x0005, false, DAUGHTERCARD_TYPE_UNKNOWN, BERTMGR_INVALID_CALIBRATION},
                          {0x0001, true, static_cast<DAUGHTERCARD_TYPE>(7), BERTMGR_INVALID_CALIBRATION}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Sim().SetWord(0x142C, c.word);
        // Reset for each case, so each failing case reports 6 however the previous case ended.
        device.errorStatus = 6;
        if (c.fault) Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
        // An out-of-range preset, so a case that writes nothing shows up as 7 still being there.
        DAUGHTERCARD_TYPE type = static_cast<DAUGHTERCARD_TYPE>(7);
        EXPECT_EQ(ztbertmgr_DetectDaughterCard(instance_, &type), c.status);
        EXPECT_EQ(type, c.stored);
    }
    EXPECT_EQ(logs_.Messages()[0], "ztbertmgr_DetectDaughterCard started");
    // With a started and a finish line per call, entry 5 is the finish of the third case, the
    // unknown word, and it carries 0.
    EXPECT_EQ(logs_.Messages()[5], "ztbertmgr_DetectDaughterCard Finished : 0");
}

// ---- Handle checks ---------------------------------------------------------------------------

// Every member that reaches a module, and whether it writes its first record before the checks.
struct Member {
    // The export's name, as it appears in its log lines.
    const char* name;
    // True when the export logs its started line before the null, connection and module checks
    // reject it.
    bool logsFirst;
    // Each call passes fixed arguments to the real export; only the instance pointer varies.
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
};

// Shared buffers the lambdas point into; they are globals so they outlive every call, and 256
// words cover the largest transfer any entry asks for.
ushort g_words[2 * 128];
TXVR_ConfigurationSettings g_settings;
TXVR_MSA_PAGE g_pages[2] = {TXVR_MSA_PAGE_00_LOWER, TXVR_MSA_PAGE_10};

// Built once on first use and reused by every test that walks the members.
const std::vector<Member>& Members() {
    static const std::vector<Member> members = {
        {"ztbertmgr_setExternalAdapterMode", false,
         [](ztbertmgr* i) { return ztbertmgr_setExternalAdapterMode(i, true); }},
        {"zttxvr_setTxOutputDisable", false, [](ztbertmgr* i) { return zttxvr_setTxOutputDisable(i, 0, true); }},
        {"zttxvr_setTxDataPathDeInit", false, [](ztbertmgr* i) { return zttxvr_setTxDataPathDeInit(i, 0, true); }},
        {"zttxvr_setTxForceSquelch", false, [](ztbertmgr* i) { return zttxvr_setTxForceSquelch(i, 0, true); }},
        {"zttxvr_setTxSquelchDisable", false, [](ztbertmgr* i) { return zttxvr_setTxSquelchDisable(i, 0, true); }},
        {"zttxvr_setTxPolarityFlip", false, [](ztbertmgr* i) { return zttxvr_setTxPolarityFlip(i, 0, true); }},
        {"zttxvr_setTxInputEqualization", false, [](ztbertmgr* i) { return zttxvr_setTxInputEqualization(i, 0, 1); }},
        {"zttxvr_setRxPolarityFlip", false, [](ztbertmgr* i) { return zttxvr_setRxPolarityFlip(i, 0, true); }},
        {"zttxvr_setRxSquelchDisable", false, [](ztbertmgr* i) { return zttxvr_setRxSquelchDisable(i, 0, true); }},
        {"zttxvr_setRxOutputDisable", false, [](ztbertmgr* i) { return zttxvr_setRxOutputDisable(i, 0, true); }},
        {"zttxvr_setRxPreCursor", false, [](ztbertmgr* i) { return zttxvr_setRxPreCursor(i, 0, 1); }},
        {"zttxvr_setRxPostCursor", false, [](ztbertmgr* i) { return zttxvr_setRxPostCursor(i, 0, 1); }},
        {"zttxvr_setRxAmplitude", false, [](ztbertmgr* i) { return zttxvr_setRxAmplitude(i, 0, TXVR_RX_AMPLITUDE_1); }},
        {"zttxvr_getActiveConfig", true, [](ztbertmgr* i) { return zttxvr_getActiveConfig(i, &g_settings); }},
        {"zttxvr_sequentialRead", true, [](ztbertmgr* i) { return zttxvr_sequentialRead(i, 0, 0, 1, g_words, 0, 0); }},
        {"zttxvr_sequentialWrite", true,
         [](ztbertmgr* i) { return zttxvr_sequentialWrite(i, 0, 0, 1, g_words, 0, 0); }},
        {"ztbertmgr_setControlPin", true,
         [](ztbertmgr* i) { return ztbertmgr_setControlPin(i, ADAPTER_HWSIGNAL_OSFP_10, true, 0); }},
        {"zttxvr_getMSAValues", true, [](ztbertmgr* i) { return zttxvr_getMSAValues(i, g_pages, g_words, 1, 0); }},
    };
    return members;
}

// The log lines a rejected call is expected to leave: its started line for members that log first,
// nothing otherwise.
Lines FirstRecord(const Member& m) { return m.logsFirst ? Lines{std::string(m.name) + " started"} : Lines{}; }

TEST_F(ModuleExports, NullRecordUnconnectedAndNoModule) {
    for (const Member& m : Members()) {
        logs_.Clear();
        // A null instance answers BERTMGR_NULL_INSTANCE, and the fixture's instance before any
        // Connect answers BERTMGR_NOT_CONNECTED.
        EXPECT_EQ(m.call(nullptr), BERTMGR_NULL_INSTANCE) << m.name;
        EXPECT_EQ(m.call(instance_), BERTMGR_NOT_CONNECTED) << m.name;
        // Two rejected calls per member, so the log holds either two started lines or none.
        EXPECT_EQ(logs_.Messages().size(), 2 * FirstRecord(m).size()) << m.name;
    }
    EXPECT_EQ(ztbertmgr_detectAdapter(nullptr, nullptr), BERTMGR_NULL_INSTANCE);
    // BERTMGR_NOT_CONNECTED even with a null out-pointer.
    EXPECT_EQ(ztbertmgr_DetectDaughterCard(instance_, nullptr), BERTMGR_NOT_CONNECTED);

    // An instrument without a module: 8, with or without the first record, and no traffic.
    Connect(kGenericBoard);
    // Cleared after connecting, so the LogSize check below counts only the members' traffic.
    Sim().ClearLog();
    for (const Member& m : Members()) {
        logs_.Clear();
        // A connected instrument with no module answers BERTMGR_NOT_SUPPORTED for every member.
        EXPECT_EQ(m.call(instance_), BERTMGR_NOT_SUPPORTED) << m.name;
        EXPECT_EQ(logs_.Messages(), FirstRecord(m)) << m.name;
    }
    // No member sent a single request to the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// Parameterised on the adapterType passed to Connect.
class Placeholder : public ModuleExports, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(Placeholder, EveryModuleCallAnswersEight) {
    Connect(kAdapterBoard, GetParam());
    // A transceiver exists, so the refusals below come from the adapter type and not from a
    // missing module object.
    ASSERT_NE(Record().transceiver, nullptr);
    for (const Member& m : Members()) {
        EXPECT_EQ(m.call(instance_), BERTMGR_NOT_SUPPORTED) << m.name;
    }
}

// Adapter types 3 and 4, named after the module kinds in the suite name.
INSTANTIATE_TEST_SUITE_P(QsfpAndSfpDd, Placeholder, ::testing::Values(3, 4));

// ---- The current module ----------------------------------------------------------------------

struct LaneCase {
    // The control's name, used only to label failures.
    const char* name;
    // Address of the control byte on page 0x10.
    uint16_t byte;
    // Seeded into the byte before the call so the test can see which bits the call keeps.
    uint8_t before;
    // The only byte the call may write; any other write, or more than one, fails the test.
    uint8_t after;
    std::function<BERTMGR_STATUS(ztbertmgr*)> call;
};

// Each setter rewrites only its lane's share of the byte. Example: lane 3 of TxOutputDisable turns
// 0x01 into 0x09, keeping bit 0; lane 4 of RxPolarityFlip set false turns 0xFF into 0xEF;
// TxInputEqualization of 5 on lane 1 turns 0x03 into 0x53, so lane 1 takes the high nibble and the
// low nibble survives.
const LaneCase kLaneCases[] = {
    {"TxOutputDisable", 130, 0x01, 0x09, [](ztbertmgr* i) { return zttxvr_setTxOutputDisable(i, 3, true); }},
    {"TxDataPathDeInit", 128, 0x00, 0x02, [](ztbertmgr* i) { return zttxvr_setTxDataPathDeInit(i, 1, true); }},
    {"TxForceSquelch", 132, 0x00, 0x01, [](ztbertmgr* i) { return zttxvr_setTxForceSquelch(i, 0, true); }},
    {"TxSquelchDisable", 131, 0x00, 0x04, [](ztbertmgr* i) { return zttxvr_setTxSquelchDisable(i, 2, true); }},
    {"TxPolarityFlip", 129, 0x00, 0x80, [](ztbertmgr* i) { return zttxvr_setTxPolarityFlip(i, 7, true); }},
    {"TxInputEqualization", 156, 0x03, 0x53, [](ztbertmgr* i) { return zttxvr_setTxInputEqualization(i, 1, 5); }},
    {"RxPolarityFlip", 137, 0xFF, 0xEF, [](ztbertmgr* i) { return zttxvr_setRxPolarityFlip(i, 4, false); }},
    {"RxSquelchDisable", 139, 0x00, 0x20, [](ztbertmgr* i) { return zttxvr_setRxSquelchDisable(i, 5, true); }},
    {"RxOutputDisable", 138, 0x00, 0x40, [](ztbertmgr* i) { return zttxvr_setRxOutputDisable(i, 6, true); }},
    {"RxPreCursor", 164, 0x3A, 0x7A, [](ztbertmgr* i) { return zttxvr_setRxPreCursor(i, 5, 7); }},
    {"RxPostCursor", 166, 0xF0, 0xF9, [](ztbertmgr* i) { return zttxvr_setRxPostCursor(i, 0, 9); }},
    {"RxAmplitude", 171, 0x00, 0x20, [](ztbertmgr* i) { return zttxvr_setRxAmplitude(i, 3, TXVR_RX_AMPLITUDE_2); }},
};

TEST_F(ModuleExports, LaneControlsReachTheirBytes) {
    Connect(kAdapterBoard, 0); // an OSFP adapter
    for (const LaneCase& c : kLaneCases) {
        SCOPED_TRACE(c.name);
        Module(0).SetByte(0, kPage10, c.byte, c.before);
        // Transfers are cleared after seeding, so WrittenBytes lists only the setter's write.
        Module(0).ClearTransfers();
        EXPECT_EQ(c.call(instance_), BERTMGR_SUCCESS);
        EXPECT_EQ(Module(0).WrittenBytes(), (std::vector<std::pair<uint16_t, uint8_t>>{{c.byte, c.after}}));
    }
    logs_.Clear();
    EXPECT_EQ(ztbertmgr_setExternalAdapterMode(instance_, true), BERTMGR_SUCCESS);
    // External adapter mode is an instrument word written to 1, not a module byte.
    EXPECT_EQ(Sim().Word(0x1802A), 1);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_setExternalAdapterMode started", "ztbertmgr_setExternalAdapterMode Finished : 1"}));
    // A lane beyond the module is the module's own refusal: 1.
    EXPECT_EQ(zttxvr_setTxOutputDisable(instance_, 8, true), BERTMGR_FAILED);
}

// A record with a recognisable value in every entry.
TXVR_ConfigurationSettings Sentinel() {
    // Every flag is true and every number 0xEE, so any entry the export leaves alone stays
    // recognisable.
    TXVR_ConfigurationSettings s;
    for (int i = 0; i < 16; ++i) {
        s.dataPathDeInit[i] = s.txOutputDisable[i] = s.txPolarityFlip[i] = s.txSquelchDisable[i] = true;
        s.txForceSquelch[i] = s.rxOutputDisable[i] = s.rxPolarityFlip[i] = s.rxSquelchDisable[i] = true;
        s.txInputEqualization[i] = s.rxPreCursor[i] = s.rxPostCursor[i] = 0xEE;
        s.rxAmplitude[i] = static_cast<TXVR_RX_AMPLITUDE>(0xEE);
    }
    return s;
}

bool SameSettings(const TXVR_ConfigurationSettings& a, const TXVR_ConfigurationSettings& b) {
    // Compares all twelve per-lane arrays element by element, the same twelve Sentinel fills.
    return std::equal(std::begin(a.dataPathDeInit), std::end(a.dataPathDeInit), b.dataPathDeInit) &&
           std::equal(std::begin(a.txOutputDisable), std::end(a.txOutputDisable), b.txOutputDisable) &&
           std::equal(std::begin(a.txPolarityFlip), std::end(a.txPolarityFlip), b.txPolarityFlip) &&
           std::equal(std::begin(a.txSquelchDisable), std::end(a.txSquelchDisable), b.txSquelchDisable) &&
           std::equal(std::begin(a.txForceSquelch), std::end(a.txForceSquelch), b.txForceSquelch) &&
           std::equal(std::begin(a.txInputEqualization), std::end(a.txInputEqualization), b.txInputEqualization) &&
           std::equal(std::begin(a.rxOutputDisable), std::end(a.rxOutputDisable), b.rxOutputDisable) &&
           std::equal(std::begin(a.rxPolarityFlip), std::end(a.rxPolarityFlip), b.rxPolarityFlip) &&
           std::equal(std::begin(a.rxSquelchDisable), std::end(a.rxSquelchDisable), b.rxSquelchDisable) &&
           std::equal(std::begin(a.rxAmplitude), std::end(a.rxAmplitude), b.rxAmplitude) &&
           std::equal(std::begin(a.rxPreCursor), std::end(a.rxPreCursor), b.rxPreCursor) &&
           std::equal(std::begin(a.rxPostCursor), std::end(a.rxPostCursor), b.rxPostCursor);
}

TEST_F(ModuleExports, ActiveConfigFillsTheModulesLanesOnly) {
    Connect(kAdapterBoard, 1); // a QSFP-DD adapter
    // Bits 0 and 7 of byte 130 disable the TX output of lanes 0 and 7.
    Module(0).SetByte(0, kPage10, 130, 0x81);
    // Bit 1 of byte 137 flips RX polarity on lane 1.
    Module(0).SetByte(0, kPage10, 137, 0x02);
    // The low nibble is lane 0's equalisation (1) and the high nibble lane 1's (2).
    Module(0).SetByte(0, kPage10, 156, 0x21);
    // The high nibble of byte 165 is lane 7's pre-cursor, 7.
    Module(0).SetByte(0, kPage10, 165, 0x70);
    // The high nibble of byte 173 is lane 7's amplitude and reads back as TXVR_RX_AMPLITUDE_MAX.
    Module(0).SetByte(0, kPage10, 173, 0xF0);
    TXVR_ConfigurationSettings settings = Sentinel();
    EXPECT_EQ(zttxvr_getActiveConfig(instance_, &settings), BERTMGR_SUCCESS);

    TXVR_ConfigurationSettings expected = Sentinel();
    // Every control byte not seeded reads as zero, so lanes 0-7 become false or zero except for
    // the five seeded bytes above.
    for (int lane = 0; lane < 8; ++lane) {
        expected.dataPathDeInit[lane] = expected.txPolarityFlip[lane] = expected.txSquelchDisable[lane] = false;
        expected.txForceSquelch[lane] = expected.rxOutputDisable[lane] = expected.rxSquelchDisable[lane] = false;
        expected.txOutputDisable[lane] = lane == 0 || lane == 7;
        expected.rxPolarityFlip[lane] = lane == 1;
        expected.txInputEqualization[lane] = expected.rxPreCursor[lane] = expected.rxPostCursor[lane] = 0;
        expected.rxAmplitude[lane] = TXVR_RX_AMPLITUDE_0;
    }
    expected.txInputEqualization[0] = 1;
    expected.txInputEqualization[1] = 2;
    expected.rxPreCursor[7] = 7;
    expected.rxAmplitude[7] = TXVR_RX_AMPLITUDE_MAX;
    EXPECT_TRUE(SameSettings(settings, expected));
    // Lanes 8-15 keep the host's values.
    EXPECT_EQ(settings.txInputEqualization[8], 0xEE);
    EXPECT_TRUE(settings.txOutputDisable[15]);
    // The started and finish lines each appear twice, one pair nested inside the other, and both
    // finish lines carry 1.
    EXPECT_EQ(logs_.Messages(), (Lines{"zttxvr_getActiveConfig started", "zttxvr_getActiveConfig started",
                                       "zttxvr_getActiveConfig Finished : 1", "zttxvr_getActiveConfig Finished : 1"}));
}

TEST_F(ModuleExports, FailedActiveConfigLeavesTheHostsRecord) {
    Connect(kAdapterBoard, 0);
    Module(0).SetByte(0, kPage10, 130, 0x81);
    TXVR_ConfigurationSettings settings = Sentinel();
    // Four header words, then the fetch of the lane bytes, which gets no answer.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequest() + 4, 0, 1});
    EXPECT_EQ(zttxvr_getActiveConfig(instance_, &settings), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // No entry changes on failure, not even for lanes whose bytes could have been decoded.
    EXPECT_TRUE(SameSettings(settings, Sentinel()));
    EXPECT_EQ(logs_.Messages(), (Lines{"zttxvr_getActiveConfig started", "zttxvr_getActiveConfig started",
                                       "zttxvr_getActiveConfig Finished : 0", "zttxvr_getActiveConfig Finished : 0"}));
    // Without a record nothing is read.
    Sim().ClearLog();
    // A null record fails before any request goes to the simulator.
    EXPECT_EQ(zttxvr_getActiveConfig(instance_, nullptr), BERTMGR_FAILED);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// ---- The indexed members ---------------------------------------------------------------------

class IndexedModules : public ModuleExports {
protected:
    void SetUp() override {
        ModuleExports::SetUp();
        // Daughter-card type 1 with two ports gives two QSFP-DD modules, one behind each mailbox.
        Connect(kDaughterCardBoard, 1, 1, 2); // two QSFP-DD daughter-card modules
        ASSERT_EQ(Record().transceivers.size(), 2u);
    }
};

TEST_F(IndexedModules, PagesOfTheSecondCard) {
    // Opposite byte patterns, so the values read back show which module answered.
    std::vector<uint8_t> first(128), second(128);
    for (int i = 0; i < 128; ++i) {
        first[i] = static_cast<uint8_t>(i);
        second[i] = static_cast<uint8_t>(0xFF - i);
    }
    Module(0).SetBytes(0, kPage10, 128, first);
    Module(1).SetBytes(0, kPage10, 128, second);
    TXVR_MSA_PAGE pages[] = {TXVR_MSA_PAGE_10};
    ushort values[128] = {};
    // Index 1 selects the second card, and the 128 bytes come back one per ushort.
    EXPECT_EQ(zttxvr_getMSAValues(instance_, pages, values, 1, 1), BERTMGR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(values, values + 128), second);
    // The first module saw no transfer at all.
    EXPECT_TRUE(Module(0).Transfers().empty());
    ASSERT_FALSE(Module(1).Transfers().empty());
    EXPECT_EQ(Module(1).Transfers().back().page, kPage10);
    // The export's pair wraps the started and finish lines of the inner GetMSAValues it calls.
    EXPECT_EQ(logs_.Messages(), (Lines{"zttxvr_getMSAValues started", "GetMSAValues started",
                                       "GetMSAValues Finished : 1", "zttxvr_getMSAValues Finished : 1"}));
    EXPECT_EQ(logs_.Records()[0].function,
              "BERTMGR_STATUS zttxvr_getMSAValues(ztbertmgr*, TXVR_MSA_PAGE*, ushort*, byte, int)");

    // The current module is the last card's.
    Module(1).SetByte(0, kPage10, 130, 0x00);
    Module(0).SetByte(0, kPage10, 130, 0x00);
    // The unindexed lane setters write to the last card's module, index 1 here.
    EXPECT_EQ(zttxvr_setTxOutputDisable(instance_, 0, true), BERTMGR_SUCCESS);
    EXPECT_EQ(Module(1).Byte(0, kPage10, 130), 0x01);
    EXPECT_EQ(Module(0).Byte(0, kPage10, 130), 0x00);
    EXPECT_TRUE(Module(0).Transfers().empty());
}

TEST_F(IndexedModules, SequentialTransfersTakeTheirArgumentsInOrder) {
    // page, address, length, buffer, index, bank -> bank, page, address, length, buffer
    Module(0).SetBytes(1, 0x12, 130, {0x11, 0x22});
    Module(0).SetBytes(0, 0x12, 130, {0x33, 0x44});
    ushort read[2] = {};
    // Page 0x12, address 130, length 2, module index 0, bank 1.
    EXPECT_EQ(zttxvr_sequentialRead(instance_, 0x12, 130, 2, read, 0, 1), BERTMGR_SUCCESS);
    EXPECT_EQ(read[0], 0x11);
    EXPECT_EQ(read[1], 0x22);

    ushort written[2] = {0xAB, 0xCD};
    // Module index 1 and bank 2: the bytes must land in the second module's bank 2, not in the
    // first module.
    EXPECT_EQ(zttxvr_sequentialWrite(instance_, 0x11, 140, 2, written, 1, 2), BERTMGR_SUCCESS);
    EXPECT_EQ(Module(1).Bytes(2, 0x11, 140, 2), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(Module(0).WrittenBytes().size(), 0u);
    // The read and write together produce four 20 ms pauses.
    EXPECT_EQ(pacing_.Count(std::chrono::milliseconds(20)), 4u);
    EXPECT_EQ(logs_.Messages(),
              (Lines{"zttxvr_sequentialRead started", "TransceiverSequentialRead started",
                     "TransceiverSequentialRead Finished : 1", "zttxvr_sequentialRead Finished : 1",
                     "zttxvr_sequentialWrite started", "TransceiverSequentialWrite started",
                     "TransceiverSequentialWrite Finished : 1", "zttxvr_sequentialWrite Finished : 1"}));
}

TEST_F(IndexedModules, ControlPinOfEachCard) {
    // Pin 2 of a QSFP-DD module is active low: on writes 0.
    Sim().SetWord(0x18004, 0xFFFF);
    Sim().SetWord(0x18254, 0xFFFF);
    EXPECT_EQ(ztbertmgr_setControlPin(instance_, ADAPTER_HWSIGNAL_QSFP_DD_2, true, 1), BERTMGR_SUCCESS);
    // Setting the pin on card 1 writes 0 to card 1's word and leaves card 0's word alone.
    EXPECT_EQ(Sim().Word(0x18254), 0);
    EXPECT_EQ(Sim().Word(0x18004), 0xFFFF);
    EXPECT_EQ(ztbertmgr_setControlPin(instance_, ADAPTER_HWSIGNAL_QSFP_DD_2, false, 0), BERTMGR_SUCCESS);
    // Setting it off on card 0 gives card 0's word a value of 1.
    EXPECT_EQ(Sim().Word(0x18004), 1);
    // An OSFP pin on a QSFP-DD module is the module's refusal, with the inner pair logged.
    logs_.Clear();
    // The export answers BERTMGR_FAILED and logs the inner SetControlPin pair between its own.
    EXPECT_EQ(ztbertmgr_setControlPin(instance_, ADAPTER_HWSIGNAL_OSFP_10, true, 0), BERTMGR_FAILED);
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_setControlPin started", "SetControlPin started",
                                       "SetControlPin Finished : 0", "ztbertmgr_setControlPin Finished : 0"}));
}

TEST_F(IndexedModules, IndexWithoutAModuleIsRefused) {
    // Index 2 now exists but holds no module, unlike index 3, which is past the end, and -1.
    Record().transceivers.push_back(nullptr); // an empty entry at index 2
    Sim().ClearLog();
    ushort values[128];
    TXVR_MSA_PAGE pages[] = {TXVR_MSA_PAGE_00_LOWER};
    for (int index : {2, 3, -1}) {
        SCOPED_TRACE(index);
        logs_.Clear();
        // Every case answers BERTMGR_NOT_SUPPORTED with only the started line logged.
        EXPECT_EQ(zttxvr_getMSAValues(instance_, pages, values, 1, index), BERTMGR_NOT_SUPPORTED);
        EXPECT_EQ(zttxvr_sequentialRead(instance_, 0, 0, 1, values, index, 0), BERTMGR_NOT_SUPPORTED);
        EXPECT_EQ(ztbertmgr_setControlPin(instance_, ADAPTER_HWSIGNAL_QSFP_DD_0, true, index), BERTMGR_NOT_SUPPORTED);
        EXPECT_EQ(logs_.Messages(), (Lines{"zttxvr_getMSAValues started", "zttxvr_sequentialRead started",
                                           "ztbertmgr_setControlPin started"}));
    }
    // No case sent any request to the simulator.
    EXPECT_EQ(Sim().LogSize(), 0u);
    // Removes the empty entry, so later code sees only the two real cards.
    Record().transceivers.pop_back();
}

} // namespace
