// The helpers every model family reuses: wire codecs, the mode-register update, the capability
// words, and the end of a setter with its commit point and re-application.

#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"

#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

// Splits each 16-bit word high byte first, so the resulting bytes show the order of the words
// directly.
std::vector<uint8_t> WireBytes(const Words4& words) {
    std::vector<uint8_t> bytes;
    for (unsigned short w : words) {
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// Each row checks encoding to words, decoding straight from bytes, and a round trip through words.
// The top 16 bits of each double come out as the last two bytes.
TEST(WireCodec, DoublesTravelLeastSignificantWordFirst) {
    struct Row {
        double value;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0xF0}},
        {26.5625, {0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x3A}},
        {53.125, {0x00, 0x00, 0x00, 0x00, 0x90, 0x00, 0x40, 0x4A}},
        {-2.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00}},
        {0.1, {0x99, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x3F, 0xB9}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WireBytes(DoubleToWords(row.value)), row.bytes) << row.value;
        EXPECT_EQ(DoubleFromBytes(row.bytes.data()), row.value) << row.value;
        EXPECT_EQ(WordsToDouble(DoubleToWords(row.value)), row.value) << row.value;
    }
}

// Unlike doubles, patterns put the most significant word first, so the bytes equal the 64-bit
// value written big-endian. The not-set pattern round-trips too.
TEST(WireCodec, PatternWordsTravelMostSignificantWordFirst) {
    const uint64_t pattern = 0x0123456789ABCDEFull;
    const std::vector<uint8_t> bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(WireBytes(PatternToWords(pattern)), bytes);
    EXPECT_EQ(PatternFromBytes(bytes.data()), pattern);
    EXPECT_EQ(PatternFromBytes(WireBytes(PatternToWords(kNotSetPattern)).data()), kNotSetPattern);
}

TEST(WireCodec, SignedSettingsKeepTheirLow16Bits) {
    struct Row {
        int32_t value;
        unsigned short word;
        int32_t readBack;
    };
    // Only the low 16 bits are kept and read back signed: 70000 is 0x11170, which keeps 0x1170 and
    // reads back as the positive 4464.
    const Row rows[] = {{0, 0, 0},          {-1, 0xFFFF, -1},         {1000, 0x03E8, 1000},
                        {-1000, 0xFC18, -1000}, {-32768, 0x8000, -32768}, {70000, 0x1170, 0x1170}};
    for (const Row& row : rows) {
        EXPECT_EQ(SignedToWord(row.value), row.word) << row.value;
        EXPECT_EQ(WordToSigned(row.word), row.readBack) << row.value;
    }
    EXPECT_TRUE(IsNotSet(0xFFFF));
    EXPECT_FALSE(IsNotSet(0x7FFF));
}

// An AlderB, AlderEN or MapleE whose virtual re-application is scripted and recorded.
template <typename Model>
class ScriptedReApply : public Model {
public:
    using Model::Model;
    // Records the mask and whether the commit callback had already run at this moment, then
    // returns the scripted result. committed must point at a flag before any re-application,
    // because it is dereferenced unconditionally.
    bool ReApplyConfiguration(unsigned short mask) override {
        masks.push_back(mask);
        committedWhenReApplied.push_back(*committed);
        return result;
    }
    bool result = true;
    const bool* committed = nullptr;
    std::vector<unsigned short> masks;
    std::vector<bool> committedWhenReApplied;
};

class SetterHelpers : public zttest::ModelTest {
protected:
    // The board has four channels; model_'s committed pointer is set here before any test runs a
    // setter.
    void SetUp() override {
        ModelTest::SetUp();
        Restart(BoardProfile(8120, 4));
        model_ = std::make_unique<ScriptedReApply<AlderB>>(Connection());
        model_->committed = &committed_;
    }
    ModelView View() { return ModelView(*model_, ModelId::AlderB); }
    void SetMode(uint16_t word) {
        // Writes the mode register straight into simulated memory, without traffic, so each row
        // starts from a known word.
        Sim().WithMemory([&](ztsim::SimMemory& memory) { memory.SetWord(0x1402, word); });
    }
    uint16_t Mode() { return Sim().Word(0x1402); }

    std::unique_ptr<ScriptedReApply<AlderB>> model_;
    bool committed_ = false;
};

TEST_F(SetterHelpers, ModeRegisterUpdateKeepsOtherBitsAndSetsBits8And11) {
    struct Row {
        const char* name;
        uint16_t before;
        uint16_t clear, set;
        uint16_t after;
    };
    // The result is (before & ~clear) | set, with bits 8 and 11 (0x0900) forced on. For example,
    // 0x0029 with the 0x0001 bit cleared becomes 0x0028, then 0x0928. AFE trim clears 0x00C0 in
    // 0x00C1 and sets 2<<6, giving 0x0081 and then 0x0981.
    const Row rows[] = {
        {"NRZ on a cleared register", 0x0000, Reg::kModeNrz, Reg::kModeNrz, 0x0901},
        {"_3TAPS on an unset register", 0xFFFF, Reg::kModeTaps, 0, 0xFDFF},
        {"PAM4 keeps Gray coding and FEC", 0x0029, Reg::kModeNrz, 0, 0x0928},
        {"AFE trim option 2", 0x00C1, Reg::kModeAfeTrim, 2 << Reg::kModeAfeTrimShift, 0x0981},
    };
    for (const Row& row : rows) {
        SetMode(row.before);
        Sim().ClearLog();
        // With false as the last argument, the update is a read of the two bytes at 0x1402
        // followed by one write request holding only the new word.
        ASSERT_TRUE(UpdateModeRegister(View(), row.clear, row.set, false)) << row.name;
        EXPECT_EQ(Mode(), row.after) << row.name;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u) << row.name;
        EXPECT_FALSE(requests[0].write);
        EXPECT_EQ(requests[0].blocks[0].address, 0x1402u);
        EXPECT_EQ(requests[0].blocks[0].length, 2);
        ASSERT_EQ(requests[1].blocks.size(), 1u) << row.name;
        EXPECT_EQ(requests[1].blocks[0].Value(), row.after) << row.name;
    }
}

TEST_F(SetterHelpers, ModeRegisterWordAndStrobeGoInOneConfigurationRequest) {
    SetMode(0x0000);
    Sim().ClearLog();
    // With true, the write request also carries the strobe, 1 at 0x1500, after the mode word. The
    // extra register pairs follow after that, here the value 2 at kClockMode's address 0x1404.
    ASSERT_TRUE(UpdateModeRegister(View(), Reg::kModeGrayCoding, Reg::kModeGrayCoding, true, {{Reg::kClockMode, 2}}));
    const auto log = Sim().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].mode, 0x10);
    const auto requests = Requests();
    ASSERT_EQ(requests[1].blocks.size(), 3u);
    EXPECT_EQ(requests[1].blocks[0].address, 0x1402u);
    EXPECT_EQ(requests[1].blocks[0].Value(), 0x0908);
    EXPECT_EQ(requests[1].blocks[1].address, 0x1500u);
    EXPECT_EQ(requests[1].blocks[1].Value(), 1);
    EXPECT_EQ(requests[1].blocks[2].address, 0x1404u);
    EXPECT_EQ(requests[1].blocks[2].Value(), 2);

    // A whole word written at once gets bits 8 and 11 the same way.
    Sim().ClearLog();
    // A whole-word write skips the read, so there is one request holding the word and the strobe,
    // and 0x0021 becomes 0x0921.
    ASSERT_TRUE(WriteModeRegister(View(), 0x0021, true));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Mode(), 0x0921);
    EXPECT_EQ(Requests()[0].blocks.size(), 2u);
}

TEST_F(SetterHelpers, FailedModeRegisterReadWritesNothing) {
    SetMode(0x1234);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x1402;
    rule.onBlockDirection = ztsim::BlockDirection::Read;
    const int id = Sim().AddFault(rule);
    Sim().ClearLog();
    // If the read of the mode register fails, the update stops before any write, so the register
    // keeps 0x1234.
    EXPECT_FALSE(UpdateModeRegister(View(), Reg::kModeNrz, Reg::kModeNrz, true));
    EXPECT_EQ(Sim().FaultFired(id), 1);
    for (const auto& request : Requests()) {
        EXPECT_FALSE(request.write);
    }
    EXPECT_EQ(Mode(), 0x1234);
}

TEST_F(SetterHelpers, ReadCommonWordReadsOneOrTwoBytesOnly) {
    Sim().WithMemory([](ztsim::SimMemory& memory) { memory.SetWord(0x138A, 0xA1B2); });
    uint16_t value = 0;
    ASSERT_TRUE(ReadCommonWord(View(), 0x138A, value));
    EXPECT_EQ(value, 0xA1B2);
    // The byte count defaults to two, and one byte returns only the first (high) byte. Counts of 0
    // or 8 are refused before any request.
    ASSERT_TRUE(ReadCommonWord(View(), 0x138A, value, 1));
    EXPECT_EQ(value, 0xA1);
    Sim().ClearLog();
    EXPECT_FALSE(ReadCommonWord(View(), 0x138A, value, 8));
    EXPECT_FALSE(ReadCommonWord(View(), 0x138A, value, 0));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SetterHelpers, EachCommitPointCopiesWhenItShould) {
    struct Row {
        const char* name;
        CommitPoint when;
        bool apply, sent, reApplies;
        bool result, committed;
        int reApplications;
        bool committedBeforeReApply;
    };
    // Across the rows: a failed send always returns false and never commits. Without apply the
    // result is true with a commit and no re-application. AfterSend commits on the send alone.
    // AfterReApply commits only once re-application succeeds. BeforeReApply commits first and
    // keeps the commit even when re-application fails, while the result follows re-application.
    const Row rows[] = {
        {"without apply", CommitPoint::AfterReApply, false, true, false, true, true, 0, false},
        {"send failed", CommitPoint::AfterReApply, true, false, true, false, false, 0, false},
        {"after send, re-apply never runs", CommitPoint::AfterSend, true, true, false, true, true, 0, false},
        {"after send, send failed", CommitPoint::AfterSend, false, false, true, false, false, 0, false},
        {"after re-apply, it succeeds", CommitPoint::AfterReApply, true, true, true, true, true, 1, false},
        {"after re-apply, it fails", CommitPoint::AfterReApply, true, true, false, false, false, 1, false},
        {"before re-apply, it succeeds", CommitPoint::BeforeReApply, true, true, true, true, true, 1, true},
        {"before re-apply, it fails", CommitPoint::BeforeReApply, true, true, false, false, true, 1, true},
        {"before re-apply, send failed", CommitPoint::BeforeReApply, true, false, true, false, false, 0, false},
    };
    for (const Row& row : rows) {
        committed_ = false;
        model_->result = row.reApplies;
        model_->masks.clear();
        model_->committedWhenReApplied.clear();
        const bool result = FinishSetter(View(), row.sent, row.apply, row.when, [&] { committed_ = true; });
        EXPECT_EQ(result, row.result) << row.name;
        EXPECT_EQ(committed_, row.committed) << row.name;
        ASSERT_EQ(model_->masks.size(), static_cast<size_t>(row.reApplications)) << row.name;
        if (row.reApplications > 0) {
            // Re-application from a finished setter always uses the full mask 0xFFFF.
            EXPECT_EQ(model_->masks[0], 0xFFFF) << row.name;
            EXPECT_EQ(model_->committedWhenReApplied[0], row.committedBeforeReApply) << row.name;
        }
    }
}

TEST_F(SetterHelpers, ReApplyRouteOfEachModel) {
    bool committed = false;
    // AlderEN leaves the generator patterns alone while its active shallow loopback is on.
    ScriptedReApply<AlderEN> alderEN(Connection());
    alderEN.committed = &committed;
    ModelView en(alderEN, ModelId::AlderEN);
    EXPECT_TRUE(ReApplyNow(en));
    en.self->activeConfig.shallowLoopback = true;
    EXPECT_TRUE(ReApplyNow(en));
    EXPECT_TRUE(ReApplyNow(en, 0xFFFF));
    // The default mask is 0xFFFF, or 0xFFFE while AlderEN's shallow loopback is on. An explicit
    // mask passes through unchanged even with the loopback on.
    EXPECT_EQ(alderEN.masks, (std::vector<unsigned short>{0xFFFF, 0xFFFE, 0xFFFF}));

    // The loopback means nothing to the other models' route.
    ModelView b = View();
    b.self->activeConfig.shallowLoopback = true;
    EXPECT_TRUE(ReApplyNow(b));
    EXPECT_EQ(model_->masks, (std::vector<unsigned short>{0xFFFF}));

    // MapleE's own form runs instead of its (refusing) virtual one.
    ScriptedReApply<MapleE> mapleE(Connection());
    mapleE.committed = &committed;
    // Only the absence of virtual calls is checked here, not the return value.
    ReApplyNow(ModelView(mapleE, ModelId::MapleE));
    EXPECT_TRUE(mapleE.masks.empty());
}

TEST_F(SetterHelpers, CapabilityWordsAreFetchedOnceAndTestedBitByBit) {
    ztsim::Profile profile = BoardProfile(8120, 4);
    profile.capabilityWords[26] = 1;
    profile.capabilityWords[31] = 0x8000000000000008ull; // bits 3 and 63
    Sim().SetProfile(profile);
    AlderB model(Connection());
    ModelView m(model, ModelId::AlderB);
    struct Row {
        int word;
        int64_t bit;
        bool present;
    };
    // Words 0 to 63 are valid. The bits behave as if only their low six bits count: 67 acts as bit
    // 3 and -1 as bit 63, both set in word 31.
    const Row rows[] = {{26, 0, true}, {26, 1, false}, {31, 3, true}, {31, 67, true}, {31, -1, true},
                        {31, 62, false}, {65, 0, false}, {-1, 0, false}, {64, 0, false}};
    Sim().ClearLog();
    for (const Row& row : rows) {
        m.self->errorStatus = kStatusFailed;
        // A present option leaves the status alone. A missing option, or a word out of range, sets
        // kStatusNotSupported.
        EXPECT_EQ(RequireOption(m, row.word, row.bit), row.present) << row.word << "/" << row.bit;
        EXPECT_EQ(m.self->errorStatus, row.present ? kStatusFailed : kStatusNotSupported) << row.word << "/" << row.bit;
    }
    int capabilityReads = 0;
    for (const auto& access : Accesses()) {
        capabilityReads += access.address == 0x1200 ? 1 : 0;
    }
    // All nine checks share a single read of the capability words at 0x1200, so the words are
    // cached after the first fetch.
    EXPECT_EQ(capabilityReads, 1);
}

TEST_F(SetterHelpers, UnreadableCapabilityWordsRefuseWithStatus8AndAreRetried) {
    ztsim::Profile profile = BoardProfile(8120, 4);
    profile.capabilityWords[26] = 1;
    Sim().SetProfile(profile);
    AlderB model(Connection());
    ModelView m(model, ModelId::AlderB);
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x1200;
    const int id = Sim().AddFault(rule);
    EXPECT_FALSE(RequireOption(m, 26, 0));
    EXPECT_EQ(m.self->errorStatus, kStatusNotSupported);
    EXPECT_EQ(Sim().FaultFired(id), 1);
    m.self->errorStatus = kStatusFailed;
    // A failed fetch is not cached: the next check reads again, succeeds, and leaves the status
    // untouched.
    EXPECT_TRUE(RequireOption(m, 26, 0));
    EXPECT_EQ(m.self->errorStatus, kStatusFailed);
}

TEST_F(SetterHelpers, ChannelGuard) {
    ModelView m = View();
    // Channels 0 to 15 pass even on this four-channel board, so the guard checks a fixed range and
    // not the board's channel count.
    for (int channel : {0, 3, 4, 15}) {
        m.self->errorStatus = kStatusFailed;
        EXPECT_TRUE(GuardChannel(m, channel)) << channel;
        EXPECT_EQ(m.self->errorStatus, kStatusFailed) << channel;
    }
    for (int channel : {-1, 16, 1 << 20}) {
        m.self->errorStatus = kStatusFailed;
        EXPECT_FALSE(GuardChannel(m, channel)) << channel;
        EXPECT_EQ(m.self->errorStatus, kStatusOutOfRange) << channel;
    }
}

} // namespace
