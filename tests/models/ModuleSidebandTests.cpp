// Cedar's own view of its module and board (control pins, CMIS mode, VGA gain, ALB power spots,
// EPPS, CNA loopback, current and insertion counter), MapleE's VGA gain read-out and HazelEL's
// daughter-card type, on the simulator and through the exported functions; and the generic
// answers of every model without them.

#include "link/CommonBlock.h"
#include "models/ModelView.h"
#include "link/RegisterMap.h"
#include "tests/models/ModeSetterFixture.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelList.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings;

// pacing_ records pauses as microseconds, so each expected duration is converted here once and the
// vectors built from them compare equal to pacing_.Pauses() element by element.
constexpr auto kHundredMs = std::chrono::microseconds(std::chrono::milliseconds(100));
constexpr auto kSecond = std::chrono::microseconds(std::chrono::seconds(1));
constexpr auto kTwoSeconds = std::chrono::microseconds(std::chrono::seconds(2));
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));

// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Used both as the registerNumber that per-channel writes are matched on and, through
// ChannelRegisterAddress, as the address a gain-write fault is placed at, so both checks name the
// same register.
constexpr uint32_t kVgaGainWrite = 0x254; // per channel

// Whether the space-separated list `models` names `model`.
bool Names(const std::string& models, const std::string& model) {
    // Padding both strings with spaces lets only whole names match: in "MapleE Cedar" the search
    // for " Cedar " succeeds while " Maple " would not, and a one-name list such as "HazelEL"
    // works the same way.
    return (" " + models + " ").find(" " + model + " ") != std::string::npos;
}

// Fixture shared by the Cedar tests: it builds a Cedar with chosen capability words and readiness
// delay, and filters the simulator's log into read requests and write accesses for the checks.
class ModuleSideband : public zttest::ModelTest {
protected:
    // A Cedar whose re-application is the test's, on an instrument that offers `words`; the
    // words are read, and the log, the pauses and the status set back.
    zttest::Subject MakeCedar(const std::array<uint64_t, 65>& words = {}, int readyAfter = 0) {
        // The profile, with its capability words and readiness delay, is installed before the
        // model is made, so construction and the option read below already see it.
        ztsim::Profile profile = BoardProfile(8118, 8);
        profile.capabilityWords = words;
        // 0 makes the readiness poll answer ready at once; the -1 passed in
        // VgaModeChangeWaitsForReadinessUpToItsLimit keeps it from ever answering ready there,
        // which that test sees as 125 polls.
        profile.readyAfterReads = readyAfter;
        Sim().SetProfile(profile);
        zttest::Subject subject;
        zttest::ControlledMaker(ModelId::Cedar)(Connection(), subject);
        unsigned long copy[kFWOptionWordCount] = {};
        // Reading the option words makes the capabilities (word 61 in the VGA tests) known to the
        // Cedar; the copy itself is discarded. This runs before the status and log are reset, so
        // neither its status nor its requests show up in a test.
        EXPECT_TRUE(subject->ReadFWOptions(copy, false));
        // Later checks compare with kEarlier to show that an operation did not touch the status.
        ModelView(*subject.device, ModelId::Cedar).self->errorStatus = kEarlier;
        // Clearing the log and the recorded pauses here means every count a test makes starts from
        // the operation under test.
        Sim().ClearLog();
        pacing_.Clear();
        return subject;
    }

    // Reads errorStatus through ModelView with the given model id; HazelEL passes its own id,
    // every other caller uses the Cedar default.
    int32_t Status(IBert& object, ModelId id = ModelId::Cedar) { return ModelView(object, id).self->errorStatus; }

    // The block addresses of each read request, in order.
    std::vector<std::vector<int>> ReadRequests() {
        // One entry per request, whatever its length, so a request that reads two blocks shows as
        // one entry holding two addresses.
        std::vector<std::vector<int>> reads;
        for (const auto& request : Requests()) {
            if (!request.write) reads.push_back(BlockAddresses(request));
        }
        return reads;
    }

    // Every write access, in order.
    std::vector<ztsim::RegisterAccess> Writes() {
        // Built from Accesses rather than Requests, so each written register appears on its own,
        // with its perChannel flag, channel and value, in the order written.
        std::vector<ztsim::RegisterAccess> writes;
        for (const auto& access : Accesses()) {
            if (access.write) writes.push_back(access);
        }
        return writes;
    }
};

// A pin counts as set when the low byte of its word is nonzero: 0x0100 and 0xFF00 read as false,
// 0x0001 and 0x00FF as true.
TEST_F(ModuleSideband, OsfpPinsCountOnlyTheLowByte) {
    struct Row {
        uint16_t lpWord, resetWord;
        bool lpMode, resetL;
    };
    const Row rows[] = {{0x0001, 0x0100, true, false}, {0x0100, 0x00FF, false, true}, {0xFF00, 0x0000, false, false}};
    // Both values of the last argument must give the same outputs and the same two requests.
    for (bool flag : {false, true}) {
        for (const Row& row : rows) {
            // A fresh Cedar per row, so the log compared below holds only this call's requests.
            auto cedar = MakeCedar();
            Sim().SetWord(Reg::kOsfpLpMode, row.lpWord);
            Sim().SetWord(Reg::kOsfpResetL, row.resetWord);
            // Outputs start opposite to the expected values, so a match proves the call wrote
            // them.
            bool lpMode = !row.lpMode, resetL = !row.resetL;
            EXPECT_TRUE(cedar->ReadLPModeandResetL(lpMode, resetL, flag));
            EXPECT_EQ(lpMode, row.lpMode) << row.lpWord;
            EXPECT_EQ(resetL, row.resetL) << row.resetWord;
            // The second request repeats the first read beside the new one.
            EXPECT_EQ(ReadRequests(), (std::vector<std::vector<int>>{{Reg::kOsfpLpMode},
                                                                     {Reg::kOsfpLpMode, Reg::kOsfpResetL}}));
            EXPECT_EQ(Status(*cedar.device), kEarlier);
        }
    }
}

TEST_F(ModuleSideband, QsfpDdPinsGrowOneRequestAndStopAtAFailure) {
    const std::vector<int> pins{Reg::kQsfpDdLpMode, Reg::kQsfpDdResetL, Reg::kQsfpDdModSelL};
    auto cedar = MakeCedar();
    // 0x0003 has a nonzero low byte, so ModSelL is expected true.
    Sim().SetWord(Reg::kQsfpDdLpMode, 0x0001);
    Sim().SetWord(Reg::kQsfpDdResetL, 0x0000);
    Sim().SetWord(Reg::kQsfpDdModSelL, 0x0003);
    bool lpMode = false, resetL = true, modSelL = false;
    ASSERT_TRUE(cedar->ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, false));
    EXPECT_TRUE(lpMode);
    EXPECT_FALSE(resetL);
    EXPECT_TRUE(modSelL);
    // Each request repeats the addresses of the one before and adds the next pin, so three pins
    // cost three requests.
    EXPECT_EQ(ReadRequests(), (std::vector<std::vector<int>>{{pins[0]}, {pins[0], pins[1]}, pins}));

    // The second request fails: the pins it and the third would have read are false.
    Sim().ClearLog();
    // ResetL now holds a set value, so finding it false afterwards shows the failed read cleared
    // it rather than reading 0.
    Sim().SetWord(Reg::kQsfpDdResetL, 0x0001);
    // NoReplyAt returns the rule's index, which FaultFired uses to check that the rule fired
    // exactly once.
    const int rule = NoReplyAt(Reg::kQsfpDdResetL);
    resetL = modSelL = true;
    EXPECT_FALSE(cedar->ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // lpMode came from the first request, which still answered, so it keeps its true value.
    EXPECT_TRUE(lpMode);
    EXPECT_FALSE(resetL);
    EXPECT_FALSE(modSelL);
    EXPECT_EQ(ReadRequests().size(), 2u);

    // The first fails: nothing further is asked and every pin is false.
    Sim().ClearLog();
    // The rule on ResetL stays in place; with this one added the very first request fails.
    NoReplyAt(Reg::kQsfpDdLpMode);
    lpMode = resetL = modSelL = true;
    EXPECT_FALSE(cedar->ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, true));
    EXPECT_FALSE(lpMode || resetL || modSelL);
    EXPECT_EQ(ReadRequests().size(), 1u);
    EXPECT_EQ(Status(*cedar.device), kEarlier);
}

// The models with a VGA gain read-out, MapleE and Cedar.
class VgaGainRead : public ModuleSideband, public ::testing::WithParamInterface<const zttest::Model*> {};

// The read switches the read-out on when the control word can be read, gives it 100 ms whatever
// the switch gave, and reads the channel's gain; the status stays as it was.
TEST_P(VgaGainRead, SwitchesTheReadOutOnPausesAndReads) {
    const zttest::Model& model = *GetParam();
    struct Row {
        const char* name;
        bool controlReadFails, writeBackFails, gainReadFails;
    };
    const Row rows[] = {{"all answered", false, false, false},
                        {"control read fails", true, false, false},
                        {"write-back fails", false, true, false},
                        {"gain read fails", false, false, true}};
    // The control word as read and as written back, and a gain.
    const struct {
        // In each row switched is control with 0x2000 set (0x0102 becomes 0x2102); the gain 0xFFFE
        // checks that a high word comes back as 65534 rather than as a negative number.
        uint16_t control, switched, gain;
    } values[] = {{0x0102, 0x2102, 0xBEEF}, {0x0104, 0x2104, 0xFFFE}};
    for (const Row& row : rows) {
        for (const auto& v : values) {
            SCOPED_TRACE(::testing::Message() << row.name << ", control word " << std::hex << v.control);
            // A fresh simulator and model per case, so fault rules and the control word never
            // carry over between rows.
            Restart(BoardProfile(model.board, model.channels));
            auto object = model.make(Connection());
            ModelView view(*object, model.id);
            Sim().SetWord(Reg::kVgaControl, v.control);
            // Channel 3's gain word is placed 2 * 3 above kVgaGain, two addresses per channel.
            Sim().SetWord(Reg::kVgaGain + 2 * 3, v.gain);
            // -1 marks a rule not added; the loop at the end expects such indexes to report zero
            // firings.
            const int controlRule = row.controlReadFails ? NoReplyAt(Reg::kVgaControl, ztsim::BlockDirection::Read) : -1;
            const int gainRule = row.gainReadFails ? NoReplyAt(Reg::kVgaGain + 2 * 3, ztsim::BlockDirection::Read) : -1;
            int writeRule = -1;
            if (row.writeBackFails) {
                // A write-only rule on the control word, so the read of the same word earlier in
                // the call still answers.
                ztsim::FaultRule rule;
                rule.onBlockAddress = Reg::kVgaControl;
                rule.onBlockDirection = ztsim::BlockDirection::Write;
                writeRule = Sim().AddFault(rule);
            }
            view.self->errorStatus = kEarlier;
            Sim().ClearLog();
            pacing_.Clear();
            int gain = -7;
            // Only the gain read decides the result: a failed control read or write-back still
            // returns true.
            EXPECT_EQ(object->GetVGAgain(3, gain, true), !row.gainReadFails);
            // A failed gain read leaves the output as passed.
            EXPECT_EQ(gain, row.gainReadFails ? -7 : v.gain);
            EXPECT_EQ(view.self->errorStatus, kEarlier);
            // Exactly one 100 ms pause in every row, even when the control read failed and nothing
            // was switched.
            EXPECT_EQ(pacing_.Pauses(), std::vector<std::chrono::microseconds>{kHundredMs});
            const auto requests = Requests();
            // A failed control read skips the write-back, leaving only the control read and the
            // gain read.
            ASSERT_EQ(requests.size(), row.controlReadFails ? 2u : 3u);
            EXPECT_FALSE(requests.front().write);
            EXPECT_EQ(BlockAddresses(requests.front()), std::vector<int>{Reg::kVgaControl});
            if (!row.controlReadFails) {
                ASSERT_TRUE(requests[1].write);
                EXPECT_EQ(BlockAddresses(requests[1]), std::vector<int>{Reg::kVgaControl});
                EXPECT_EQ(requests[1].blocks[0].Value(), v.switched);
            }
            EXPECT_FALSE(requests.back().write);
            // The gain is read as one two-byte block at the same address for both models, after
            // any control traffic.
            EXPECT_EQ(BlockAddresses(requests.back()), std::vector<int>{0x16BFA});
            EXPECT_EQ(requests.back().blocks[0].length, 2);
            for (int rule : {controlRule, gainRule, writeRule}) {
                EXPECT_EQ(Sim().FaultFired(rule), rule >= 0 ? 1 : 0);
            }
        }
    }
}

// Channel 3 is served in the test above; 16 and -1 are refused before any request or pause, with
// the output and the status untouched.
TEST_P(VgaGainRead, RefusesChannelsOutsideTheRecords) {
    const zttest::Model& model = *GetParam();
    Restart(BoardProfile(model.board, model.channels));
    auto object = model.make(Connection());
    ModelView(*object, model.id).self->errorStatus = kEarlier;
    Sim().ClearLog();
    int gain = 5;
    EXPECT_FALSE(object->GetVGAgain(16, gain, false));
    EXPECT_FALSE(object->GetVGAgain(-1, gain, false));
    EXPECT_EQ(gain, 5);
    EXPECT_EQ(ModelView(*object, model.id).self->errorStatus, kEarlier);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// Only the two models whose read-out is tested here; ModelsWithoutThem checks every other model
// against the generic answer.
INSTANTIATE_TEST_SUITE_P(Models, VgaGainRead,
                         ::testing::Values(&zttest::ModelNamed("MapleE"), &zttest::ModelNamed("Cedar")),
                         zttest::RowName<const zttest::Model*>);

// The VGA gain setter: the capability, the mode change with its wait, re-application and settling
// pause, and the gain write.
TEST_F(ModuleSideband, VgaGainSetter) {
    // Where the row's single injected failure lands: the mode register read or write, the
    // re-application answer, or the per-channel gain write.
    enum Fault { None, ModeRead, ModeSend, ReApply, GainWrite };
    struct Row {
        const char* name;
        uint64_t vgaChannels;
        int channel, enable, gain, keepMode;
        Fault fault;
        bool shallowLoopback;
        bool result;
        std::vector<uint16_t> modeWrites; // from a mode register of 0x2903
        size_t reApplies;
        unsigned short mask;
        int gainWritten; // -1: none
    };
    // Worked cases: 0x12345 is written as 0x2345, its low 16 bits; switching off writes 0x0903,
    // the read 0x2903 with 0x2000 cleared, while switching on writes 0x2903 back unchanged;
    // shallow loopback turns the re-application mask from 0xFFFF to 0xFFFE; channel 16 is refused
    // only when enabling.
    const Row rows[] = {
        {"no VGA channels", 0, 1, 1, 5, 0, None, false, false, {}, 0, 0, -1},
        {"keep the mode, enable", 0x0100, 2, 1, 0x12345, 1, None, false, true, {}, 0, 0, 0x2345},
        {"keep the mode, disable: nothing to do", 0x8000, 2, 0, 9, 1, None, false, true, {}, 0, 0, -1},
        {"switch off", 0x0001, 2, 0, 9, 0, None, false, true, {0x0903}, 1, 0xFFFF, -1},
        {"switch on and set", 0x0001, 5, 1, 300, 0, None, false, true, {0x2903}, 1, 0xFFFF, 300},
        {"switch on under shallow loopback", 0x0001, 5, 1, 300, 0, None, true, true, {0x2903}, 1, 0xFFFE, 300},
        {"re-application fails, gain written", 0x0001, 5, 1, 300, 0, ReApply, false, false, {0x2903}, 1, 0xFFFF,
         300},
        {"mode read fails", 0x0001, 5, 1, 300, 0, ModeRead, false, false, {}, 0, 0, 300},
        {"mode send fails", 0x0001, 5, 1, 300, 0, ModeSend, false, false, {}, 0, 0, 300},
        {"gain write fails", 0x0001, 5, 1, 300, 1, GainWrite, false, false, {}, 0, 0, -1},
        {"channel outside the records", 0x0001, 16, 1, 300, 0, None, false, false, {}, 0, 0, -1},
        {"channel unused when switching off", 0x0001, 16, 0, 300, 0, None, false, true, {0x0903}, 1, 0xFFFF, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Capability word 61 carries the VGA channels; any nonzero value in these rows lets the
        // setter go on, while 0 makes it fail with nothing written.
        auto cedar = MakeCedar(zttest::Words({{61, row.vgaChannels}}));
        // The mode register starts at 0x2903, the base the rows' modeWrites are worked from.
        Sim().SetWord(Reg::kModeRegister, 0x2903);
        cedar.active->shallowLoopback = row.shallowLoopback;
        *cedar.reApplyAnswer = row.fault != ReApply;
        if (row.fault == ModeRead) NoReplyAt(Reg::kModeRegister, ztsim::BlockDirection::Read);
        if (row.fault == ModeSend) NoReplyAt(Reg::kModeRegister, ztsim::BlockDirection::Write);
        if (row.fault == GainWrite) NoReplyAt(ztsim::ChannelRegisterAddress(kVgaGainWrite, row.channel));
        // A copy of the pending configuration taken before the call, compared byte for byte
        // afterwards.
        const ConfigurationSettings pending = *cedar.pending;

        EXPECT_EQ(cedar->SetVGAgain(row.channel, row.enable, row.gain, row.keepMode, true), row.result);

        const auto writes = Writes();
        std::vector<uint16_t> modeWrites;
        int gainWritten = -1;
        for (size_t k = 0; k < writes.size(); ++k) {
            const auto& w = writes[k];
            // Mode words are the non-channel writes to the mode register; the gain is the
            // per-channel write to kVgaGainWrite.
            if (!w.perChannel && w.registerNumber == Reg::kModeRegister) {
                modeWrites.push_back(w.Value());
                // The strobe goes with it.
                ASSERT_LT(k + 1, writes.size());
                EXPECT_EQ(writes[k + 1].registerNumber, Reg::kApplyStrobe);
            }
            if (w.perChannel && w.registerNumber == static_cast<int>(kVgaGainWrite)) {
                EXPECT_EQ(w.channel, row.channel);
                gainWritten = w.Value();
                EXPECT_EQ(&w, &writes.back()); // the last word of the operation
            }
        }
        // A failed send still reached the instrument; nothing else is written (a mode word goes
        // with its strobe).
        if (row.fault != ModeSend && row.fault != GainWrite) {
            // Each mode word counts twice, with its strobe, plus one for a gain write: "switch on
            // and set" expects 2 * 1 + 1 = 3 writes.
            EXPECT_EQ(writes.size(), 2 * row.modeWrites.size() + (row.gainWritten >= 0 ? 1 : 0));
        }
        if (row.fault != ModeSend) {
            EXPECT_EQ(modeWrites, row.modeWrites);
        }
        if (row.fault != GainWrite) {
            EXPECT_EQ(gainWritten, row.gainWritten);
        }
        // One re-application per mode change; the mask of the first one is checked.
        ASSERT_EQ(cedar.reApplies->size(), row.reApplies);
        if (row.reApplies > 0) {
            EXPECT_EQ(cedar.reApplies->front().mask, row.mask);
        }
        // A mode change: 2 s, the readiness poll (ready at once), then 5 s, whatever failed.
        const bool changesMode = row.keepMode == 0 && row.vgaChannels != 0 && !(row.channel > 15 && row.enable);
        const std::vector<std::chrono::microseconds> modePauses{kTwoSeconds, kFiveSeconds};
        EXPECT_EQ(pacing_.Pauses(), changesMode ? modePauses : std::vector<std::chrono::microseconds>{});
        // One readiness read matches the simulator answering ready at once with readyAfter 0.
        EXPECT_EQ(Sim().ReadinessReads(), changesMode ? 1 : 0);
        // Neither configuration records the mode; the status is the capability read's.
        EXPECT_EQ(std::memcmp(&pending, cedar.pending, sizeof pending), 0);
        // Even rows that return true, such as "switch on and set", end with kStatusFailed; only
        // enabling channel 16 leaves kStatusOutOfRange.
        EXPECT_EQ(Status(*cedar.device), row.channel > 15 && row.enable ? kStatusOutOfRange : kStatusFailed);
    }
}

// With readiness never reached, the setter polls 125 times with a 1 s pause each between the 2 s
// and 5 s pauses, then still re-applies once and returns true.
TEST_F(ModuleSideband, VgaModeChangeWaitsForReadinessUpToItsLimit) {
    auto cedar = MakeCedar(zttest::Words({{61, 1}}), -1);
    EXPECT_TRUE(cedar->SetVGAgain(0, 0, 0, 0, false));
    std::vector<std::chrono::microseconds> expected{kTwoSeconds};
    expected.insert(expected.end(), 125, kSecond);
    expected.push_back(kFiveSeconds);
    EXPECT_EQ(pacing_.Pauses(), expected);
    EXPECT_EQ(Sim().ReadinessReads(), 125);
    EXPECT_EQ(cedar.reApplies->size(), 1u);
}

TEST_F(ModuleSideband, AlbPowerSpots) {
    auto cedar = MakeCedar();
    // Spots 0, 4 and -1 are refused for both set and read before anything is sent, as the empty
    // log below shows.
    for (int spot : {0, 4, -1}) {
        int value = -3;
        EXPECT_FALSE(cedar->SetALBPowerSpot(spot, 1, false)) << spot;
        EXPECT_FALSE(cedar->ReadALBPowerSpot(spot, value, false)) << spot;
        EXPECT_EQ(value, -3) << spot;
    }
    EXPECT_TRUE(Sim().Log().empty());
    // Spots 1 to 3 map to these word addresses, two apart.
    const int addresses[] = {0xCA, 0xCC, 0xCE};
    for (int spot = 1; spot <= 3; ++spot) {
        Sim().ClearLog();
        // 0x1FFFE keeps only its low 16 bits, 0xFFFE, sent in one exchange of mode 0x00 even with
        // the last argument true.
        ASSERT_TRUE(cedar->SetALBPowerSpot(spot, 0x1FFFE, true)) << spot;
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].mode, 0x00);
        EXPECT_EQ(Sim().Word(addresses[spot - 1]), 0xFFFE) << spot;
        int value = -3;
        ASSERT_TRUE(cedar->ReadALBPowerSpot(spot, value, true)) << spot;
        EXPECT_EQ(value, 0xFFFE) << spot; // unsigned
    }
    // A read fault on spot 2's word leaves the output as passed.
    NoReplyAt(0xCC, ztsim::BlockDirection::Read);
    int value = -3;
    EXPECT_FALSE(cedar->ReadALBPowerSpot(2, value, false));
    EXPECT_EQ(value, -3);
    EXPECT_EQ(Status(*cedar.device), kEarlier);
}

TEST_F(ModuleSideband, EppsBlockAndMonitor) {
    struct Row {
        std::vector<uint8_t> bytes;
        int a, b, c, d;
    };
    // Big-endian byte pairs: a is the first word, b the next two words joined (0x0001, 0x0002 give
    // 65538; 0xFFFF, 0xFFFE give -2 as a signed 32-bit value), c and d one word each without sign
    // (0x8000 is 32768).
    const Row rows[] = {
        {{0x00, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04}, 5, 65538, 3, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x12, 0x34}, 65535, -2, 32768, 4660},
    };
    auto cedar = MakeCedar();
    for (const Row& row : rows) {
        Sim().WriteMemory(Reg::kEppsBlock, row.bytes);
        int a = 0, b = 0, c = 0, d = 0;
        ASSERT_TRUE(cedar->ReadEPPS(a, b, c, d, false));
        EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({row.a, row.b, row.c, row.d}));
    }
    NoReplyAt(Reg::kEppsBlock);
    int a = 1, b = 2, c = 3, d = 4;
    EXPECT_FALSE(cedar->ReadEPPS(a, b, c, d, true));
    // The failed block read leaves all four outputs as passed.
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({1, 2, 3, 4}));

    // The monitor is switched on whatever the argument; a failed exchange is reported, and the
    // 100 ms are given all the same.
    enum Fault { None, Read, Send };
    // Each pass starts from control word 0x2001 and expects 0x2105, that is 0x0104 set beside the
    // existing bits; a failed read writes nothing, while a failed send still lands its word.
    for (Fault fault : {None, Read, Send}) {
        Sim().ClearLog();
        // Faults from the previous pass are cleared so each pass injects only its own.
        Sim().ClearFaults();
        pacing_.Clear();
        Sim().SetWord(Reg::kVgaControl, 0x2001);
        if (fault == Read) NoReplyAt(Reg::kVgaControl, ztsim::BlockDirection::Read);
        if (fault == Send) NoReplyAt(Reg::kVgaControl, ztsim::BlockDirection::Write);
        // Argument 0 still switches the monitor on, as the expected 0x2105 shows.
        EXPECT_EQ(cedar->EnableEPPSMonitor(0, false), fault == None) << fault;
        EXPECT_EQ(Sim().Word(Reg::kVgaControl), fault == Read ? 0x2001 : 0x2105) << fault;
        EXPECT_EQ(Writes().size(), fault == Read ? 0u : 1u) << fault;
        EXPECT_EQ(pacing_.Pauses(), std::vector<std::chrono::microseconds>{kHundredMs}) << fault;
    }
    EXPECT_EQ(Status(*cedar.device), kEarlier);
}

// The plain single-word settings and readings.
TEST_F(ModuleSideband, WordSettingsAndReadings) {
    auto cedar = MakeCedar();
    // 0x10001 is written as 0x0001, its low 16 bits.
    ASSERT_TRUE(cedar->EnableCNAloopback(0x10001, false));
    EXPECT_EQ(Sim().Word(Reg::kCnaLoopback), 0x0001);
    // 0x5A0B7 is cut to 0xA0B7 and sent to two word addresses in one request of mode 0x10, while
    // the loopback write before it went out with mode 0x00.
    ASSERT_TRUE(cedar->SetCMISMode(0x5A0B7, true));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Sim().Log()[1].mode, 0x10);
    EXPECT_EQ(BlockAddresses(requests[1]), (std::vector<int>{0x0A11, 0x1422}));
    EXPECT_EQ(requests[1].blocks[0].Value(), 0xA0B7);
    EXPECT_EQ(requests[1].blocks[1].Value(), 0xA0B7);
    EXPECT_EQ(Sim().Log()[0].mode, 0x00);

    // Both readings come back without sign: 0xFFFF is 65535 and 0x8001 stays 32769.
    Sim().SetWord(Reg::kInsertionCounter, 0xFFFF);
    Sim().SetWord(Reg::kCurrent, 0x8001);
    int counter = -1, current = -1;
    ASSERT_TRUE(cedar->GetInsertionCounter(counter, false));
    ASSERT_TRUE(cedar->ReadCurrent(current, true));
    EXPECT_EQ(counter, 65535);
    EXPECT_EQ(current, 0x8001);

    // Failures answer false and leave the outputs as passed.
    NoReplyAt(Reg::kCnaLoopback, ztsim::BlockDirection::Write);
    NoReplyAt(Reg::kCmisMode, ztsim::BlockDirection::Write);
    NoReplyAt(Reg::kInsertionCounter, ztsim::BlockDirection::Read);
    NoReplyAt(Reg::kCurrent, ztsim::BlockDirection::Read);
    counter = current = -1;
    EXPECT_FALSE(cedar->EnableCNAloopback(1, false));
    EXPECT_FALSE(cedar->SetCMISMode(1, false));
    EXPECT_FALSE(cedar->GetInsertionCounter(counter, false));
    EXPECT_FALSE(cedar->ReadCurrent(current, false));
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(Status(*cedar.device), kEarlier);
}

TEST_F(ModuleSideband, HazelELDaughterCardType) {
    Sim().SetProfile(BoardProfile(8123, 16));
    auto hazel = zttest::FamilyTwo(ModelId::HazelEL).make(Connection());
    ModelView(*hazel, ModelId::HazelEL).self->errorStatus = kEarlier;
    // Types 1, 0 and 0x10001: the word written is the low 16 bits, so 0x10001 writes 1, and each
    // call is one exchange of mode 0x10 whatever the second argument.
    for (int type : {1, 0, 0x10001}) {
        Sim().ClearLog();
        ASSERT_TRUE(hazel->SetDaughterCardType(static_cast<IBERT_DAUGHTERCARD_TYPE>(type), type == 0)) << type;
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].mode, 0x10);
        EXPECT_EQ(Sim().Word(Reg::kDaughterCardType), type & 0xFFFF) << type;
    }
    // A fault on the type word makes the setter return false and leave the status as it was.
    NoReplyAt(Reg::kDaughterCardType);
    EXPECT_FALSE(hazel->SetDaughterCardType(static_cast<IBERT_DAUGHTERCARD_TYPE>(1), false));
    EXPECT_EQ(Status(*hazel, ModelId::HazelEL), kEarlier);
}

// Every model answers the operations it has not as the generic instrument does: the same answer
// and status, outputs untouched, and nothing sent.
class ModelsWithoutThem : public ModuleSideband, public ::testing::WithParamInterface<const zttest::Model*> {};

TEST_P(ModelsWithoutThem, AnswerAsTheGenericInstrument) {
    const zttest::Model& model = *GetParam();
    // One call's observable outcome: its result, the status after it, and each output converted to
    // int, so bools become 0 or 1.
    struct Answer {
        bool result;
        int32_t status;
        std::vector<int> outputs;
        bool operator==(const Answer& o) const {
            return result == o.result && status == o.status && outputs == o.outputs;
        }
    };
    struct Row {
        const char* name;
        const char* models; // the models that have it
        std::function<Answer(IBert&, int32_t&)> call;
    };
    // status is taken by reference and copied into the Answer only when answer runs, which is
    // after the operation passed as its first argument has returned, so the Answer holds the
    // status that call left.
    auto answer = [](bool result, int32_t& status, std::vector<int> outputs) {
        return Answer{result, status, std::move(outputs)};
    };
    const Row rows[] = {
        {"SetCMISMode", "Cedar",
         [&](IBert& d, int32_t& s) { return answer(d.SetCMISMode(1, true), s, {}); }},
        {"ReadLPModeandResetL", "Cedar",
         [&](IBert& d, int32_t& s) {
             // Outputs start at fixed values, so any write to them shows when the model's Answer
             // is compared with the generic one.
             bool lp = true, reset = true;
             const bool r = d.ReadLPModeandResetL(lp, reset, false);
             return answer(r, s, {lp, reset});
         }},
        {"ReadLPModeandResetandModSelLQDD", "Cedar",
         [&](IBert& d, int32_t& s) {
             bool lp = true, reset = true, sel = true;
             const bool r = d.ReadLPModeandResetandModSelLQDD(lp, reset, sel, false);
             return answer(r, s, {lp, reset, sel});
         }},
        {"GetInsertionCounter", "Cedar",
         [&](IBert& d, int32_t& s) {
             int v = -5;
             const bool r = d.GetInsertionCounter(v, false);
             return answer(r, s, {v});
         }},
        {"GetVGAgain", "MapleE Cedar",
         [&](IBert& d, int32_t& s) {
             int v = -5;
             const bool r = d.GetVGAgain(1, v, false);
             return answer(r, s, {v});
         }},
        {"SetVGAgain", "Cedar",
         [&](IBert& d, int32_t& s) { return answer(d.SetVGAgain(1, 1, 5, 0, true), s, {}); }},
        {"SetALBPowerSpot", "Cedar",
         [&](IBert& d, int32_t& s) { return answer(d.SetALBPowerSpot(2, 5, true), s, {}); }},
        {"ReadALBPowerSpot", "Cedar",
         [&](IBert& d, int32_t& s) {
             int v = -5;
             const bool r = d.ReadALBPowerSpot(2, v, false);
             return answer(r, s, {v});
         }},
        {"ReadEPPS", "Cedar",
         [&](IBert& d, int32_t& s) {
             int a = 1, b = 2, c = 3, e = 4;
             const bool r = d.ReadEPPS(a, b, c, e, false);
             return answer(r, s, {a, b, c, e});
         }},
        {"EnableEPPSMonitor", "Cedar",
         [&](IBert& d, int32_t& s) { return answer(d.EnableEPPSMonitor(1, false), s, {}); }},
        {"EnableCNAloopback", "Cedar",
         [&](IBert& d, int32_t& s) { return answer(d.EnableCNAloopback(1, false), s, {}); }},
        {"ReadCurrent", "Cedar",
         [&](IBert& d, int32_t& s) {
             int v = -5;
             const bool r = d.ReadCurrent(v, false);
             return answer(r, s, {v});
         }},
        {"SetDaughterCardType", "HazelEL",
         [&](IBert& d, int32_t& s) {
             return answer(d.SetDaughterCardType(static_cast<IBERT_DAUGHTERCARD_TYPE>(1), false), s, {});
         }},
    };
    // The generic answers are taken first, from ProbeBert on a profile of its own.
    Sim().SetProfile(BoardProfile(0x1F00, 4));
    std::vector<Answer> generic;
    {
        // The probe lives only in this block, so it is destroyed before the model under test opens
        // its own connection below.
        zttest::ProbeBert probe(Connection());
        for (const Row& row : rows) {
            // Reset before each row so every answer starts from kEarlier, the same as on the model
            // side below.
            probe.errorStatus = kEarlier;
            generic.push_back(row.call(probe, probe.errorStatus));
        }
        // The generic instrument sends nothing for any of these operations.
        EXPECT_TRUE(Sim().Log().empty());
    }
    // Family-three models get their own profile builder; the rest use their board and channel
    // count.
    ztsim::Profile profile =
        model.family == zttest::Family::Three ? ztsim::FamilyThreeProfile(model.board) : BoardProfile(model.board, model.channels);
    Sim().SetProfile(profile);
    zttest::ModelHandle handle = model.open(Connection());
    int without = 0;
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        // Rows the model implements are skipped; only those it lacks must match the generic answer
        // at the same index.
        if (Names(row.models, model.name)) continue;
        ++without;
        Sim().ClearLog();
        *handle.errorStatus = kEarlier;
        EXPECT_TRUE(row.call(*handle, *handle.errorStatus) == generic[r]) << row.name;
        EXPECT_TRUE(Sim().Log().empty()) << row.name;
    }
    // Each model must lack at least one of these operations so every instantiation checks
    // something; Cedar, for instance, lacks SetDaughterCardType.
    EXPECT_GT(without, 0);
}

// Every listed model takes part, Cedar and HazelEL included, since each lacks some of the rows.
INSTANTIATE_TEST_SUITE_P(Models, ModelsWithoutThem, ::testing::ValuesIn([] {
                             std::vector<const zttest::Model*> models;
                             for (const zttest::Model& model : zttest::Models()) models.push_back(&model);
                             return models;
                         }()),
                         zttest::RowName<const zttest::Model*>);

// Through the exported functions: the EPPS pair answers the operation's own bool, the others a
// status.
class ModuleSidebandExports : public zttest::InstanceTest {};

// The Cedar is opened from a profile with only its board id set.
TEST_F(ModuleSidebandExports, CedarAndHazelELAnswerTheHost) {
    ztsim::Profile cedar;
    cedar.boardId = 8118;
    Restart(cedar);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // The same bytes as the first EPPS row in EppsBlockAndMonitor, so the export must give 5,
    // 65538, 3, 4.
    Sim().WriteMemory(0x16C34, {0x00, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04});
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(ztbertmgr_ReadEPPS(instance_, a, b, c, d, false));
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({5, 65538, 3, 4}));
    EXPECT_TRUE(ztbertmgr_EnableEPPSMonitor(instance_, 0, false));
    // The monitor export sets 0x0104 in the control word, as the model test saw 0x2001 become
    // 0x2105.
    EXPECT_EQ(Sim().Word(0x14001) & 0x0104, 0x0104);
    // The low byte is nonzero, so lpMode reads true.
    Sim().SetWord(0x1801C, 0x0001);
    bool lpMode = false, resetL = true;
    EXPECT_EQ(ztbertmgr_ReadLPModeandResetL(instance_, lpMode, resetL, false), BERTMGR_SUCCESS);
    EXPECT_TRUE(lpMode);
    EXPECT_FALSE(resetL);
    EXPECT_EQ(ztbertmgr_SetALBPowerSpot(instance_, 2, 77, false), BERTMGR_SUCCESS);
    // Spot 2 lands on word 0xCC, as in AlbPowerSpots.
    EXPECT_EQ(Sim().Word(0xCC), 77);

    // Failures: the bool exports say false; the others give the status an earlier call left.
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x16C34;
    Sim().AddFault(rule);
    EXPECT_FALSE(ztbertmgr_ReadEPPS(instance_, a, b, c, d, false));
    rule.onBlockAddress = 0x14001;
    Sim().AddFault(rule);
    EXPECT_FALSE(ztbertmgr_EnableEPPSMonitor(instance_, 1, false));
    // Spot 4 is out of range, so the setter fails before sending and the export reports
    // BERTMGR_FAILED.
    EXPECT_EQ(ztbertmgr_SetALBPowerSpot(instance_, 4, 77, false), BERTMGR_FAILED);
    // The connection is closed before the instrument is reopened as a HazelEL.
    ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);

    ztsim::Profile hazel;
    hazel.boardId = 8123;
    hazel.modulePortCount = 1;
    Restart(hazel);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    // DAUGHTERCARD_TYPE_QSFP_DD arrives at the type word as 1.
    EXPECT_EQ(ztbertmgr_SetDaughterCardType(instance_, DAUGHTERCARD_TYPE_QSFP_DD, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(0x142C), 1);
    // Not a Cedar: the generic answers.
    EXPECT_FALSE(ztbertmgr_ReadEPPS(instance_, a, b, c, d, false));
    EXPECT_EQ(ztbertmgr_ReadCurrent(instance_, a, false), BERTMGR_NOT_SUPPORTED);
}

} // namespace
