// The small operations every model answers: the firmware-version answers, the readiness query
// and its waits, raw writes, board identity, the enable and histogram read-backs, the CDR lock
// byte and the newer models' lock forms, the monitor-clock channel, the settings some models
// accept and ignore, and MapleELN's BER firmware hand-shake. One table per behaviour over the
// fifteen models.

#include "models/ModelView.h"
#include "models/ReadinessWait.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "sim/SimBerGenerator.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimInstrument.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zttest {
namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the host's record of that name
using Pauses = std::vector<std::chrono::microseconds>;

constexpr auto kSecond = std::chrono::microseconds(std::chrono::seconds(1));
constexpr auto kTwoSeconds = std::chrono::microseconds(std::chrono::seconds(2));
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));
constexpr auto kHundredMs = std::chrono::microseconds(std::chrono::milliseconds(100));
constexpr auto kCaptureSettle = std::chrono::microseconds(std::chrono::milliseconds(1500));

// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// What a family does with the status of an operation that does not refuse: family one and three
// set 1 first, family two leaves what an earlier call left.
int32_t StatusKeptBy(Family family) { return family == Family::Two ? kEarlier : kStatusFailed; }

std::vector<const Model*> Pointers(const std::vector<Model>& models) {
    std::vector<const Model*> pointers;
    for (const Model& model : models) pointers.push_back(&model);
    return pointers;
}
std::vector<const Model*> AllFifteen() { return Pointers(Models()); }
std::vector<const Model*> AllBut(const char* name) {
    std::vector<const Model*> models;
    for (const Model* model : AllFifteen()) {
        if (std::string(model->name) != name) models.push_back(model);
    }
    return models;
}
std::vector<const Model*> FamiliesTwoAndThree() {
    std::vector<const Model*> models = Pointers(ModelsOf(Family::Two));
    for (const Model* model : Pointers(ModelsOf(Family::Three))) models.push_back(model);
    return models;
}

class ModelQueries : public ModelTest, public ::testing::WithParamInterface<const Model*> {
protected:
    const Model& M() const { return *GetParam(); }
    Family F() const { return M().family; }

    static ztsim::Profile ProfileOf(const Model& model, uint32_t firmware) {
        ztsim::Profile profile =
            model.family == Family::Three ? ztsim::FamilyThreeProfile(model.board) : BoardProfile(model.board, model.channels);
        profile.firmwareVersion = firmware;
        return profile;
    }
    // The parameter's model on its board, its status set to kEarlier.
    std::unique_ptr<IBert> Make(uint32_t firmware = 0x000104) {
        Sim().SetProfile(ProfileOf(M(), firmware));
        auto object = M().make(Connection());
        View(*object).self->errorStatus = kEarlier;
        Sim().ClearLog();
        pacing_.Clear();
        return object;
    }
    ModelView View(IBert& object) const { return ModelView(object, M().id); }
    int32_t Status(IBert& object) const { return View(object).self->errorStatus; }
    void SetReadyScript(std::vector<int> script, int readyAfter = -1) {
        ztsim::Profile profile = Sim().GetProfile();
        profile.readyScript = std::move(script);
        profile.readyAfterReads = readyAfter;
        Sim().SetProfile(profile);
    }
};

class AllModelQueries : public ModelQueries {};
class NewerModelQueries : public ModelQueries {};
class FamilyOneQueries : public ModelQueries {};
class ModelsWithoutHandshake : public ModelQueries {};
class OneModelsQueries : public ModelQueries {};
class MapleELNQueries : public ModelQueries {};
class CdrLockFormQueries : public ModelQueries {};
class FamilyThreeQueries : public ModelQueries {};

// ---- Firmware-version answers ------------------------------------------------------------------

TEST_P(AllModelQueries, FirmwareVersionAnswers) {
    // One character per firmware version 0x100 to 0x104; the PAM4 availability word a board that
    // does not report it gets.
    struct Row {
        const char* model;
        const char* checksum;
        const char* requestAck;
        const char* fecTypeBytes;
        unsigned long pam4;
    };
    const Row rows[] = {
        {"AlderB", "01111", "00001", "12222", 3},   {"AlderD", "11111", "01111", "22222", 2},
        {"AlderE", "01111", "00001", "12222", 3},   {"AlderEN", "11111", "00111", "22222", 3},
        {"BirchB", "11111", "11111", "22222", 3},   {"MapleD", "11111", "11111", "22222", 2},
        {"MapleE", "11111", "11111", "22222", 3},   {"BirchE", "11111", "00111", "22222", 3},
        {"Cedar", "11111", "11111", "22222", 3},    {"HazelEL", "11111", "00111", "22222", 3},
        {"MapleELN", "11111", "00111", "22222", 3}, {"SpruceFX", "11111", "00111", "22222", 3},
        {"AlderXF", "11111", "00111", "22222", 3},  {"MapleEN", "11111", "00111", "22222", 3},
        {"AlderXEN", "11111", "00111", "22222", 3},
    };
    const Row* row = nullptr;
    for (const Row& r : rows) {
        if (std::string(r.model) == M().name) row = &r;
    }
    ASSERT_NE(row, nullptr);
    for (int v = 0; v < 5; ++v) {
        const uint32_t firmware = 0x100u + static_cast<uint32_t>(v);
        SCOPED_TRACE(::testing::Message() << "fw " << std::hex << firmware);
        auto object = Make(firmware);
        ASSERT_EQ(object->GetBoardInformation().firmwareVersion, firmware);
        View(*object).self->errorStatus = kEarlier;
        Sim().ClearLog();
        EXPECT_EQ(object->UseCheckSum(), row->checksum[v] == '1');
        EXPECT_EQ(object->UseRequestAck(), row->requestAck[v] == '1');
        EXPECT_EQ(object->GetFECTypeBytes(), row->fecTypeBytes[v] - '0');
        EXPECT_EQ(object->GetDefaultPAM4Availability(), row->pam4);
        // The answers follow the cached board information: no traffic, no status.
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(Status(*object), kEarlier);
    }
    // Word 40 of the capability block: all ones means "not reported" and takes the model's default.
    EXPECT_EQ(M().make(nullptr)->GetDefaultPAM4Availability(), row->pam4);
    for (uint64_t reported : {uint64_t{0xFFFF}, uint64_t{1}}) {
        ztsim::Profile profile = ProfileOf(M(), 0x000104);
        profile.capabilityWords[40] = reported;
        Sim().SetProfile(profile);
        auto object = M().make(Connection());
        unsigned long words[kFWOptionWordCount] = {};
        ASSERT_TRUE(object->ReadFWOptions(words, false));
        EXPECT_EQ(words[40], reported == 0xFFFF ? row->pam4 : reported);
    }
}

// ---- Readiness ---------------------------------------------------------------------------------

// The ready byte equal to 1, read each time; family one has no readiness query.
TEST_P(AllModelQueries, ReadinessIsTheReadyByteEqualToOne) {
    auto object = Make();
    SetReadyScript({1, 2, 0, ztsim::kReadFails, 1});
    const int before = Sim().ReadinessReads();
    const bool queries = F() != Family::One;
    for (bool expected : {true, false, false, false, true}) {
        EXPECT_EQ(object->GetNimbusState(), queries && expected);
        EXPECT_EQ(Status(*object), queries ? StatusKeptBy(F()) : kStatusNotSupported);
        View(*object).self->errorStatus = kEarlier;
    }
    EXPECT_EQ(Sim().ReadinessReads() - before, queries ? 5 : 0);
}

// The wait itself: an optional pause, then queries with a pause after each false answer.
TEST_F(ModelQueries, ReadinessWaits) {
    struct Row {
        const char* name;
        const char* model;
        ReadinessWait wait;
        int readyAfter; // -1: never ready
        int reads;
        Pauses pauses;
        bool ready;
    };
    Pauses longNever{kTwoSeconds};
    longNever.insert(longNever.end(), 125, kSecond);
    Pauses longAtForty{kTwoSeconds};
    longAtForty.insert(longAtForty.end(), 39, kSecond);
    const Row rows[] = {
        {"short without pauses, never ready", "BirchE", ShortWait(0), -1, 25, {}, false},
        {"short without pauses, ready at the third read", "BirchE", ShortWait(0), 2, 3, {}, true},
        {"short 5 s apart, never ready", "Cedar", ShortWait(5000), -1, 25, Pauses(25, kFiveSeconds), false},
        {"long, ready at once", "BirchE", LongWait(), 0, 1, {kTwoSeconds}, true},
        {"long, ready at read 40", "HazelEL", LongWait(), 39, 40, longAtForty, true},
        {"long, never ready", "Cedar", LongWait(), -1, 125, longNever, false},
        {"no queries", "BirchE", kNoWait, -1, 0, {}, false},
    };
    for (const Row& row : rows) {
        const Model& model = ModelNamed(row.model);
        Sim().SetProfile(BoardProfile(model.board, model.channels));
        auto object = model.make(Connection());
        ModelView view(*object, model.id);
        view.self->errorStatus = kEarlier;
        SetReadyScript({}, row.readyAfter);
        const int before = Sim().ReadinessReads();
        pacing_.Clear();
        EXPECT_EQ(WaitForReadiness(*object, row.wait), row.ready) << row.name;
        EXPECT_EQ(Sim().ReadinessReads() - before, row.reads) << row.name;
        EXPECT_EQ(pacing_.Pauses(), row.pauses) << row.name;
        EXPECT_EQ(view.self->errorStatus, kEarlier) << row.name;
    }
}

// The short wait each model runs after an instrument-wide change, as a setter's tail runs it on an
// instrument that never reports ready: family one has none.
TEST_P(AllModelQueries, ShortWaitOfEachModel) {
    struct Row {
        const char* model;
        int reads;
        Pauses pauses;
    };
    const Row rows[] = {
        {"BirchE", 25, {}}, {"Cedar", 25, Pauses(25, kFiveSeconds)}, {"HazelEL", 25, {}}, {"MapleELN", 25, {}},
        {"SpruceFX", 25, {}}, {"AlderXF", 25, {}}, {"MapleEN", 25, {}}, {"AlderXEN", 25, {}},
    };
    Row expected{M().name, 0, {}};
    for (const Row& row : rows) {
        if (std::string(row.model) == M().name) expected = row;
    }
    auto object = Make();
    SetReadyScript({}, -1);
    const int before = Sim().ReadinessReads();
    const SetterTail waitOnly{When::Never, When::Never, TailWait::Short, CommitPoint::AfterSend};
    EXPECT_TRUE(FinishSetter(View(*object), true, false, waitOnly, [] {}));
    EXPECT_EQ(Sim().ReadinessReads() - before, expected.reads);
    EXPECT_EQ(pacing_.Pauses(), expected.pauses);
}

// ---- Raw writes and board identity ---------------------------------------------------------------

TEST_P(AllModelQueries, WriteAddressSendsOnePlainWriteBlock) {
    auto object = Make();
    unsigned short words[] = {0x1234, 0xABCD};
    ASSERT_TRUE(object->WriteAddress(0x1520, words, 2));
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    // BirchE frames the address as a configuration register.
    EXPECT_EQ(log[0].mode, M().id == ModelId::BirchE ? 0x10 : 0x00);
    const auto requests = Requests();
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_EQ(requests[0].blocks[0].address, 0x1520u);
    EXPECT_EQ(requests[0].blocks[0].words, (std::vector<uint16_t>{0x1234, 0xABCD}));
    EXPECT_EQ(Sim().Word(0x1520), 0x1234);
    EXPECT_EQ(Sim().Word(0x1522), 0xABCD);
    EXPECT_EQ(Status(*object), StatusKeptBy(F()));

    // No words to write: false, status 1, nothing sent.
    View(*object).self->errorStatus = kEarlier;
    Sim().ClearLog();
    EXPECT_FALSE(object->WriteAddress(0x1520, nullptr, 2));
    EXPECT_EQ(Status(*object), kStatusFailed);
    EXPECT_TRUE(Sim().Log().empty());

    // A failed send answers false; the status is as after a sent one.
    View(*object).self->errorStatus = kEarlier;
    const int rule = NoReplyAt(0x1516, ztsim::BlockDirection::Write);
    unsigned short word = 1;
    EXPECT_FALSE(object->WriteAddress(0x1516, &word, 1));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Status(*object), StatusKeptBy(F()));
}

TEST_P(AllModelQueries, GetInfoFillsTheCallersRecordOnly) {
    auto object = Make(0x000123);
    BoardInfo info{};
    // GetInfo is a member of the table-driven classes, not of the generic instrument.
    ASSERT_TRUE(static_cast<TableModel&>(*object).GetInfo(info));
    EXPECT_EQ(info.boardId, M().board);
    EXPECT_EQ(info.firmwareVersion, 0x000123u);
    EXPECT_EQ(Status(*object), StatusKeptBy(F()));
    // The object's own cache stays unread: its answers still see no firmware.
    EXPECT_EQ(View(*object).self->boardInformation.firmwareVersion, 0u);
    NoReplyAt(ztsim::kAnyBlockAddress);
    EXPECT_FALSE(static_cast<TableModel&>(*object).GetInfo(info));
}

// ---- Read-backs of the enables and the histogram -------------------------------------------------

TEST_P(AllModelQueries, EnableStatusIsBitZeroOfTheLowByte) {
    struct Side {
        const char* name;
        int reg;
        std::function<bool(IBert&, int, bool*)> status;
    };
    const Side sides[] = {
        {"tx", 0x205, [](IBert& d, int c, bool* out) { return d.GetTxStatus(c, out); }},
        {"rx", 0x208, [](IBert& d, int c, bool* out) { return d.GetRxStatus(c, out); }},
    };
    const std::pair<uint16_t, bool> reads[] = {{0x0001, true}, {0x0003, true}, {0x0100, false}, {0xFFFE, false}};
    auto object = Make();
    const ConfigurationSettings pending = View(*object).self->pendingConfig;
    const ConfigurationSettings active = View(*object).self->activeConfig;
    const int channel = 3;
    for (const Side& side : sides) {
        for (const auto& read : reads) {
            SCOPED_TRACE(::testing::Message() << side.name << " " << std::hex << read.first);
            Sim().SetWord(ztsim::ChannelRegisterAddress(side.reg, channel), read.first);
            View(*object).self->errorStatus = kEarlier;
            Sim().ClearLog();
            bool enabled = !read.second;
            ASSERT_TRUE(side.status(*object, channel, &enabled));
            EXPECT_EQ(enabled, read.second);
            EXPECT_EQ(Status(*object), StatusKeptBy(F()));
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_FALSE(requests[0].write);
            ASSERT_EQ(requests[0].blocks.size(), 1u);
            EXPECT_EQ(requests[0].blocks[0].registerNumber, side.reg);
            EXPECT_EQ(requests[0].blocks[0].channel, channel);
            EXPECT_EQ(requests[0].blocks[0].length, 2);
        }
        // A failed read answers false and leaves the flag as passed.
        NoReplyAt(ztsim::ChannelRegisterAddress(side.reg, channel), ztsim::BlockDirection::Read);
        bool enabled = true;
        EXPECT_FALSE(side.status(*object, channel, &enabled)) << side.name;
        EXPECT_TRUE(enabled) << side.name;
    }
    // Neither read touches the configuration records.
    EXPECT_EQ(std::memcmp(&pending, &View(*object).self->pendingConfig, sizeof pending), 0);
    EXPECT_EQ(std::memcmp(&active, &View(*object).self->activeConfig, sizeof active), 0);
}

TEST_P(AllModelQueries, HistogramIsTheChannelsBigEndianCounts) {
    std::vector<uint8_t> area;
    for (int i = 0; i < 16 * 160; ++i) {
        const uint32_t v = 0x01000000u * static_cast<uint32_t>(i % 7) + static_cast<uint32_t>(i);
        area.insert(area.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    auto object = Make();
    Sim().WriteMemory(0x140D0, area);
    Sim().ClearLog();
    unsigned int bins[161] = {};
    bins[160] = 0xDEADBEEF; // past the record: never written
    ASSERT_TRUE(object->ReadHistogramData(2, bins));
    for (int i = 0; i < 160; ++i) {
        const int at = 320 + i;
        ASSERT_EQ(bins[i], 0x01000000u * static_cast<uint32_t>(at % 7) + static_cast<uint32_t>(at)) << "bin " << i;
    }
    EXPECT_EQ(bins[160], 0xDEADBEEF);
    EXPECT_EQ(Status(*object), StatusKeptBy(F()));
    // Cedar reads the record as two blocks of one exchange and gives the instrument 100 ms after.
    const bool cedar = M().id == ModelId::Cedar;
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    if (cedar) {
        ASSERT_EQ(requests[0].blocks.size(), 2u);
        EXPECT_EQ(requests[0].blocks[0].address, 0x140D0u + 640 * 2);
        EXPECT_EQ(requests[0].blocks[1].address, 0x140D0u + 640 * 10);
        EXPECT_EQ(requests[0].blocks[1].length, 384);
    } else {
        ASSERT_EQ(requests[0].blocks.size(), 1u);
        EXPECT_EQ(requests[0].blocks[0].address, 0x140D0u + 640 * 2);
        EXPECT_EQ(requests[0].blocks[0].length, 640);
    }
    EXPECT_EQ(pacing_.Pauses(), cedar ? Pauses{kHundredMs} : Pauses{});

    // A failed read writes no bin; Cedar still pauses.
    pacing_.Clear();
    const int rule = NoReplyAt(0x140D0 + 640 * 2, ztsim::BlockDirection::Read);
    bins[0] = 0;
    EXPECT_FALSE(object->ReadHistogramData(2, bins));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(bins[0], 0u);
    EXPECT_EQ(pacing_.Pauses(), cedar ? Pauses{kHundredMs} : Pauses{});
}

// ---- Family one's CDR lock byte ------------------------------------------------------------------

TEST_P(FamilyOneQueries, CdrLockReadsOneByteAndLeavesTheStatus) {
    auto object = Make();
    Sim().WithMemory([](ztsim::SimMemory& memory) { memory.SetByte(0x14062, 0xA5); });
    View(*object).self->errorStatus = kStatusOutOfRange;
    int lock = -1;
    ASSERT_TRUE(object->GetCDRLock(2, lock, true));
    EXPECT_EQ(lock, 0xA5);
    EXPECT_EQ(Status(*object), kStatusOutOfRange);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].blocks.size(), 1u);
    EXPECT_FALSE(requests[0].write);
    EXPECT_EQ(requests[0].blocks[0].address, 0x14062u);
    EXPECT_EQ(requests[0].blocks[0].length, 1);
}

// On AlderB.
TEST_P(OneModelsQueries, CdrLockRefusals) {
    auto object = Make();
    ModelView view = View(*object);
    view.self->errorStatus = kStatusClockFailed;
    int lock = 7;
    // Channels outside the 16 a record holds are never read.
    EXPECT_FALSE(object->GetCDRLock(-1, lock, false));
    EXPECT_FALSE(object->GetCDRLock(16, lock, false));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(lock, 7);
    // Channels beyond the model's four up to 15 are read as asked.
    EXPECT_TRUE(object->GetCDRLock(15, lock, false));
    const int rule = NoReplyAt(0x14060, ztsim::BlockDirection::Read);
    EXPECT_FALSE(object->GetCDRLock(0, lock, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(view.self->errorStatus, kStatusClockFailed);
}

// ---- The newer models' CDR lock forms -------------------------------------------------------------

// Each of these models answers one form of the lock read and refuses the other: the byte as read,
// or a flag. SpruceFX's flag is true for byte 1 alone, AlderXEN's for any byte but 0.
TEST_P(CdrLockFormQueries, OneFormAnswersTheOtherIsRefused) {
    struct Row {
        const char* model;
        int channel;
        bool flagForm;
        std::vector<std::pair<uint8_t, int>> reads; // byte -> the value or flag (0, 1) answered
        bool failedReadLeavesTheValue;              // AlderXEN's value after a failed read is not defined
    };
    const Row rows[] = {
        {"SpruceFX", 3, true, {{0, 0}, {1, 1}, {2, 0}}, true},
        {"MapleELN", 3, false, {{0x7F, 0x7F}}, true},
        {"MapleEN", 2, false, {{0x05, 5}}, true},
        {"AlderXEN", 1, true, {{0x02, 1}, {0x00, 0}}, false},
    };
    const Row* row = nullptr;
    for (const Row& r : rows) {
        if (std::string(r.model) == M().name) row = &r;
    }
    ASSERT_NE(row, nullptr);
    auto object = Make();
    const int address = 0x14060 + row->channel;
    for (const auto& read : row->reads) {
        SCOPED_TRACE(::testing::Message() << "byte " << int(read.first));
        Sim().WriteMemory(address, {read.first});
        if (row->flagForm) {
            bool locked = read.second == 0;
            EXPECT_TRUE(object->GetCDRLock(row->channel, locked, false));
            EXPECT_EQ(locked, read.second == 1);
        } else {
            int lock = -1;
            EXPECT_TRUE(object->GetCDRLock(row->channel, lock, false));
            EXPECT_EQ(lock, read.second);
        }
    }
    // The other form is not this model's: the instrument's default refusal.
    View(*object).self->errorStatus = kEarlier;
    int lock = 77;
    bool locked = true;
    if (row->flagForm) {
        EXPECT_FALSE(object->GetCDRLock(row->channel, lock, false));
    } else {
        EXPECT_FALSE(object->GetCDRLock(row->channel, locked, false));
    }
    EXPECT_EQ(Status(*object), kStatusNotSupported);
    if (row->failedReadLeavesTheValue) {
        NoReplyAt(address);
        if (row->flagForm) {
            EXPECT_FALSE(object->GetCDRLock(row->channel, locked, false));
            EXPECT_TRUE(locked);
        } else {
            EXPECT_FALSE(object->GetCDRLock(row->channel, lock, false));
            EXPECT_EQ(lock, 77);
        }
    }
}

// Family three's lock and histogram reads set 1 first, as every operation of these models does: a
// failed read after an earlier refusal reports itself, not the refusal.
TEST_P(FamilyThreeQueries, ReadsReportTheirOwnOutcome) {
    struct Read {
        const char* name;
        int address;
        std::function<bool(IBert&)> read;
    };
    const bool flagForm = M().id == ModelId::AlderXEN;
    const Read reads[] = {
        {"lock", 0x14060 + 2,
         [flagForm](IBert& b) {
             int lock = 0;
             bool locked = false;
             return flagForm ? b.GetCDRLock(2, locked, false) : b.GetCDRLock(2, lock, false);
         }},
        {"histogram", 0x140D0 + 640 * 2, [](IBert& b) {
             unsigned int bins[160] = {};
             return b.ReadHistogramData(2, bins);
         }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        auto object = Make();
        Sim().ClearFaults();
        for (bool answered : {true, false}) {
            ASSERT_FALSE(object->SetMainTap(2, 1001, false));
            ASSERT_EQ(Status(*object), kStatusOutOfRange);
            const int rule = answered ? -1 : NoReplyAt(r.address, ztsim::BlockDirection::Read);
            EXPECT_EQ(r.read(*object), answered);
            EXPECT_EQ(Status(*object), kStatusFailed);
            if (!answered) {
                EXPECT_EQ(Sim().FaultFired(rule), 1);
            }
        }
    }
}

// ---- Monitor-clock channel -----------------------------------------------------------------------

TEST_P(NewerModelQueries, MonitorClockChannelIsOneConfigurationWrite) {
    auto object = Make();
    ModelView view = View(*object);
    const ConfigurationSettings pending = view.self->pendingConfig;
    const ConfigurationSettings active = view.self->activeConfig;
    if (M().id == ModelId::Cedar) {
        EXPECT_FALSE(object->SetMonitorClockChannel(3, true));
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(view.self->errorStatus, kEarlier);
        return;
    }
    for (int channel : {3, 70000}) {
        Sim().ClearLog();
        ASSERT_TRUE(object->SetMonitorClockChannel(channel, false));
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].mode, 0x10);
        EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), channel & 0xFFFF);
    }
    EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), 4464);
    EXPECT_EQ(std::memcmp(&pending, &view.self->pendingConfig, sizeof pending), 0);
    EXPECT_EQ(std::memcmp(&active, &view.self->activeConfig, sizeof active), 0);
    EXPECT_EQ(view.self->errorStatus, kEarlier);
    // A failed send answers false and keeps the earlier status; the fault hits only the second
    // request that carries the register.
    ztsim::FaultRule second;
    second.onBlockAddress = Reg::kMonitorClockChannel;
    second.onOccurrence = 2;
    const int rule = Sim().AddFault(second);
    EXPECT_TRUE(object->SetMonitorClockChannel(5, false));
    EXPECT_FALSE(object->SetMonitorClockChannel(6, false));
    EXPECT_TRUE(object->SetMonitorClockChannel(7, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(view.self->errorStatus, kEarlier);
}

// ---- Settings accepted and ignored -----------------------------------------------------------------

// Family two and three accept a trim option and a rate deviation and send nothing; family three
// still reports its own outcome on the trim.
TEST_P(NewerModelQueries, AcceptedAndIgnoredSettings) {
    auto object = Make();
    ModelView view = View(*object);
    const ConfigurationSettings pending = view.self->pendingConfig;
    for (int option = 0; option < 4; ++option) {
        view.self->errorStatus = kEarlier;
        EXPECT_TRUE(object->SetAFETrim(static_cast<IBERT_AFETRIM_OPT>(option), true)) << option;
        EXPECT_EQ(view.self->errorStatus, StatusKeptBy(F())) << option;
    }
    view.self->errorStatus = kEarlier;
    EXPECT_TRUE(object->SetRateDeviation(-5, 70000, true));
    EXPECT_TRUE(object->SetRateDeviation(5, -7, true));
    EXPECT_EQ(view.self->errorStatus, kEarlier);
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_EQ(std::memcmp(&pending, &view.self->pendingConfig, sizeof pending), 0);
}

// ---- The BER firmware hand-shake: MapleELN's alone -----------------------------------------------------------------

TEST_P(MapleELNQueries, BerHandshake) {
    auto object = Make();
    ModelView view = View(*object);
    Sim().WithMemory([](ztsim::SimMemory& memory) {
        memory.SetByte(Reg::kBerReady, 0xA5);
        memory.SetWord(Reg::kBerChannelMask, 0x01FF);
        memory.SetByte(Reg::kBerSetupFinished, 0x37);
    });
    bool flags[8] = {};
    ASSERT_TRUE(object->ReadyStartBer(flags));
    EXPECT_EQ(std::vector<bool>(flags, flags + 8), (std::vector<bool>{1, 0, 1, 0, 0, 1, 0, 1}));
    unsigned short mask = 0x1234;
    ASSERT_TRUE(object->GetEnabledChannels(mask));
    EXPECT_EQ(mask, 0x00FF);
    EXPECT_TRUE(object->GetBerFwChannelsFinish(false));

    Sim().ClearLog();
    for (int channel : {3, 12}) {
        ASSERT_TRUE(object->RXautodetect(channel, false)) << channel;
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Reg::kRxAutodetect, channel)), 1) << channel;
    }
    ASSERT_TRUE(object->ReadBERPerChannel(true));
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Reg::kBerPerChannel, 0)), 1);
    for (const auto& request : Sim().Log()) {
        EXPECT_EQ(request.mode, 0x10);
    }
    EXPECT_EQ(view.self->errorStatus, kEarlier);

    // Refusals before any traffic: a channel outside the records (4), no flags (1).
    Sim().ClearLog();
    for (int channel : {-1, 16}) {
        view.self->errorStatus = kEarlier;
        EXPECT_FALSE(object->RXautodetect(channel, false)) << channel;
        EXPECT_EQ(view.self->errorStatus, kStatusOutOfRange) << channel;
    }
    EXPECT_FALSE(object->ReadyStartBer(nullptr));
    EXPECT_EQ(view.self->errorStatus, kStatusFailed);
    EXPECT_TRUE(Sim().Log().empty());

    // Failed reads leave the outputs as they were and the status alone.
    view.self->errorStatus = kEarlier;
    NoReplyAt(Reg::kBerChannelMask, ztsim::BlockDirection::Read);
    NoReplyAt(Reg::kBerReady, ztsim::BlockDirection::Read);
    mask = 0x1234;
    bool untouched[8] = {true, true, true, true, true, true, true, true};
    EXPECT_FALSE(object->GetEnabledChannels(mask));
    EXPECT_FALSE(object->ReadyStartBer(untouched));
    EXPECT_EQ(mask, 0x1234);
    EXPECT_EQ(std::vector<bool>(untouched, untouched + 8), std::vector<bool>(8, true));
    EXPECT_EQ(view.self->errorStatus, kEarlier);
}

TEST_P(ModelsWithoutHandshake, AnswerFalseAndSendNothing) {
    auto object = Make();
    bool flags[8] = {};
    unsigned short mask = 7;
    EXPECT_FALSE(object->RXautodetect(3, false));
    EXPECT_FALSE(object->ReadBERPerChannel(false));
    EXPECT_FALSE(object->ReadyStartBer(flags));
    EXPECT_FALSE(object->GetEnabledChannels(mask));
    EXPECT_FALSE(object->GetBerFwChannelsFinish(false));
    EXPECT_EQ(mask, 7);
    EXPECT_TRUE(Sim().Log().empty());
    EXPECT_EQ(Status(*object), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Models, AllModelQueries, ::testing::ValuesIn(AllFifteen()), RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, NewerModelQueries, ::testing::ValuesIn(FamiliesTwoAndThree()), RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, ModelsWithoutHandshake, ::testing::ValuesIn(AllBut("MapleELN")),
                         RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, OneModelsQueries, ::testing::Values(&ModelNamed("AlderB")), RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, MapleELNQueries, ::testing::Values(&ModelNamed("MapleELN")), RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, CdrLockFormQueries,
                         ::testing::Values(&ModelNamed("SpruceFX"), &ModelNamed("MapleELN"), &ModelNamed("MapleEN"),
                                           &ModelNamed("AlderXEN")),
                         RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeQueries, ::testing::ValuesIn(Pointers(ModelsOf(Family::Three))),
                         RowName<const Model*>);
INSTANTIATE_TEST_SUITE_P(Models, FamilyOneQueries, ::testing::ValuesIn(Pointers(ModelsOf(Family::One))),
                         RowName<const Model*>);

// ---- Through the exported functions --------------------------------------------------------------

class MapleELNExports : public InstanceTest, public ::testing::WithParamInterface<const Model*> {
protected:
    void Board() {
        ztsim::Profile profile;
        profile.boardId = GetParam()->board;
        profile.modulePortCount = 1;
        Restart(profile);
    }
};

TEST_P(MapleELNExports, AnswerTheSmallOperations) {
    Board();
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    Sim().ClearLog();
    EXPECT_EQ(ztbertmgr_RXautodetect(instance_, 3, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x265, 3)), 1);
    EXPECT_EQ(ztbertmgr_RXautodetect(instance_, 16, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_setAFETrim(instance_, static_cast<BERTMGR_AFETRIM_OPT>(2), true), BERTMGR_SUCCESS);
    EXPECT_EQ(ztbertmgr_setRateDeviation(instance_, 1, 2, true), BERTMGR_SUCCESS);
    unsigned short words[] = {0x00AB};
    EXPECT_EQ(ztbertmgr_writeAddress(instance_, 0x1530, words, 1), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(0x1530), 0x00AB);
    EXPECT_EQ(Sim().Log().size(), 2u);
}

// The capture thread asks a MapleELN for its enabled channels and the end of the firmware's
// set-up, then gives it 1.5 s, whether or not the instrument answered.
TEST_P(MapleELNExports, CaptureStartRunsTheHandshake) {
    for (bool firstReadFails : {false, true}) {
        Board();
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        ztsim::SimBerGenerator generator(Sim(), ztsim::SimBerGenerator::Settings{});
        Sim().ClearLog();
        pacing_.Clear();
        int rule = -1;
        if (firstReadFails) {
            ztsim::FaultRule fault;
            fault.onBlockAddress = 0x13000;
            fault.onBlockDirection = ztsim::BlockDirection::Read;
            rule = Sim().AddFault(fault);
        }
        ztbertmgr_startBER(instance_, 0x0003, true);
        ASSERT_TRUE(Eventually([&] { return Sim().CountWrites(0x13000) > 0; })) << firstReadFails;
        ztbertmgr_stopBER(instance_);
        ztbertmgr_closeConnection(instance_);
        if (firstReadFails) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
        int setupReads = 0;
        for (const auto& request : Sim().Log()) {
            for (const auto& block : request.blocks) {
                setupReads += request.kind == ztsim::RequestKind::StreamRead && block.address == 0x24D7 ? 1 : 0;
            }
        }
        EXPECT_EQ(setupReads, firstReadFails ? 0 : 1) << firstReadFails;
        EXPECT_EQ(pacing_.Count(kCaptureSettle), 1u) << firstReadFails;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MapleELNExports, ::testing::Values(&ModelNamed("MapleELN")), RowName<const Model*>);

} // namespace
} // namespace zttest
