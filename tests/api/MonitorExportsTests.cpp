// The monitor and histogram exports: handle checks, the capability gate of the enabling
// exports, the monitor reads, and the histogram capture with its pauses.
#include "core/FWOptions.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the host's record of that name
using zttest::InstanceTest;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// The board id that both the simulator profile reports and SetUp registers MonitorModel under;
// Model() casts the opened device to MonitorModel, so the two must agree.
constexpr uint16_t kBoard = 0x1F00; // outside the model table: a test model of our own

// A model whose active configuration can be read (or not), with as many channels as asked.
class MonitorModel : public zttest::ProbeBert {
public:
    // The channel count is copied from the static at construction, so a test has to set
    // MonitorModel::channels before Open builds the model; changing it afterwards leaves an
    // existing model as it was.
    explicit MonitorModel(ztconnection* connection) : ProbeBert(connection) { numberOfChannels = channels; }
    // Counts each call and keeps the reRead flag it was given, then answers configReadable. The
    // settings argument is never filled, and errorStatus is set to kStatusFailed whichever answer
    // is returned.
    bool GetActiveConfig(ConfigurationSettings&, bool reRead) override {
        ++configReads;
        lastReRead = reRead;
        errorStatus = kStatusFailed;
        return configReadable;
    }
    // Static so that a count can be chosen before the model exists; because a static outlives a
    // test, SetUp puts it back to 4 each time.
    static inline int channels = 4;
    // Gate cases set this after Open to make GetActiveConfig answer false.
    bool configReadable = true;
    int configReads = 0;
    // Starts true, so reading false proves that at least one configuration read asked for no
    // re-read.
    bool lastReRead = true;
};

class MonitorExports : public InstanceTest {
protected:
    // Gate tests start from this profile and replace the two monitor words;
    // RefusedSnapshotReadsNothing narrows the histogram word. Restart applies a changed copy.
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.boardId = kBoard;
        profile.capabilityWords[FWOPT_MONITOR_FLAGS] = 1;
        profile.capabilityWords[FWOPT_HISTOGRAM_CHANNELS] = 0xFFFF;
        profile.capabilityWords[FWOPT_MONITOR_EXTRA] = 1;
        return profile;
    }
    void SetUp() override {
        InstanceTest::SetUp();
        // Resets the static before the model is registered, so a Connect(8) or Connect(2) in an
        // earlier test cannot carry over.
        MonitorModel::channels = 4;
        models_.Use<MonitorModel>(kBoard);
    }
    // Connects and, for the histogram exports, fills the model's capability cache the way any
    // earlier capability read would.
    void Connect(int channels = 4) {
        // Must come before Open, because the model's constructor reads the count.
        MonitorModel::channels = channels;
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        // Reads the capabilities once so that later histogram calls find them cached; the read
        // must succeed, or the test stops here.
        ASSERT_TRUE(Record().device->ReadFWOptions(nullptr, false));
        // Clears the logs, pauses and simulator requests from connecting, so each test's
        // expectations cover only its own calls.
        logs_.Clear();
        pacing_.Clear();
        ClearSimLog();
    }
    // Clears the simulator's request log, remembering where its numbering stands.
    void ClearSimLog() {
        const auto log = Sim().Log();
        // Keeps the number of the last request before the log is emptied, so RequestNumber still
        // counts on from where the simulator stands. An already empty log leaves the previous
        // value.
        if (!log.empty()) lastNumber_ = log.back().number;
        Sim().ClearLog();
    }
    // Depends on SetUp registering MonitorModel for kBoard and on Open having built the device.
    MonitorModel& Model() { return *dynamic_cast<MonitorModel*>(Record().device.get()); }
    // The number the simulator gives the request `ahead` requests from now.
    int RequestNumber(int ahead) {
        const auto log = Sim().Log();
        // For example, if the last logged request is 12, RequestNumber(1) is 13, the next request
        // sent. With an empty log the count starts from the number ClearSimLog saved. Fault rules
        // use this to aim at one request.
        return (log.empty() ? lastNumber_ : log.back().number) + ahead;
    }

private:
    // Stays 0 until ClearSimLog has seen a non-empty log.
    int lastNumber_ = 0;
};

// ---- Handle checks ---------------------------------------------------------------------------

// Every export, with the record it is given; the three with their first record before the checks.
struct Export {
    // The export's own name, used both in the expected "started" record and in failure messages.
    const char* name;
    // True when the export writes its "started" record before checking the instance, so even a
    // null or unconnected call leaves that one line.
    bool logsFirst;
    // The export answers BERTMGR_NOT_CONNECTED when the record's instrument object is missing.
    bool needsDevice;
    // The export answers BERTMGR_NOT_CONNECTED when the record's monitor object is missing.
    bool needsMonitor;
    // A capture-less lambda, so each call can reach only globals such as g_values and
    // g_histograms.
    BERTMGR_STATUS (*call)(ztbertmgr*);
};

// Global so that the capture-less lambdas in kExports can pass it; 16 entries cover a full
// histogram mask.
HistogramData g_histograms[16];
// Large enough for any of the monitor reads and the capture mask written through it.
ushort g_values[1024];

// Monitor reads need only the monitor, the capture and read forwarders need only the instrument
// object, and enableMonitor, enableMonitorFlag and getHistogramData need both.
const Export kExports[] = {
    {"ztbertmgr_enableMonitor", true, true, true, [](ztbertmgr* i) { return ztbertmgr_enableMonitor(i, 1); }},
    {"ztbertmgr_enableMonitorFlag", true, true, true,
     [](ztbertmgr* i) { return ztbertmgr_enableMonitorFlag(i, BERTMGR_MONITOR_LOS, true); }},
    {"ztbertmgr_singleReadMonitor", false, false, true,
     [](ztbertmgr* i) { return ztbertmgr_singleReadMonitor(i, BERTMGR_MONITOR_LOS, g_values); }},
    {"ztbertmgr_multiReadMonitor", false, false, true,
     [](ztbertmgr* i) { return ztbertmgr_multiReadMonitor(i, 0x3, g_values); }},
    {"ztbertmgr_readLOS", false, false, true, [](ztbertmgr* i) { return ztbertmgr_readLOS(i, g_values[0]); }},
    {"ztbertmgr_getHistogramData", true, true, true,
     [](ztbertmgr* i) { return ztbertmgr_getHistogramData(i, 0x1, g_histograms); }},
    {"ztbertmgr_captureHistogramData", false, true, false,
     [](ztbertmgr* i) { return ztbertmgr_captureHistogramData(i, 0x1, g_values); }},
    {"ztbertmgr_readHistogramData", false, true, false,
     [](ztbertmgr* i) { return ztbertmgr_readHistogramData(i, 0, g_histograms); }},
};

// The whole log expected from a call that is refused at the checks: one "<name> started" line when
// logsFirst is set, otherwise nothing.
Lines FirstRecord(const Export& e) { return e.logsFirst ? Lines{std::string(e.name) + " started"} : Lines{}; }

// The fixture's instance has not been opened here, so a non-null call meets the connection check.
TEST_F(MonitorExports, NullAndUnconnectedRecords) {
    for (const Export& e : kExports) {
        logs_.Clear();
        EXPECT_EQ(e.call(nullptr), BERTMGR_NULL_INSTANCE) << e.name;
        EXPECT_EQ(logs_.Messages(), FirstRecord(e)) << e.name;
        logs_.Clear();
        EXPECT_EQ(e.call(instance_), BERTMGR_NOT_CONNECTED) << e.name;
        EXPECT_EQ(logs_.Messages(), FirstRecord(e)) << e.name;
    }
    // Nothing reached the simulator from any of these refused calls.
    EXPECT_EQ(Sim().LogSize(), 0u);
}

TEST_F(MonitorExports, EachExportNeedsOnlyItsOwnObjects) {
    Connect();
    // Without the instrument object the monitor reads still work; without the monitor the
    // histogram forwarders still work.
    for (bool dropDevice : {true, false}) {
        // Both pointers are saved and restored after each pass, so the second pass and the
        // fixture's teardown see a complete record.
        IBert* device = Record().device;
        IMonitor* monitor = Record().monitor;
        if (dropDevice) {
            Record().device = nullptr;
        } else {
            Record().monitor = nullptr;
        }
        for (const Export& e : kExports) {
            // For example, on the pass without the device, ztbertmgr_readLOS has needsDevice false
            // and must succeed, while ztbertmgr_getHistogramData must answer
            // BERTMGR_NOT_CONNECTED.
            const bool missing = dropDevice ? e.needsDevice : e.needsMonitor;
            const BERTMGR_STATUS status = e.call(instance_);
            if (missing) {
                EXPECT_EQ(status, BERTMGR_NOT_CONNECTED)
                    << e.name << (dropDevice ? " without device" : " without monitor");
            } else {
                EXPECT_EQ(status, BERTMGR_SUCCESS) << e.name << (dropDevice ? " without device" : " without monitor");
            }
        }
        // Restores the pointer that was cleared so the next pass removes only its own object.
        Record().device = device;
        Record().monitor = monitor;
    }
}

// ---- The capability gate ---------------------------------------------------------------------

struct GateCase {
    const char* name;
    // Uses bits as one BERTMGR_MONITOR_FLAGS value and on as the state to set; otherwise bits is
    // the whole mask.
    bool flagCall; // ztbertmgr_enableMonitorFlag instead of ztbertmgr_enableMonitor
    int bits;
    bool on;
    // The capability word at FWOPT_MONITOR_FLAGS for this case.
    uint64_t word1;
    // The capability word at FWOPT_MONITOR_EXTRA for this case.
    uint64_t word11;
    bool configReadable;
    BERTMGR_STATUS status;
    // The expected number of GetActiveConfig calls: 0 when no bit of the request is gated on the
    // configuration.
    int configReads;
    // The two register bytes, lowest byte first, so a mask of 0x243 reads back as 43 02.
    Bytes registerAfter; // the enable register, which starts at 00 80
};

class Gate : public MonitorExports, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gate, CapabilitiesDecide) {
    const GateCase& c = GetParam();
    // Each case builds its own profile from the default and restarts the simulator with it, so its
    // capability words are the ones the export reads.
    ztsim::Profile profile = InitialProfile();
    profile.capabilityWords[FWOPT_MONITOR_FLAGS] = c.word1;
    profile.capabilityWords[FWOPT_MONITOR_EXTRA] = c.word11;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // Set after Open, because only then does the model exist.
    Model().configReadable = c.configReadable;
    // Seeds the register with a bit that no case sets. A plain enable then overwrites it (0x0001
    // leaves 01 00), and a flag change keeps it (0x1 on leaves 01 80). A refused call leaves 00
    // 80.
    Sim().WriteMemory(0x14000, {0x00, 0x80});
    const BERTMGR_STATUS status =
        c.flagCall ? ztbertmgr_enableMonitorFlag(instance_, static_cast<BERTMGR_MONITOR_FLAGS>(c.bits), c.on)
                   : ztbertmgr_enableMonitor(instance_, c.bits);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Model().configReads, c.configReads);
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), c.registerAfter);
    if (c.configReads > 0) {
        // The gate reads the configuration with reRead false.
        EXPECT_FALSE(Model().lastReRead); // the cached configuration is enough
    }
}

// Cases named after what they show. For example, PowerFlagWithoutItsBit: 0x40 with word1 at 0
// fails after one configuration read and leaves 00 80. ExtraFlagWithoutItsWord: 0x200 with word11
// at 0 fails with no configuration read. CombinedMaskWithBoth: 0x243 with both words set succeeds
// and writes 43 02.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gate,
    ::testing::Values(
        GateCase{"UngatedMaskNeedsNoConfiguration", false, 0x0001, true, 0, 0, true, BERTMGR_SUCCESS, 0, {0x01, 0x00}},
        GateCase{"PowerFlagWithoutItsBit", false, 0x40, true, 0, 1, true, BERTMGR_FAILED, 1, {0x00, 0x80}},
        GateCase{"PowerFlagWithItsBit", false, 0x40, true, 1, 0, true, BERTMGR_SUCCESS, 1, {0x40, 0x00}},
        GateCase{"PowerFlagWithoutConfiguration", false, 0x40, true, 1, 1, false, BERTMGR_FAILED, 1, {0x00, 0x80}},
        GateCase{"ExtraFlagWithoutItsWord", false, 0x200, true, 1, 0, true, BERTMGR_FAILED, 0, {0x00, 0x80}},
        GateCase{"CombinedMaskNeedsBoth", false, 0x240, true, 1, 0, true, BERTMGR_FAILED, 1, {0x00, 0x80}},
        GateCase{"CombinedMaskWithBoth", false, 0x243, true, 1, 7, true, BERTMGR_SUCCESS, 1, {0x43, 0x02}},
        GateCase{"FlagOnKeepsTheOtherBits", true, 0x1, true, 0, 0, true, BERTMGR_SUCCESS, 0, {0x01, 0x80}},
        GateCase{"FlagOffIsGatedToo", true, 0x40, false, 0, 1, true, BERTMGR_FAILED, 1, {0x00, 0x80}},
        GateCase{"FlagExtraWithItsWord", true, 0x200, true, 0, 1, true, BERTMGR_SUCCESS, 0, {0x00, 0x82}},
        // A combination of bits is not one of the two gated flags: it passes untested.
        GateCase{"CombinedFlagIsNotGated", true, 0x240, true, 0, 0, true, BERTMGR_SUCCESS, 0, {0x40, 0x82}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorExports, GateLogsEachStep) {
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // With the configuration unreadable, the enable mask 0x41 carries the gated 0x40 bit and must
    // fail, while the LOS flag is not gated and can still be turned off.
    Model().configReadable = false;
    logs_.Clear();
    EXPECT_EQ(ztbertmgr_enableMonitor(instance_, 0x41), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_enableMonitorFlag(instance_, BERTMGR_MONITOR_LOS, false), BERTMGR_SUCCESS);
    // Shows the order: capability read, then configuration read for the gated mask, then the
    // monitor operation, with the export's pair around them. The flag call reads the capabilities
    // but not the configuration.
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_enableMonitor started", "ReadFWOptions started", "ReadFWOptions Finished : 1",
                     "GetActiveConfig started", "GetActiveConfig Finished : 0", "EnableMonitor started",
                     "EnableMonitor Finished : 0", "ztbertmgr_enableMonitor Finished : 0",
                     "ztbertmgr_enableMonitorFlag started", "ReadFWOptions started", "ReadFWOptions Finished : 1",
                     "EnableFlag started", "EnableFlag Finished : 1", "ztbertmgr_enableMonitorFlag Finished : 1"}));
    // Records 0 and 8 are the two exports' "started" lines; each carries its export's full
    // signature.
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_enableMonitor(ztbertmgr*, int)");
    EXPECT_EQ(logs_.Records()[8].function,
              "BERTMGR_STATUS ztbertmgr_enableMonitorFlag(ztbertmgr*, BERTMGR_MONITOR_FLAGS, bool)");
}

TEST_F(MonitorExports, UnreadableCapabilitiesRefuse) {
    // No Connect, so the capability cache is empty and the export's capability read is the next
    // request to the instrument.
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    logs_.Clear();
    // Clears the register so the test can see that nothing was written.
    Sim().WriteMemory(0x14000, {0x00, 0x00});
    // Drops the reply to the next request, the capability read, and this rule fires once.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, RequestNumber(1), 0, 1});
    // Even mask 0x1, which needs no configuration in the Gate cases, is refused when the
    // capabilities cannot be read.
    EXPECT_EQ(ztbertmgr_enableMonitor(instance_, 0x1), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_enableMonitor started", "ReadFWOptions started", "ReadFWOptions Finished : 0",
                     "EnableMonitor started", "EnableMonitor Finished : 0", "ztbertmgr_enableMonitor Finished : 0"}));
}

// ---- Monitor reads ---------------------------------------------------------------------------

TEST_F(MonitorExports, ReadsForwardToTheMonitor) {
    Connect();
    // Seeds the LOS block and, at 0x14010, the four words of the 0x2 flag's block.
    Sim().WriteMemory(0x14008, {0x01, 0x00, 0x03});
    Sim().WriteMemory(0x14010, {0x11, 0x22, 0x33, 0x44});
    ushort los = 0;
    EXPECT_EQ(ztbertmgr_readLOS(instance_, los), BERTMGR_SUCCESS);
    // The value the monitor derives from the three bytes written at 0x14008.
    EXPECT_EQ(los, 5);
    // Seven entries hold the three LOS values followed by the four words of the 0x2 block.
    ushort values[7] = {};
    EXPECT_EQ(ztbertmgr_singleReadMonitor(instance_, BERTMGR_MONITOR_FLAG_0x2, values), BERTMGR_SUCCESS);
    EXPECT_EQ(std::vector<ushort>(values, values + 4), (std::vector<ushort>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(ztbertmgr_multiReadMonitor(instance_, 0x3, values), BERTMGR_SUCCESS);
    // Mask 0x3 places the 0x1 block's values before the 0x2 block's, the same four words that the
    // single read gave.
    EXPECT_EQ(std::vector<ushort>(values, values + 7), (std::vector<ushort>{1, 0, 1, 0x11, 0x22, 0x33, 0x44}));
    // The monitor reads log only their own export pair; nothing from the monitor object itself
    // appears.
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_readLOS started", "ztbertmgr_readLOS Finished : 1",
                     "ztbertmgr_singleReadMonitor started", "ztbertmgr_singleReadMonitor Finished : 1",
                     "ztbertmgr_multiReadMonitor started", "ztbertmgr_multiReadMonitor Finished : 1"}));
    EXPECT_EQ(logs_.Records()[0].function, "BERTMGR_STATUS ztbertmgr_readLOS(ztbertmgr*, ushort&)");
}

TEST_F(MonitorExports, FailedReadsAnswerOneAndWriteNothing) {
    Connect();
    // Sentinels that would be overwritten by any value a failed read handed back.
    ushort los = 0xABCD;
    ushort values[4] = {9, 9, 9, 9};
    // With a no-reply fault in place, each of the three reads below fails, and the host's outputs
    // keep their sentinels.
    Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 0});
    EXPECT_EQ(ztbertmgr_readLOS(instance_, los), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_singleReadMonitor(instance_, BERTMGR_MONITOR_LOS, values), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_multiReadMonitor(instance_, 0x1, values), BERTMGR_FAILED);
    EXPECT_EQ(los, 0xABCD);
    EXPECT_EQ(values[0], 9);
    // A flag without a block fails without traffic.
    Sim().ClearFaults();
    ClearSimLog();
    EXPECT_EQ(ztbertmgr_singleReadMonitor(instance_, static_cast<BERTMGR_MONITOR_FLAGS>(0x400), values),
              BERTMGR_FAILED);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// ---- Histograms ------------------------------------------------------------------------------

// A recognisable histogram for a channel: bin i holds channel * 0x10000 + i.
void StoreHistogram(ztsim::SimInstrument& sim, int channel) {
    // 160 bins of four bytes each.
    Bytes bytes(640);
    for (int i = 0; i < 160; ++i) {
        const uint32_t value = static_cast<uint32_t>(channel) * 0x10000u + static_cast<uint32_t>(i);
        // Most significant byte first. For example, channel 2, bin 3 is 0x00020003, stored as 00
        // 02 00 03.
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(value >> (8 * (3 - b)));
    }
    // Each channel's 640 bytes follow the previous channel's, starting at 0x140D0, so channel 3
    // begins at 0x140D0 + 1920.
    sim.WriteMemory(0x140D0 + 640 * channel, bytes);
}

void Untouched(HistogramData* data, int count) {
    // Fills every bin with a sentinel, so IsUntouched can tell an array the export left alone from
    // one it wrote.
    for (int c = 0; c < count; ++c) std::fill(std::begin(data[c].bins), std::end(data[c].bins), 0xDEADBEEFu);
}

bool HoldsChannel(const HistogramData& data, int channel) {
    for (int i = 0; i < 160; ++i) {
        // Any bin that differs from the pattern StoreHistogram wrote for this channel fails the
        // check.
        if (data.bins[i] != static_cast<uint32_t>(channel) * 0x10000u + static_cast<uint32_t>(i)) return false;
    }
    return true;
}

bool IsUntouched(const HistogramData& data) {
    for (uint32_t bin : data.bins) {
        if (bin != 0xDEADBEEFu) return false;
    }
    return true;
}

TEST_F(MonitorExports, HistogramMaskZeroDoesNothing) {
    Connect();
    HistogramData data[16];
    Untouched(data, 16);
    // Mask 0 succeeds with no snapshot, request or pause, and the export logs only its start,
    // without a finished line.
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, 0, data), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_TRUE(pacing_.Pauses().empty());
    EXPECT_TRUE(IsUntouched(data[0]));
    EXPECT_EQ(logs_.Messages(), (Lines{"ztbertmgr_getHistogramData started"}));
}

struct HistogramCase {
    const char* name;
    int channels;
    // The channels requested; bits at or above the instrument's channel count are not read.
    ushort mask;
    // The channels expected to be read, in the order the pauses follow.
    std::vector<int> read;
    // The first pause, after the snapshot and before any channel is read.
    milliseconds settle;
};

class HistogramRead : public MonitorExports, public ::testing::WithParamInterface<HistogramCase> {};

TEST_P(HistogramRead, CapturesWaitsAndReadsEachChannel) {
    const HistogramCase& c = GetParam();
    Connect(c.channels);
    // Confirms that the monitor took the count given to Connect, since settle and the masks below
    // depend on it.
    ASSERT_EQ(Record().monitor->channelCount, c.channels);
    for (int channel = 0; channel < c.channels; ++channel) StoreHistogram(Sim(), channel);
    HistogramData data[16];
    Untouched(data, 16);
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, c.mask, data), BERTMGR_SUCCESS);
    // The snapshot writes the requested mask to the simulator's word 0xB0.
    EXPECT_EQ(Sim().Word(0xB0), c.mask);
    for (int channel = 0; channel < 16; ++channel) {
        const bool wanted = std::find(c.read.begin(), c.read.end(), channel) != c.read.end();
        // Channels that were asked for hold their own pattern; every other entry keeps the
        // sentinel.
        EXPECT_TRUE(wanted ? HoldsChannel(data[channel], channel) : IsUntouched(data[channel])) << channel;
    }
    std::vector<microseconds> pauses{c.settle};
    // One 10 ms pause for each channel read, following the settle pause.
    pauses.insert(pauses.end(), c.read.size(), milliseconds(10));
    EXPECT_EQ(pacing_.Pauses(), pauses);
    Lines expected{"ztbertmgr_getHistogramData started", "CaptureHistogramSnapshot started",
                   "CaptureHistogramSnapshot Finished : 1"};
    for (size_t i = 0; i < c.read.size(); ++i) {
        expected.insert(expected.end(), {"ReadHistogramData started", "ReadHistogramData Finished : 1"});
    }
    expected.push_back("ztbertmgr_getHistogramData Finished : 1");
    EXPECT_EQ(logs_.Messages(), expected);
}

// The settle pause was 300 ms with four channels and 600 ms with eight or two. With eight
// channels, mask 0x0081 reads channels 0 and 7.
INSTANTIATE_TEST_SUITE_P(Cases, HistogramRead,
                         ::testing::Values(HistogramCase{"FourChannels", 4, 0x0005, {0, 2}, milliseconds(300)},
                                           HistogramCase{"EightChannels", 8, 0x0081, {0, 7}, milliseconds(600)},
                                           HistogramCase{"TwoChannels", 2, 0x0002, {1}, milliseconds(600)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes whether the API mutex is free during each pause.
class MutexAtPause : public ZT::PauseHandler {
public:
    // Installs itself as the pause handler and keeps the one it replaced, which the destructor
    // puts back.
    explicit MutexAtPause(std::mutex& mutex) : mutex_(mutex) { previous_ = ZT::SetPauseHandler(this); }
    ~MutexAtPause() override { ZT::SetPauseHandler(previous_); }
    // try_lock succeeds only when no one holds the API mutex, and the lock is released at once so
    // the export can take it again.
    void OnPause(microseconds) override {
        if (mutex_.try_lock()) {
            mutex_.unlock();
            ++free;
        } else {
            ++held;
        }
    }
    int free = 0;
    int held = 0;

private:
    std::mutex& mutex_;
    ZT::PauseHandler* previous_ = nullptr;
};

TEST_F(MonitorExports, HistogramPausesLeaveTheInstanceFree) {
    Connect();
    HistogramData data[16];
    // Watches the record's API mutex for the length of the call.
    MutexAtPause probe(Record().apiMutex);
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, 0x0003, data), BERTMGR_SUCCESS);
    // Mask 0x0003 gives three pauses, the settle and one per channel, and the mutex was free at
    // each.
    EXPECT_EQ(probe.free, 3);
    EXPECT_EQ(probe.held, 0);
}

TEST_F(MonitorExports, HistogramReadStopsAtTheFirstFailedChannel) {
    Connect();
    for (int channel = 0; channel < 4; ++channel) StoreHistogram(Sim(), channel);
    HistogramData data[16];
    Untouched(data, 16);
    // The snapshot, then channel 0, then channel 1 which gets no answer.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, RequestNumber(3), 0, 1});
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, 0x0007, data), BERTMGR_FAILED);
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_TRUE(HoldsChannel(data[0], 0));
    EXPECT_TRUE(IsUntouched(data[1]));
    EXPECT_TRUE(IsUntouched(data[2]));
    // Channel 1's 10 ms pause comes before its failed read, so two 10 ms pauses appear even though
    // only channel 0 was read.
    EXPECT_EQ(pacing_.Pauses(), (std::vector<microseconds>{milliseconds(300), milliseconds(10), milliseconds(10)}));
    EXPECT_EQ(logs_.Messages().back(), "ztbertmgr_getHistogramData Finished : 0");
}

TEST_F(MonitorExports, RefusedSnapshotReadsNothing) {
    ztsim::Profile profile = InitialProfile();
    // Only channels 0 to 2 are offered, so a request for channel 3 (mask 0x0008) shares no channel
    // with them.
    profile.capabilityWords[FWOPT_HISTOGRAM_CHANNELS] = 0x7;
    Restart(profile);
    Connect();
    HistogramData data[16];
    Untouched(data, 16);
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, 0x0008, data), BERTMGR_FAILED);
    // The refusal comes before any request or pause.
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_TRUE(pacing_.Pauses().empty());
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_getHistogramData started", "CaptureHistogramSnapshot started",
                     "CaptureHistogramSnapshot Finished : 0", "ztbertmgr_getHistogramData Finished : 0"}));
    // The same refusal through the capture export leaves the host's mask as it was.
    ushort captured = 0x1234;
    EXPECT_EQ(ztbertmgr_captureHistogramData(instance_, 0x0008, &captured), BERTMGR_FAILED);
    // A refused capture writes nothing through the host's pointer.
    EXPECT_EQ(captured, 0x1234);
}

TEST_F(MonitorExports, WithoutAnArrayEveryReadFails) {
    Connect();
    // A null array fails both the capture-and-read export and the single-channel read.
    EXPECT_EQ(ztbertmgr_getHistogramData(instance_, 0x0003, nullptr), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_readHistogramData(instance_, 0, nullptr), BERTMGR_FAILED);
}

TEST_F(MonitorExports, CaptureAndReadForwarders) {
    Connect();
    ushort captured = 0;
    // A zero mask asks for every channel of the connected four-channel instrument, and the mask
    // actually used is written back.
    EXPECT_EQ(ztbertmgr_captureHistogramData(instance_, 0, &captured), BERTMGR_SUCCESS);
    EXPECT_EQ(captured, 0x000F); // every channel of the instrument
    EXPECT_EQ(Sim().Word(0xB0), 0x000F);
    EXPECT_EQ(ztbertmgr_captureHistogramData(instance_, 0x0032, &captured), BERTMGR_SUCCESS);
    // The request is cut to the instrument's channels: 0x0032 with 0x000F gives 0x0002.
    EXPECT_EQ(captured, 0x0002);

    StoreHistogram(Sim(), 3);
    HistogramData data;
    EXPECT_EQ(ztbertmgr_readHistogramData(instance_, 3, &data), BERTMGR_SUCCESS);
    EXPECT_TRUE(HoldsChannel(data, 3));
    // A channel outside every instrument: the instrument object's own status.
    EXPECT_EQ(ztbertmgr_readHistogramData(instance_, 16, &data), BERTMGR_OUT_OF_RANGE);
    // The forwarders do not pause; only getHistogramData waits.
    EXPECT_TRUE(pacing_.Pauses().empty());
    EXPECT_EQ(logs_.Messages(),
              (Lines{"ztbertmgr_captureHistogramData started", "ztbertmgr_captureHistogramData Finished : 1",
                     "ztbertmgr_captureHistogramData started", "ztbertmgr_captureHistogramData Finished : 1",
                     "ztbertmgr_readHistogramData started", "ztbertmgr_readHistogramData Finished : 1",
                     "ztbertmgr_readHistogramData started", "ztbertmgr_readHistogramData Finished : 0"}));
}

// The channel only forms an address: every channel of a 16-channel instrument is readable on
// the generic object, whatever channel count it holds; outside 0 to 15 nothing is sent.
TEST_F(MonitorExports, HistogramChannelsReachEveryAddress) {
    Connect();
    struct Case {
        int channel;
        BERTMGR_STATUS status;
    };
    // 15 is the last valid channel; 16, -1 and 1 << 24 each fail before any request is sent.
    for (const Case c : {Case{0, BERTMGR_SUCCESS}, Case{4, BERTMGR_SUCCESS}, Case{9, BERTMGR_SUCCESS},
                         Case{15, BERTMGR_SUCCESS}, Case{16, BERTMGR_OUT_OF_RANGE}, Case{-1, BERTMGR_OUT_OF_RANGE},
                         Case{1 << 24, BERTMGR_OUT_OF_RANGE}}) {
        // Only channels expected to succeed get a stored pattern; the others must leave the array
        // untouched anyway.
        if (c.status == BERTMGR_SUCCESS) StoreHistogram(Sim(), c.channel);
        // Empties the request log before each call, so LogSize counts only that call's traffic.
        ClearSimLog();
        HistogramData data;
        Untouched(&data, 1);
        EXPECT_EQ(ztbertmgr_readHistogramData(instance_, c.channel, &data), c.status) << c.channel;
        if (c.status == BERTMGR_SUCCESS) {
            EXPECT_TRUE(HoldsChannel(data, c.channel)) << c.channel;
        } else {
            EXPECT_TRUE(IsUntouched(data)) << c.channel;
            EXPECT_EQ(Sim().LogSize(), 0u) << c.channel;
        }
    }
}

} // namespace
