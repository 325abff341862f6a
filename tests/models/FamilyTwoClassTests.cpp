// The newer model classes: their constants, the readiness query and waits, the family's status
// and mode-register rules, and the small operations they answer themselves.

#include "models/ModelView.h"
#include "models/ReadinessWait.h"
#include "models/SetterConvention.h"
#include "link/CommonBlock.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimInstrument.h"
#include "sim/SimLmx2582.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the host's record of that name
using zttest::FamilyOneModel;
using zttest::FamilyTwo;
using zttest::FamilyTwoModels;

// Pause lengths are held in microseconds so they compare directly with the entries that
// pacing_.Pauses() records.
constexpr auto kSecond = std::chrono::microseconds(std::chrono::seconds(1));
constexpr auto kTwoSeconds = std::chrono::microseconds(std::chrono::seconds(2));
constexpr auto kFiveSeconds = std::chrono::microseconds(std::chrono::seconds(5));

// A status no family-two operation produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusInvalidCalibration;

// Builds family-two objects against the simulator and reads their private fields through
// ModelView. Each object from Make starts with the status kEarlier, so any later check for
// kEarlier shows that the call under test did not write a status.
class FamilyTwoClasses : public zttest::ModelTest {
protected:
    // The simulator profile is set to the model's board, channel count and firmware before the
    // object is built. The status is then overwritten with kEarlier. The default firmware 0x000104
    // is above 0x101, the point where most models switch to acknowledged requests.
    std::unique_ptr<IBert> Make(const FamilyOneModel& model, uint32_t firmware = 0x000104) {
        Sim().SetProfile(BoardProfile(model.board, model.channels, firmware));
        auto object = model.make(Connection());
        ModelView(*object, model.id).errorStatus = kEarlier;
        return object;
    }
    // Looks up the family-two model table entry by id and builds it with the default firmware.
    std::unique_ptr<IBert> Make(ModelId id) { return Make(FamilyTwo(id)); }
    // Reads the whole profile, changes only the two readiness fields and writes it back, so board,
    // channels and capability words stay as Make set them. readyAfter -1 means the ready byte
    // never reports ready.
    void SetReadyScript(std::vector<int> script, int readyAfter = -1) {
        ztsim::Profile profile = Sim().GetProfile();
        profile.readyScript = std::move(script);
        profile.readyAfterReads = readyAfter;
        Sim().SetProfile(profile);
    }
    // Reads the object's status through ModelView.
    int32_t Status(IBert& object, ModelId id) { return ModelView(object, id).errorStatus; }
};

// Each model is built twice, once with a connection and once with a null connection. Both must
// give the same constants, and neither path goes through Make, so construction itself is what
// leaves kStatusFailed.
TEST_F(FamilyTwoClasses, ConstantsOfBothConstructors) {
    struct Row {
        ModelId id;
        int channels, fecLinks, insertionLimit;
        double threshold;
        bool nimbus, eln;
    };
    const Row rows[] = {
        {ModelId::BirchE, 8, 8, 127, 23.0, true, false},    {ModelId::Cedar, 8, 2, 255, 30.0, true, false},
        {ModelId::HazelEL, 16, 2, 255, 30.0, false, false}, {ModelId::MapleELN, 8, 8, 255, 30.0, false, true},
        {ModelId::SpruceFX, 8, 8, 255, 30.0, false, true},  {ModelId::AlderXF, 4, 2, 255, 30.0, true, false},
    };
    for (const Row& row : rows) {
        const FamilyOneModel& model = FamilyTwo(row.id);
        for (bool connected : {true, false}) {
            // A null connection takes the default constructor path, which must still fill every
            // constant in the row.
            auto object = model.make(connected ? Connection() : nullptr);
            ModelView view(*object, row.id);
            SCOPED_TRACE(std::string(model.name) + (connected ? " (connection)" : " (default)"));
            EXPECT_EQ(object->GetNumberOfChannels(), row.channels);
            EXPECT_EQ(view.fecLinks, row.fecLinks);
            EXPECT_EQ(view.errorInsertionLimit, row.insertionLimit);
            EXPECT_EQ(view.rateThreshold, row.threshold);
            EXPECT_EQ(object->GetNimbusStatus(), row.nimbus);
            EXPECT_EQ(object->GetELNStatus(), row.eln);
            // Construction leaves kStatusFailed, whichever path built the object.
            EXPECT_EQ(view.errorStatus, kStatusFailed);
        }
    }
    // SpruceFX answers ELN status true from a flag byte of 0.
    auto spruce = FamilyTwo(ModelId::SpruceFX).make(nullptr);
    // The stored flag byte stays false even though GetELNStatus answered true for SpruceFX above.
    EXPECT_FALSE(ModelView(*spruce, ModelId::SpruceFX).eln);
    // None of the twelve constructions, connected ones included, nor any of the queries sent a
    // request to the simulator.
    EXPECT_TRUE(Sim().Log().empty());
}

// Every model is built with firmware 0x000101 and 0x000102. The acknowledgement answer is checked
// on both sides of the 0x101 threshold, and three other answers must not depend on firmware.
TEST_F(FamilyTwoClasses, FirmwareVersionAnswers) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        for (uint32_t firmware : {0x000101u, 0x000102u}) {
            auto object = Make(model, firmware);
            ASSERT_EQ(object->GetBoardInformation().firmwareVersion, firmware) << model.name;
            // Cedar keeps the generic answer; the others acknowledge above 0x101.
            const bool ack = model.id == ModelId::Cedar || firmware > 0x101;
            // Worked cases: BirchE at 0x101 gives false and at 0x102 gives true. Cedar gives true
            // at both.
            EXPECT_EQ(object->UseRequestAck(), ack) << model.name << " " << firmware;
            EXPECT_TRUE(object->UseCheckSum()) << model.name;
            EXPECT_EQ(object->GetFECTypeBytes(), 2) << model.name;
            EXPECT_EQ(object->GetDefaultPAM4Availability(), 3u) << model.name;
        }
    }
}

// The script 1, 2, 0, failed read, 1 must give true, false, false, false, true. Only a byte equal
// to 1 counts as ready, and a failed read counts as not ready without touching the status.
TEST_F(FamilyTwoClasses, ReadinessIsTheReadyByteEqualToOne) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        SetReadyScript({1, 2, 0, ztsim::kReadFails, 1});
        const int before = Sim().ReadinessReads();
        for (bool expected : {true, false, false, false, true}) {
            EXPECT_EQ(object->GetNimbusState(), expected) << model.name;
            EXPECT_EQ(Status(*object, model.id), kEarlier) << model.name;
        }
        // Each query costs exactly one ready-byte read, five in all.
        EXPECT_EQ(Sim().ReadinessReads() - before, 5) << model.name;
    }
}

// The pause list proves the wait's rhythm. A long wait starts with a 2 s pause, then pauses 1 s
// after each read that is not ready, and gives up after 125 reads. BirchE's short wait reads 25
// times with no pauses. Cedar's short wait pauses 5 s after each of its 25 reads.
TEST_F(FamilyTwoClasses, ReadinessWaits) {
    struct Row {
        const char* name;
        ModelId id;
        bool longWait;
        int readyAfter; // -1: never ready
        int reads;
        std::vector<std::chrono::microseconds> pauses;
        bool ready;
    };
    // Never ready: 125 reads give the 2 s pause plus 125 pauses of 1 s.
    std::vector<std::chrono::microseconds> longNever{kTwoSeconds};
    longNever.insert(longNever.end(), 125, kSecond);
    // Ready on read 40: only the 39 reads before it are followed by a 1 s pause.
    std::vector<std::chrono::microseconds> longAtForty{kTwoSeconds};
    longAtForty.insert(longAtForty.end(), 39, kSecond);
    const Row rows[] = {
        {"BirchE short, never ready", ModelId::BirchE, false, -1, 25, {}, false},
        {"BirchE short, ready at the third read", ModelId::BirchE, false, 2, 3, {}, true},
        {"Cedar short, never ready", ModelId::Cedar, false, -1, 25,
         std::vector<std::chrono::microseconds>(25, kFiveSeconds), false},
        {"long, ready at once", ModelId::BirchE, true, 0, 1, {kTwoSeconds}, true},
        {"long, ready at read 40", ModelId::HazelEL, true, 39, 40, longAtForty, true},
        {"long, never ready", ModelId::Cedar, true, -1, 125, longNever, false},
    };
    for (const Row& row : rows) {
        auto object = Make(row.id);
        // readyAfter counts the reads that are not ready before the first ready one. For example,
        // 2 makes the third read ready, so the wait stops after 3 reads.
        SetReadyScript({}, row.readyAfter);
        const int before = Sim().ReadinessReads();
        // Clearing here keeps pauses from object construction out of this row's comparison.
        pacing_.Clear();
        const ModelView view(*object, row.id);
        // The long wait is the shared LongWait() value. The short wait comes from the model's own
        // traits.
        const ReadinessWait wait = row.longWait ? LongWait() : view.traits.shortWait;
        EXPECT_EQ(WaitForReadiness(*object, wait), row.ready) << row.name;
        EXPECT_EQ(Sim().ReadinessReads() - before, row.reads) << row.name;
        EXPECT_EQ(pacing_.Pauses(), row.pauses) << row.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << row.name;
    }
    // A wait of no calls reads nothing; family one has no short wait.
    auto birchB = zttest::FamilyOne(ModelId::BirchB).make(Connection());
    const int before = Sim().ReadinessReads();
    EXPECT_FALSE(WaitForReadiness(*birchB, ModelView(*birchB, ModelId::BirchB).traits.shortWait));
    EXPECT_EQ(Sim().ReadinessReads(), before);
}

// The update sets bit 0 here and keeps bits 8 (0x100) and 11 (0x800) exactly as read. For example,
// Cedar 0x0902 becomes 0x0903 and AlderXF 0x0100 becomes 0x0101. Family one forces both bits, so
// 0x0000 becomes 0x0901.
TEST_F(FamilyTwoClasses, ModeRegisterUpdateKeepsBitsEightAndElevenAsRead) {
    struct Row {
        ModelId id;
        uint16_t before, written;
    };
    const Row rows[] = {
        {ModelId::BirchE, 0x0000, 0x0001}, {ModelId::Cedar, 0x0902, 0x0903}, {ModelId::AlderXF, 0x0100, 0x0101},
        {ModelId::BirchB, 0x0000, 0x0901}, // family one sets them in every write
    };
    for (const Row& row : rows) {
        // The family-one object is built directly, so its status is not preset to kEarlier.
        auto object = row.id == ModelId::BirchB ? zttest::FamilyOne(row.id).make(Connection()) : Make(row.id);
        Sim().SetWord(Reg::kModeRegister, row.before);
        EXPECT_TRUE(UpdateModeRegister(ModelView(*object, row.id), Reg::kModeNrz, Reg::kModeNrz, true));
        EXPECT_EQ(Sim().Word(Reg::kModeRegister), row.written) << static_cast<int>(row.id);
    }
}

// The end of a family-two setter: its wait runs whether or not the request went through, and its
// re-application follows the tail, not the apply flag.
TEST_F(FamilyTwoClasses, SetterTailRunsItsWaitAndReApplication) {
    // The four tails differ in when they strobe, when they re-apply, which wait they run and
    // whether the commit runs before or after re-application.
    const SetterTail always{When::Always, When::Always, TailWait::Short, CommitPoint::AfterReApply};
    // The extra 3000 makes the long wait start with a 3 s pause instead of 2 s.
    const SetterTail longWaitThreeSeconds{When::Always, When::Always, TailWait::Long, CommitPoint::AfterReApply, 3000};
    const SetterTail strobeOnly{When::WithApply, When::Never, TailWait::Short, CommitPoint::AfterReApply};
    const SetterTail copyFirst{When::Always, When::Always, TailWait::None, CommitPoint::BeforeReApply};
    struct Row {
        const char* name;
        const SetterTail* tail;
        bool apply, sent, reApplyAnswer;
        bool result, committed;
        size_t reApplications, reads, pauses;
    };
    // With the ready byte never ready, a short wait always reads 25 times and a long one 125 times
    // with 126 pauses. The last row has no wait, so it reads nothing. It commits before a
    // re-application that fails, so the result is false but the commit has already run.
    const Row rows[] = {
        {"always, without apply", &always, false, true, true, true, true, 1, 25, 0},
        {"always, send failed: the wait still runs", &always, true, false, true, false, false, 0, 25, 0},
        {"always, re-application fails", &always, false, true, false, false, false, 1, 25, 0},
        {"long wait of 3 s", &longWaitThreeSeconds, false, true, true, true, true, 1, 125, 126},
        {"never re-applies", &strobeOnly, true, true, true, true, true, 0, 25, 0},
        {"copy before a failing re-application", &copyFirst, false, true, false, false, true, 1, 0, 0},
    };
    // Strobes(apply) answers true for an Always tail whatever the flag, and follows the flag for a
    // WithApply tail.
    EXPECT_TRUE(always.Strobes(false));
    EXPECT_FALSE(strobeOnly.Strobes(false));
    EXPECT_TRUE(strobeOnly.Strobes(true));
    for (const Row& row : rows) {
        zttest::Subject subject;
        // The subject is a BirchE on board 8117 with 8 channels. ControlledMaker wires it so
        // re-applications are recorded in reApplies and answered from reApplyAnswer.
        Sim().SetProfile(BoardProfile(8117, 8));
        zttest::ControlledMaker(ModelId::BirchE)(Connection(), subject);
        // The instrument is never ready, so every wait runs to its limit and the read count shows
        // which wait ran.
        SetReadyScript({}, -1);
        *subject.reApplyAnswer = row.reApplyAnswer;
        const int before = Sim().ReadinessReads();
        pacing_.Clear();
        bool committed = false;
        // The lambda stands for the commit, so the test can see whether it ran.
        const bool result =
            FinishSetter(ModelView(*subject.device, ModelId::BirchE), row.sent, row.apply, *row.tail,
                         [&] { committed = true; });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(committed, row.committed) << row.name;
        EXPECT_EQ(subject.reApplies->size(), row.reApplications) << row.name;
        EXPECT_EQ(static_cast<size_t>(Sim().ReadinessReads() - before), row.reads) << row.name;
        EXPECT_EQ(pacing_.Pauses().size(), row.pauses) << row.name;
        // Only the long-wait tail checks that its first pause is the 3 s it was given.
        if (row.tail == &longWaitThreeSeconds) {
            EXPECT_EQ(pacing_.Pauses().front(), std::chrono::microseconds(std::chrono::seconds(3)));
        }
    }
}

// Before the instance initialisation reads them, the cached capability words are zero: every
// capability test refuses, without traffic and without a status.
TEST_F(FamilyTwoClasses, CapabilityTestsRefuseUntilTheWordsAreRead) {
    // Every capability word in the profile is 0xFFFF. The refusal before ReadFWOptions therefore
    // comes from the object's zeroed cache, not from the instrument.
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        ztsim::Profile profile = BoardProfile(model.board, model.channels);
        profile.capabilityWords.fill(0xFFFF);
        Sim().SetProfile(profile);
        auto object = model.make(Connection());
        ModelView view(*object, model.id);
        view.errorStatus = kEarlier;
        Sim().ClearLog();
        EXPECT_FALSE(RequireOption(view, 3, 4)) << model.name;
        EXPECT_TRUE(Sim().Log().empty()) << model.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << model.name;
        // A buffer sized by kFWOptionWordCount receives the words. Passing true is expected to
        // fill the object's cache as well, since the next check depends on it.
        unsigned long words[kFWOptionWordCount] = {};
        ASSERT_TRUE(object->ReadFWOptions(words, true)) << model.name;
        view.errorStatus = kEarlier;
        // After the read, bit 4 of word 3 passes. Bit 40 still fails because 0xFFFF sets only bits
        // 0 to 15, and neither answer sets a status.
        EXPECT_TRUE(RequireOption(view, 3, 4)) << model.name;
        EXPECT_FALSE(RequireOption(view, 3, 40)) << model.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << model.name;
    }
}

// AlderXF has four channels, but the guard accepts channel 12. It refuses -1 and 16 with
// kStatusOutOfRange, so the bound comes from the per-channel records.
TEST_F(FamilyTwoClasses, ChannelGuardBoundIsTheRecordsNotTheChannelCount) {
    auto object = Make(ModelId::AlderXF);
    ModelView view(*object, ModelId::AlderXF);
    EXPECT_TRUE(GuardChannel(view, 12)); // beyond AlderXF's four channels, inside the records
    EXPECT_EQ(view.errorStatus, kEarlier);
    for (int channel : {-1, 16}) {
        view.errorStatus = kEarlier;
        EXPECT_FALSE(GuardChannel(view, channel)) << channel;
        EXPECT_EQ(view.errorStatus, kStatusOutOfRange) << channel;
    }
}

// The pending and active records are copied first, so a byte comparison afterwards shows the write
// changed neither of them.
TEST_F(FamilyTwoClasses, MonitorClockChannelIsOneConfigurationWrite) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        ModelView view(*object, model.id);
        const ConfigurationSettings pending = view.pending;
        const ConfigurationSettings active = view.active;
        Sim().ClearLog();
        // Cedar refuses with no request and no status change.
        if (model.id == ModelId::Cedar) {
            EXPECT_FALSE(object->SetMonitorClockChannel(3, true));
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(view.errorStatus, kEarlier);
            continue;
        }
        // 70000 is beyond 16 bits, so only its low word is written: 70000 − 65536 = 4464.
        for (int channel : {3, 70000}) {
            Sim().ClearLog();
            ASSERT_TRUE(object->SetMonitorClockChannel(channel, false)) << model.name;
            const auto log = Sim().Log();
            ASSERT_EQ(log.size(), 1u) << model.name;
            // Each call is a single configuration-framed request, mode 0x10.
            EXPECT_EQ(log[0].mode, 0x10) << model.name;
            EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), channel & 0xFFFF) << model.name;
        }
        EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), 4464);
        EXPECT_EQ(std::memcmp(&pending, &view.pending, sizeof pending), 0) << model.name;
        EXPECT_EQ(std::memcmp(&active, &view.active, sizeof active), 0) << model.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << model.name;
        // A failed send answers false and keeps the earlier status; the fault hits only the second
        // request that carries the register.
        ztsim::FaultRule second;
        // The rule fires on the second request carrying this register, so of the calls with
        // channels 5, 6 and 7 only the call with channel 6 fails.
        second.onBlockAddress = Reg::kMonitorClockChannel;
        second.onOccurrence = 2;
        const int rule = Sim().AddFault(second);
        EXPECT_TRUE(object->SetMonitorClockChannel(5, false)) << model.name;
        EXPECT_FALSE(object->SetMonitorClockChannel(6, false)) << model.name;
        EXPECT_TRUE(object->SetMonitorClockChannel(7, false)) << model.name;
        // The rule fired exactly once, so the third call went through unfaulted.
        EXPECT_EQ(Sim().FaultFired(rule), 1) << model.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << model.name;
        Sim().ClearFaults();
    }
}

// Two words written at 0x1520 land at 0x1520 and 0x1522, two bytes apart, in one request.
TEST_F(FamilyTwoClasses, WriteAddressFramingPerModel) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        Sim().ClearLog();
        unsigned short words[] = {0x1234, 0xABCD};
        ASSERT_TRUE(object->WriteAddress(0x1520, words, 2)) << model.name;
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u) << model.name;
        // BirchE frames the address as a configuration register.
        EXPECT_EQ(log[0].mode, model.id == ModelId::BirchE ? 0x10 : 0x00) << model.name;
        EXPECT_EQ(Sim().Word(0x1520), 0x1234) << model.name;
        EXPECT_EQ(Sim().Word(0x1522), 0xABCD) << model.name;
        EXPECT_EQ(Status(*object, model.id), kEarlier) << model.name;

        // No words to write: false, status 1, nothing sent.
        Sim().ClearLog();
        // A null word pointer is refused before any request is sent. This is the one path in the
        // test that sets kStatusFailed.
        EXPECT_FALSE(object->WriteAddress(0x1520, nullptr, 2)) << model.name;
        EXPECT_EQ(Status(*object, model.id), kStatusFailed) << model.name;
        EXPECT_TRUE(Sim().Log().empty()) << model.name;

        // A failed send keeps the status an earlier call left.
        ModelView(*object, model.id).errorStatus = kEarlier;
        // NoReplyAt installs a no-reply fault for writes at this address and returns the rule's
        // id, so FaultFired can check it.
        const int rule = NoReplyAt(0x1520, ztsim::BlockDirection::Write);
        EXPECT_FALSE(object->WriteAddress(0x1520, words, 1)) << model.name;
        EXPECT_EQ(Sim().FaultFired(rule), 1) << model.name;
        EXPECT_EQ(Status(*object, model.id), kEarlier) << model.name;
        Sim().ClearFaults();
    }
}

// Firmware 0x000103 is in the profile, yet the cached firmwareVersion stays 0. GetInfo fills only
// the caller's record.
TEST_F(FamilyTwoClasses, GetInfoLeavesTheStatusAndTheCacheAlone) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model, 0x000103);
        BoardInfo info{};
        // GetInfo is reached through TableModel, which the cast requires every family-two object
        // to be.
        ASSERT_TRUE(static_cast<TableModel&>(*object).GetInfo(info)) << model.name;
        EXPECT_EQ(info.boardId, model.board) << model.name;
        EXPECT_EQ(ModelView(*object, model.id).board.firmwareVersion, 0u) << model.name;
        EXPECT_EQ(Status(*object, model.id), kEarlier) << model.name;
    }
}

// All four AFE trim options and an out-of-range rate deviation are accepted with no traffic. The
// pending record and the status stay unchanged.
TEST_F(FamilyTwoClasses, AcceptedAndIgnoredSettings) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        ModelView view(*object, model.id);
        const ConfigurationSettings pending = view.pending;
        Sim().ClearLog();
        for (int option = 0; option < 4; ++option) {
            EXPECT_TRUE(object->SetAFETrim(static_cast<IBERT_AFETRIM_OPT>(option), true)) << model.name;
        }
        EXPECT_TRUE(object->SetRateDeviation(-5, 70000, true)) << model.name;
        EXPECT_TRUE(Sim().Log().empty()) << model.name;
        EXPECT_EQ(std::memcmp(&pending, &view.pending, sizeof pending), 0) << model.name;
        EXPECT_EQ(view.errorStatus, kEarlier) << model.name;
    }
}

// For a path that does not exist, every model answers false. Only MapleELN and SpruceFX print the
// loader's error line to stderr; the others print nothing.
TEST_F(FamilyTwoClasses, ConfigurationFileLoader) {
    const std::string missing = "/nonexistent/zt-family-two.xml";
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        auto object = Make(model);
        ConfigurationSettings settings{};
        const bool loads = model.id == ModelId::MapleELN || model.id == ModelId::SpruceFX;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(object->LoadConfigurationFromFile(missing.c_str(), settings, false)) << model.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), loads ? "Error loading XML file!\n" : "") << model.name;
    }
    // A file that loads is applied, and the load answers what the apply answers; AlderXF does not
    // read it at all.
    const std::string path = ::testing::TempDir() + "zt-family-two.xml";
    {
        // The inner scope closes the stream, so the file is flushed before any model reads it.
        std::ofstream file(path);
        // The internal reference: a record without one asks for the external reference, which
        // these boards do not offer.
        file << "<configuration><linerate>53.125</linerate><clockSource>INTERNAL</clockSource></configuration>\n";
    }
    // MapleELN and SpruceFX return the apply's answer and fill lineRate with 53.125. AlderXF
    // answers false and leaves the zeroed settings untouched.
    for (ModelId id : {ModelId::MapleELN, ModelId::SpruceFX, ModelId::AlderXF}) {
        auto object = Make(id);
        ConfigurationSettings settings{};
        const bool loads = id != ModelId::AlderXF;
        EXPECT_EQ(object->LoadConfigurationFromFile(path.c_str(), settings, true), loads);
        EXPECT_EQ(settings.lineRate, loads ? 53.125 : 0.0);
    }
    // The temporary file is removed so later runs start without it.
    std::remove(path.c_str());
}

// The ready byte 0xA5 is read least significant bit first into eight flags, giving
// 1,0,1,0,0,1,0,1. The channel mask 0x01FF comes back cut to its low eight bits, 0x00FF.
TEST_F(FamilyTwoClasses, BerHandshakeOfMapleELN) {
    auto object = Make(ModelId::MapleELN);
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
    // Channel 12 is past MapleELN's eight channels but inside the records. Each call writes 1 to
    // that channel's register.
    for (int channel : {3, 12}) {
        ASSERT_TRUE(object->RXautodetect(channel, false)) << channel;
        EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Reg::kRxAutodetect, channel)), 1) << channel;
    }
    ASSERT_TRUE(object->ReadBERPerChannel(true));
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(Reg::kBerPerChannel, 0)), 1);
    // Every handshake write is framed as a configuration register.
    for (const auto& request : Sim().Log()) {
        EXPECT_EQ(request.mode, 0x10);
    }
    EXPECT_EQ(Status(*object, ModelId::MapleELN), kEarlier);

    // Refusals before any traffic: a channel outside the records (4), no flags (1).
    Sim().ClearLog();
    // Each refusal happens before any traffic: an out-of-range channel sets kStatusOutOfRange, and
    // a null flag array sets kStatusFailed.
    for (int channel : {-1, 16}) {
        ModelView(*object, ModelId::MapleELN).errorStatus = kEarlier;
        EXPECT_FALSE(object->RXautodetect(channel, false)) << channel;
        EXPECT_EQ(Status(*object, ModelId::MapleELN), kStatusOutOfRange) << channel;
    }
    EXPECT_FALSE(object->ReadyStartBer(nullptr));
    EXPECT_EQ(Status(*object, ModelId::MapleELN), kStatusFailed);
    EXPECT_TRUE(Sim().Log().empty());

    // Failed reads leave the outputs as they were and the status alone.
    ModelView(*object, ModelId::MapleELN).errorStatus = kEarlier;
    // Both reads are faulted, so neither output may be written when the read fails.
    NoReplyAt(Reg::kBerChannelMask, ztsim::BlockDirection::Read);
    NoReplyAt(Reg::kBerReady, ztsim::BlockDirection::Read);
    mask = 0x1234;
    // Every flag is preset to true, so any write of a flag from a failed read would show up.
    bool untouched[8] = {true, true, true, true, true, true, true, true};
    EXPECT_FALSE(object->GetEnabledChannels(mask));
    EXPECT_FALSE(object->ReadyStartBer(untouched));
    EXPECT_EQ(mask, 0x1234);
    EXPECT_EQ(std::vector<bool>(untouched, untouched + 8), std::vector<bool>(8, true));
    EXPECT_EQ(Status(*object, ModelId::MapleELN), kEarlier);
}

// Every other model refuses all five handshake calls with no traffic and no status. The mask keeps
// its preset value 7.
TEST_F(FamilyTwoClasses, OnlyMapleELNHasTheHandshake) {
    for (const FamilyOneModel& model : FamilyTwoModels()) {
        if (model.id == ModelId::MapleELN) continue;
        auto object = Make(model);
        Sim().ClearLog();
        bool flags[8] = {};
        unsigned short mask = 7;
        EXPECT_FALSE(object->RXautodetect(3, false)) << model.name;
        EXPECT_FALSE(object->ReadBERPerChannel(false)) << model.name;
        EXPECT_FALSE(object->ReadyStartBer(flags)) << model.name;
        EXPECT_FALSE(object->GetEnabledChannels(mask)) << model.name;
        EXPECT_FALSE(object->GetBerFwChannelsFinish(false)) << model.name;
        EXPECT_EQ(mask, 7) << model.name;
        EXPECT_TRUE(Sim().Log().empty()) << model.name;
        EXPECT_EQ(Status(*object, model.id), kEarlier) << model.name;
    }
}

// SetChannels changes BirchE's channel count and FEC link count together. Adapter 3 gives 4 and 4,
// adapter 4 gives 8 and 1, adapter 6 gives 2 and 2, and adapter 5 gives 8 and 8.
TEST_F(FamilyTwoClasses, AdapterChannelsOfBirchE) {
    struct Row {
        ADAPTERTYPE adapter;
        int channels, fecLinks;
    };
    const Row rows[] = {{static_cast<ADAPTERTYPE>(3), 4, 4},
                        {static_cast<ADAPTERTYPE>(4), 8, 1},
                        {static_cast<ADAPTERTYPE>(6), 2, 2},
                        {static_cast<ADAPTERTYPE>(5), 8, 8}};
    for (const Row& row : rows) {
        // The object is built without a connection; SetChannels works on it locally.
        BirchE birchE(nullptr);
        birchE.SetChannels(row.adapter);
        EXPECT_EQ(birchE.GetNumberOfChannels(), row.channels) << row.adapter;
        EXPECT_EQ(ModelView(birchE, ModelId::BirchE).fecLinks, row.fecLinks) << row.adapter;
    }
}

// A store of nine-value tables keeps all nine and sums all their bytes.
TEST_F(FamilyTwoClasses, SimulatorStoresTablesOfAnyLength) {
    // The trailing 9 sets the table length. The store at 483, built without that argument, reads
    // six entries.
    ztsim::SimCalibrationStore nine(Sim(), 4, 1, 3, 9);
    nine.FillAll();
    EXPECT_EQ(nine.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3, 9));
    EXPECT_EQ(nine.ReadTable(3, 3).size(), 9u);
    // After FillAll, the stored checksum equals a fresh sum over every byte.
    EXPECT_EQ(nine.StoredChecksum(), nine.Checksum());
    // The ninth entry counts: changing it spoils the sum.
    ztsim::SimCalibrationStore::Table changed = nine.ReadTable(0, 1);
    // Index 8 is the ninth entry. The sums now differ, so the checksum covers it.
    changed[8] = 12345.0;
    nine.WriteTable(0, 1, changed);
    EXPECT_NE(nine.StoredChecksum(), nine.Checksum());
    // A six-value view of the same memory sees the first six entries only.
    ztsim::SimCalibrationStore six(Sim(), 4, 1, 3);
    // The six-entry view reads the same memory as the first six values of the sample table.
    EXPECT_EQ(six.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3));

    // The tables beside the store, at their per-channel registers, as the instrument holds them.
    six.WriteSjTable(2, 1, std::vector<double>(120, 1.0));
    six.WriteNoiseValues(2, 1.0, 2.0);
    six.WriteFrequencies(2, {0x1234, 0x5678});
    six.WriteBandTable({0.0, 1.0});
    const std::vector<uint8_t> one = zttest::DoubleRegisterBytes(1.0);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x5800 + 4 * 119, 2), 8), one);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0xC8, 2), 8), zttest::DoubleRegisterBytes(2.0));
    // The two frequency words are stored high byte first: 0x12, 0x34, 0x56, 0x78.
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x50F1, 2), 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x7C, 0), 8), one);
}

} // namespace
