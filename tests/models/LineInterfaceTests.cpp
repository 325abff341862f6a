// SpruceFX's line interface: the precoder and extended-reach switches, link training against the
// simulator's scripted status byte on the library's monotonic clock, and the line mode; and the
// generic answers of every model without them.

#include "models/ModelView.h"
#include "link/RegisterMap.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimLinkTraining.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings;

constexpr auto kHundredMs = std::chrono::microseconds(std::chrono::milliseconds(100));
constexpr int32_t kEarlier = kStatusInvalidCalibration;
constexpr LINK_TRAINING_STATUS kUnset = static_cast<LINK_TRAINING_STATUS>(77);

std::vector<int> Results(const int (&results)[6]) { return std::vector<int>(results, results + 6); }

// The CPU time the calling thread has used so far.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class LineInterface : public zttest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Sim().SetProfile(BoardProfile(8122, 8));
        spruce_ = zttest::FamilyTwo(ModelId::SpruceFX).open(Connection());
        *spruce_.errorStatus = kEarlier;
        training_ = std::make_unique<ztsim::SimLinkTraining>(Sim());
        // Each status read takes a second of the library's clock unless a test says otherwise.
        training_->OnStatusRead([this](int) { pacing_.Advance(step_); });
    }

    zttest::ModelHandle spruce_;
    std::unique_ptr<ztsim::SimLinkTraining> training_;
    std::chrono::nanoseconds step_ = std::chrono::seconds(1);
};

TEST_F(LineInterface, LinkTrainingReportsTheFinishedStatus) {
    struct Row {
        const char* name;
        int channel;
        ztsim::SimLinkTraining::Script script;
        bool result;
        int status;
        int statusReads;
    };
    const Row rows[] = {
        {"finished at the third read", 0, {2, 0x03, 0x13}, true, 3, 3},
        {"status out of range", 1, {0, 0x03, 0x1C}, true, 9, 1},
        {"status 0", 7, {1, 0x23, 0x10}, true, 0, 2},
        {"status 8", 15, {0, 0x03, 0x18}, true, 8, 1},
        // Reads at 0 to 4 s; the clock then stands at 5 s, past the deadline.
        {"never finishes", 2, {-1, 0x03, 0x13}, false, -1, 5},
    };
    const std::vector<uint8_t> bytes{0xFF, 0xFE, 0x00, 0x05, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x00, 0x12, 0x34};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        training_->SetScript(row.channel, row.script);
        training_->SetResults(row.channel, bytes);
        Sim().WriteMemory(ztsim::SimLinkTraining::kStatusBase + static_cast<uint32_t>(row.channel), {0x55, 0x66});
        Sim().ClearLog();
        int results[6] = {9, 9, 9, 9, 9, 9};
        LINK_TRAINING_STATUS status = kUnset;
        EXPECT_EQ(spruce_->SetLinkTraining(row.channel, results, status, row.channel % 2 == 0), row.result);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(training_->Starts(row.channel), 1);
        EXPECT_EQ(training_->StatusReads(row.channel), row.statusReads);
        EXPECT_EQ(Results(results), row.result ? std::vector<int>({-2, 5, -32768, 32767, 0, 4660})
                                               : std::vector<int>(6, 9));

        // The requests: the start, the status reads, then (finished) the results and the clear.
        const auto requests = Requests();
        const uint32_t statusAddress = ztsim::SimLinkTraining::kStatusBase + static_cast<uint32_t>(row.channel);
        ASSERT_EQ(requests.size(), static_cast<size_t>(1 + row.statusReads + (row.result ? 2 : 0)));
        EXPECT_TRUE(requests[0].write);
        EXPECT_TRUE(requests[0].Has(Reg::kLinkTrainingStart, row.channel));
        EXPECT_EQ(requests[0].blocks[0].Value(), 1);
        for (int k = 1; k <= row.statusReads; ++k) {
            EXPECT_EQ(BlockAddresses(requests[k]), std::vector<int>{static_cast<int>(statusAddress)});
            EXPECT_EQ(requests[k].blocks[0].length, 1);
        }
        if (row.result) {
            const auto& read = requests[static_cast<size_t>(row.statusReads) + 1];
            EXPECT_EQ(BlockAddresses(read), std::vector<int>{0x16C3E + 12 * row.channel});
            EXPECT_EQ(read.blocks[0].length, 12);
            // One word of 0 clears the byte, and the next channel's with it.
            const auto& clear = requests.back();
            EXPECT_TRUE(clear.write);
            EXPECT_EQ(BlockAddresses(clear), std::vector<int>{static_cast<int>(statusAddress)});
            EXPECT_EQ(Sim().ReadMemory(statusAddress, 2), (std::vector<uint8_t>{0, 0}));
        }
        EXPECT_EQ(*spruce_.errorStatus, kEarlier);
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

// The deadline is 5 s less a nanosecond: a read that leaves the clock just short of it gets one
// more.
TEST_F(LineInterface, LinkTrainingDeadlineEdge) {
    struct Row {
        std::chrono::nanoseconds step;
        int reads;
    };
    const Row rows[] = {{std::chrono::nanoseconds(4999999999), 2}, {std::chrono::seconds(5), 1},
                        {std::chrono::milliseconds(100), 50}};
    training_->SetScript(2, {-1, 0x03, 0x13});
    for (const Row& row : rows) {
        step_ = row.step;
        int results[6] = {};
        LINK_TRAINING_STATUS status = kUnset;
        EXPECT_FALSE(spruce_->SetLinkTraining(2, results, status, false));
        EXPECT_EQ(status, LINK_TRAINING_NONE);
        EXPECT_EQ(training_->StatusReads(2), row.reads) << row.step.count();
    }
}

// A status read that fails ends the training call at once: a training never seen finished has
// no results, so none are read, the byte is not cleared and the call fails with 1. The busy reads
// before it stay back to back.
TEST_F(LineInterface, LinkTrainingEndsOnAFailedStatusRead) {
    struct Row {
        const char* name;
        int failingRead; // of the status byte, 1-based
    };
    const Row rows[] = {{"the first read", 1}, {"after two busy reads", 3}};
    training_->SetResults(2, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Finished at the fifth read, had the instrument answered them all.
        training_->SetScript(2, {4, 0x03, 0x12});
        Sim().ClearFaults();
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = 0x16CB1;
        rule.onBlockDirection = ztsim::BlockDirection::Read;
        rule.onOccurrence = row.failingRead;
        const int fault = Sim().AddFault(rule);
        *spruce_.errorStatus = kEarlier;
        Sim().ClearLog();
        int results[6] = {9, 9, 9, 9, 9, 9};
        LINK_TRAINING_STATUS status = kUnset;
        EXPECT_FALSE(spruce_->SetLinkTraining(2, results, status, false));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(*spruce_.errorStatus, kStatusFailed);
        EXPECT_EQ(status, LINK_TRAINING_NONE);
        EXPECT_EQ(Results(results), std::vector<int>(6, 9));
        EXPECT_EQ(training_->StatusReads(2), row.failingRead);
        // The start and the status reads up to the failed one; nothing after it.
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), static_cast<size_t>(1 + row.failingRead));
        for (size_t k = 1; k < requests.size(); ++k) {
            EXPECT_FALSE(requests[k].write);
            EXPECT_EQ(BlockAddresses(requests[k]), std::vector<int>{0x16CB1});
        }
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

// Once the link is gone every status read fails at once. The call must end there rather than
// poll a dead link until the deadline, holding the caller (and the API mutex) for 5 s of CPU.
// The library's clock is the real one here, so a poll that went on would take the whole 5 s.
TEST_F(LineInterface, LinkTrainingOnALostLinkEndsAtOnce) {
    // The real clock in place of the recorder's while alive; pauses still return at once.
    struct RealClock : ZT::PauseHandler {
        RealClock() : recorder(ZT::SetPauseHandler(this)) {}
        ~RealClock() override { ZT::SetPauseHandler(recorder); }
        void OnPause(std::chrono::microseconds) override {}
        ZT::PauseHandler* recorder;
    };
    struct Row {
        const char* name;
        ztsim::Fault fault;
    };
    // The instrument closes the connection; or the read is lost, and the reopen that follows is
    // refused.
    const Row rows[] = {{"connection closed", ztsim::Fault::CloseConnection},
                        {"reopen refused", ztsim::Fault::NoReply}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh instrument and link for each row.
        training_.reset();
        spruce_.object.reset();
        Restart(BoardProfile(8122, 8));
        spruce_ = zttest::FamilyTwo(ModelId::SpruceFX).open(Connection());
        training_ = std::make_unique<ztsim::SimLinkTraining>(Sim());
        training_->SetScript(1, {-1, 0x03, 0x13});
        ztsim::FaultRule rule;
        rule.fault = row.fault;
        rule.onBlockAddress = 0x16CB0;
        rule.onBlockDirection = ztsim::BlockDirection::Read;
        const int fault = Sim().AddFault(rule);
        const RealClock real;
        // The first call loses the link at its first status read; the second finds it gone.
        for (int call = 0; call < 2; ++call) {
            *spruce_.errorStatus = kEarlier;
            int results[6] = {9, 9, 9, 9, 9, 9};
            LINK_TRAINING_STATUS status = kUnset;
            const double cpuBefore = ThreadCpuSeconds();
            EXPECT_FALSE(spruce_->SetLinkTraining(1, results, status, false));
            EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 1.0) << "call " << call;
            EXPECT_EQ(*spruce_.errorStatus, kStatusFailed);
            EXPECT_EQ(status, LINK_TRAINING_NONE);
            EXPECT_EQ(Results(results), std::vector<int>(6, 9));
            if (call == 0) {
                EXPECT_EQ(Sim().FaultFired(fault), 1);
                ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, false));
            }
        }
        ASSERT_TRUE(Server().SetListening(ztsim::kBlockStreamPort, true));
        EXPECT_EQ(training_->StatusReads(1), 1);
    }
}

TEST_F(LineInterface, LinkTrainingFailures) {
    training_->SetResults(2, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
    // The results cannot be read: false with the status reported and the results untouched.
    {
        training_->SetScript(2, {0, 0x03, 0x14});
        NoReplyAt(0x16C56, ztsim::BlockDirection::Read);
        Sim().ClearLog();
        int results[6] = {9, 9, 9, 9, 9, 9};
        LINK_TRAINING_STATUS status = kUnset;
        EXPECT_FALSE(spruce_->SetLinkTraining(2, results, status, false));
        EXPECT_EQ(status, 4);
        EXPECT_EQ(Results(results), std::vector<int>(6, 9));
        EXPECT_EQ(Requests().size(), 3u); // no clear
    }
    // A start that did not get through still polls.
    {
        training_->SetScript(2, {-1, 0x03, 0x13});
        NoReplyAt(ztsim::ChannelRegisterAddress(Reg::kLinkTrainingStart, 2), ztsim::BlockDirection::Write);
        Sim().ClearLog();
        int results[6] = {};
        LINK_TRAINING_STATUS status = kUnset;
        EXPECT_FALSE(spruce_->SetLinkTraining(2, results, status, false));
        EXPECT_EQ(status, LINK_TRAINING_NONE);
        EXPECT_EQ(Requests().size(), 6u); // the start and five reads
    }
    // Refusals before any traffic: a channel outside the records (4), no results array (1).
    Sim().ClearLog();
    int results[6] = {};
    for (int channel : {-1, 16}) {
        LINK_TRAINING_STATUS status = kUnset;
        *spruce_.errorStatus = kEarlier;
        EXPECT_FALSE(spruce_->SetLinkTraining(channel, results, status, false));
        EXPECT_EQ(*spruce_.errorStatus, kStatusOutOfRange);
        EXPECT_EQ(status, kUnset);
    }
    LINK_TRAINING_STATUS status = kUnset;
    EXPECT_FALSE(spruce_->SetLinkTraining(1, nullptr, status, false));
    EXPECT_EQ(*spruce_.errorStatus, kStatusFailed);
    EXPECT_EQ(status, kUnset);
    EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(LineInterface, SwitchesRecordWhatWasSent) {
    struct Row {
        const char* name;
        bool (IBert::*set)(int, bool, bool);
        int reg;
        int32_t (ConfigurationSettings::*record)[16];
        bool pauses;
    };
    const Row rows[] = {
        {"RXPreCoder", &IBert::RXPreCoder, 0x268, &ConfigurationSettings::rxPrecoder, true},
        {"RXExtendedReach", &IBert::RXExtendedReach, 0x269, &ConfigurationSettings::rxExtendedReach, false},
        {"TXPreCoder", &IBert::TXPreCoder, 0x267, &ConfigurationSettings::txPrecoder, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::chrono::microseconds> pause =
            row.pauses ? std::vector<std::chrono::microseconds>{kHundredMs} : std::vector<std::chrono::microseconds>{};
        for (bool on : {true, false}) {
            Sim().ClearLog();
            pacing_.Clear();
            ASSERT_TRUE(((*spruce_).*row.set)(5, on, !on));
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_TRUE(requests[0].Has(row.reg, 5));
            EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(row.reg, 5)), on ? 1 : 0);
            EXPECT_EQ((spruce_.pending->*row.record)[5], on ? 1 : 0);
            EXPECT_EQ((spruce_.active->*row.record)[5], on ? 1 : 0);
            EXPECT_EQ(pacing_.Pauses(), pause);
        }
        // A failed send records nothing and still pauses.
        NoReplyAt(ztsim::ChannelRegisterAddress(row.reg, 6));
        pacing_.Clear();
        EXPECT_FALSE(((*spruce_).*row.set)(6, true, true));
        EXPECT_EQ((spruce_.pending->*row.record)[6], 0);
        EXPECT_EQ((spruce_.active->*row.record)[6], 0);
        EXPECT_EQ(pacing_.Pauses(), pause);
        // A channel outside the records is refused unsent and unpaused.
        Sim().ClearLog();
        pacing_.Clear();
        EXPECT_FALSE(((*spruce_).*row.set)(16, true, true));
        EXPECT_EQ(*spruce_.errorStatus, kStatusOutOfRange);
        *spruce_.errorStatus = kEarlier;
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
    }
}

TEST_F(LineInterface, LineModeIsOnePlainWord) {
    const ConfigurationSettings active = *spruce_.active;
    Sim().ClearLog();
    ASSERT_TRUE(spruce_->SetLineMode(0x12345, false));
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].mode, 0x00);
    EXPECT_EQ(Sim().Word(0x142A), 0x2345);
    EXPECT_EQ(std::memcmp(&active, spruce_.active, sizeof active), 0);
    NoReplyAt(0x142A);
    EXPECT_FALSE(spruce_->SetLineMode(1, true));
    EXPECT_EQ(*spruce_.errorStatus, kEarlier);
}

// Every model but SpruceFX answers the line-interface operations as the generic instrument does:
// false, and everything left as it was.
class ModelsWithoutThem : public zttest::ModelTest, public ::testing::WithParamInterface<const zttest::Model*> {};

TEST_P(ModelsWithoutThem, AnswerAsTheGenericInstrument) {
    const zttest::Model& model = *GetParam();
    Sim().SetProfile(model.family == zttest::Family::Three ? ztsim::FamilyThreeProfile(model.board)
                                                           : BoardProfile(model.board, model.channels));
    zttest::ModelHandle handle = model.open(Connection());
    *handle.errorStatus = kEarlier;
    Sim().ClearLog();
    int results[6] = {9, 9, 9, 9, 9, 9};
    LINK_TRAINING_STATUS status = kUnset;
    EXPECT_FALSE(handle->RXPreCoder(1, true, true));
    EXPECT_FALSE(handle->RXExtendedReach(1, true, true));
    EXPECT_FALSE(handle->TXPreCoder(1, true, true));
    EXPECT_FALSE(handle->SetLinkTraining(1, results, status, true));
    EXPECT_FALSE(handle->SetLineMode(3, true));
    EXPECT_EQ(status, kUnset);
    EXPECT_EQ(Results(results), std::vector<int>(6, 9));
    EXPECT_EQ(handle.pending->rxPrecoder[1], 0);
    EXPECT_EQ(*handle.errorStatus, kEarlier);
    EXPECT_TRUE(Sim().Log().empty());
}

std::vector<const zttest::Model*> AllButSpruceFX() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) {
        if (model.id != ModelId::SpruceFX) models.push_back(&model);
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(Models, ModelsWithoutThem, ::testing::ValuesIn(AllButSpruceFX()),
                         zttest::RowName<const zttest::Model*>);

class LineInterfaceExports : public zttest::InstanceTest {};

TEST_F(LineInterfaceExports, SpruceFXAnswersTheHost) {
    ztsim::Profile profile;
    profile.boardId = 8122;
    Restart(profile);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    ztsim::SimLinkTraining training(Sim());
    training.SetScript(3, {4, 0x03, 0x15});
    training.SetResults(3, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xFF, 0xFF});
    int results[6] = {};
    LINK_TRAINING_STATUS status = LINK_TRAINING_NONE;
    EXPECT_EQ(ztbertmgr_SetLinkTraining(instance_, 3, results, status, false), BERTMGR_SUCCESS);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(Results(results), std::vector<int>({1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(ztbertmgr_SetLinkTraining(instance_, 3, nullptr, status, false), BERTMGR_FAILED);
    EXPECT_EQ(ztbertmgr_TXPreCoder(instance_, 20, true, false), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_RXExtendedReach(instance_, 2, true, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(ztsim::ChannelRegisterAddress(0x269, 2)), 1);
    EXPECT_EQ(ztbertmgr_SetLineMode(instance_, 7, false), BERTMGR_SUCCESS);
    EXPECT_EQ(Sim().Word(0x142A), 7);
}

} // namespace
