// Choosing a FEC mode, every model: the regime and the capability words consulted, the refusals,
// the FEC registers, link mask and mode-register bit, and the waits, strobes and re-application
// that follow.

#include "link/RegisterMap.h"
#include "models/operations/FecModeSelection.h"
#include "sim/SimSi5346.h"
#include "tests/models/ModeSetterFixture.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

// Family one, and the rules every model shares.
namespace family_one {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;

// Stands for an unknown line or link rate. A NaN never compares below the limit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Pure rules ------------------------------------------------------------------------------

TEST(FecRules, RegimeByLineRateAndLinkRate) {
    // The rows show the rule: Low when both the line rate and the link rate lie below the limit,
    // High when both reach it (23.0 against 23.0 is High), and LowOrHigh when they split, as with
    // 12.5 and 50.0 against 50. A NaN counts as not below, so NaN with NaN is High and 10 with NaN
    // is mixed.
    const struct {
        double rate, link, limit;
        FecRegime regime;
    } rows[] = {
        {22.9, 22.9, 23.0, FecRegime::Low},       {23.0, 23.0, 23.0, FecRegime::High},
        {12.4, 49.6, 50.0, FecRegime::Low},       {12.5, 50.0, 50.0, FecRegime::LowOrHigh},
        {50.0, 200.0, 50.0, FecRegime::High},     {51.0, 10.0, 50.0, FecRegime::LowOrHigh},
        {kNaN, kNaN, 50.0, FecRegime::High},      {10.0, kNaN, 50.0, FecRegime::LowOrHigh},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChooseFecRegime(row.rate, row.link, row.limit), row.regime) << row.rate << " " << row.link;
    }
}

// The link rate each model's numbers give under the rule it uses: AlderD and MapleD count every
// channel, the others one link's share of them.
TEST(FecRules, LinkRatePerModel) {
    // LinkShare gives rate × channels ÷ links; for example, AlderE gives 12.5 × 4 ÷ 1 = 50.
    // AllChannels gives rate × channels; for example, MapleD gives 10.3125 × 8 = 82.5, whatever
    // the link count. A link count of 0 is treated as one link: 1.0 × 8 gives 8.0.
    constexpr FecLinkRate kShare = FecLinkRate::LinkShare;
    constexpr FecLinkRate kAll = FecLinkRate::AllChannels;
    const struct {
        const char* model;
        FecLinkRate rule;
        int channels, links;
        double rate, link;
    } rows[] = {
        {"AlderB", kShare, 4, 4, 22.9, 22.9},      {"BirchB", kShare, 8, 8, 25.78125, 25.78125},
        {"BirchB", kShare, 2, 2, 10.0, 10.0},      {"AlderD", kAll, 4, 4, 12.5, 50.0},
        {"MapleD", kAll, 8, 8, 10.3125, 82.5},     {"AlderE", kShare, 4, 1, 12.5, 50.0},
        {"AlderEN", kShare, 4, 1, 26.5625, 106.25}, {"MapleE", kShare, 8, 2, 12.4, 49.6},
        {"MapleE", kShare, 8, 0, 1.0, 8.0}, // never divides by a missing link count
    };
    for (const auto& row : rows) {
        // Value-initialised so that only the rule under test differs from zero.
        FecModeRow fec{};
        fec.linkRate = row.rule;
        EXPECT_DOUBLE_EQ(FecLinkRateOf(fec, row.channels, row.links, row.rate), row.link) << row.model;
    }
}

// ---- Through the instrument -------------------------------------------------------------------

class FecModes : public ModeSetterTest {
protected:
    // A mode the model's range accepts: AlderB and BirchB take modes from 40 up, AlderD and
    // MapleD from 20 up, the others 0.
    static int32_t AcceptedMode(ModelId model) {
        // Each mode lies at the low end of the range its model accepts, so the regime words alone
        // decide whether the mode is accepted.
        switch (model) {
        case ModelId::AlderB:
        case ModelId::BirchB: return 40;
        case ModelId::AlderD:
        case ModelId::MapleD: return 20;
        default: return 0;
        }
    }

    // Only the active copy gets the eye mode. The rate is set on both copies, because BirchE's
    // setter reads the pending one.
    Subject WithActive(const ModelCase& model, const std::array<uint64_t, 65>& words, double rate,
                       IBERT_EYEMODE_POPLAR eye) {
        Subject s = Make(model, words);
        // The pending rate is the active one, as after the host's initialisation read it back:
        // BirchE programs its Si5346 from it.
        s.active->lineRate = s.pending->lineRate = rate;
        s.active->eyeMode = eye;
        return s;
    }
};

// Which regime word or words the rate selects for the row's model.
enum Consulted { kLow, kHigh, kBoth };

TEST_F(FecModes, RegimeMatrixPicksTheWordsConsulted) {
    const struct {
        const char* model;
        double rate;
        IBERT_EYEMODE_POPLAR eye;
        Consulted consulted;
    } rows[] = {
        {"AlderB", 22.9, PAM4, kLow},      {"AlderB", 23.0, PAM4, kHigh},      {"AlderB", 22.9, NRZ, kLow},
        {"AlderD", 12.4, PAM4, kLow},      {"AlderD", 12.5, PAM4, kBoth},      {"AlderD", 50.0, PAM4, kHigh},
        {"AlderD", 12.5, NRZ, kBoth},      {"AlderE", 12.4, PAM4, kLow},       {"AlderE", 12.5, PAM4, kBoth},
        {"AlderE", 50.0, PAM4, kHigh},     {"AlderEN", 12.4, PAM4, kLow},      {"AlderEN", 12.5, PAM4, kBoth},
        {"AlderEN", 50.0, PAM4, kHigh},    {"AlderEN", 26.5625, PAM4, kBoth},  {"MapleE", 12.4, PAM4, kLow},
        {"MapleE", 12.5, PAM4, kBoth},     {"MapleE", 50.0, PAM4, kHigh},      {"BirchB", 25.78125, PAM4, kHigh},
        {"BirchB", 25.78125, NRZ, kHigh},  {"MapleD", 10.3125, PAM4, kBoth},   {"MapleD", 10.3125, NRZ, kBoth},
        {"AlderB", kNaN, PAM4, kHigh},
        // The newer models: 8 channels over 8 links at 26.5625 (both below 50), 8 over 2 (106.25 per
        // link: mixed), 16 over 2 at 53.125 (425 per link: both at or above).
        {"BirchE", 26.5625, PAM4, kLow},   {"MapleELN", 26.5625, PAM4, kLow}, {"SpruceFX", 49.9, PAM4, kLow},
        {"SpruceFX", 50.0, NRZ, kHigh},    {"Cedar", 26.5625, PAM4, kBoth},   {"HazelEL", 53.125, PAM4, kHigh},
        {"HazelEL", 53.125, NRZ, kHigh},   {"HazelEL", 12.5, NRZ, kBoth},     {"AlderXF", 26.5625, PAM4, kBoth},
        {"AlderXF", 12.4, PAM4, kLow},
    };
    for (const auto& row : rows) {
        const ModelCase& model = ModelNamed(row.model);
        const int32_t mode = AcceptedMode(model.id);
        // Every mode here is at most 40, so the shift stays inside 64 bits.
        const uint64_t bit = 1ull << mode;
        // The regime words sit below 32 and 34 by the eye mode's value. PAM4 uses words 32 and 34,
        // as the negative-mode test's words show, and each further eye mode moves one word lower.
        const int low = 32 - row.eye, high = 34 - row.eye;
        // Every other regime word has every bit: only the two chosen words decide.
        for (Consulted holder : {kLow, kHigh}) {
            SCOPED_TRACE(std::string(row.model) + " at " + std::to_string(row.rate) + " eye " +
                         std::to_string(row.eye) + (holder == kLow ? ", bit in low" : ", bit in high"));
            auto words = Words({{FWOPT_FEC_AVAILABLE, 1}, {31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}});
            words[low] = holder == kLow ? bit : ~bit;
            words[high] = holder == kHigh ? bit : ~bit;
            Subject s = WithActive(model, words, row.rate, row.eye);
            const bool expected = row.consulted == kBoth || row.consulted == holder;
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(mode), FEC_Idle, false), expected);
            // Family two's refusal keeps the 1 its option read left.
            const bool reports = zttest::ModelNamed(row.model).family != zttest::Family::Two;
            EXPECT_EQ(s->GetErrorStatus(), expected || !reports ? kStatusFailed : kStatusNotSupported);
        }
    }
}

// Ranges by row: AlderB and BirchB accept from 40, AlderD and MapleD from 20, and the E models
// accept 0–11 in PAM4 but refuse non-negative modes in NRZ. -1 passes everywhere shown, and the E
// models also take negatives down to -64. Availability 0x8000 counts as available here.
TEST_F(FecModes, RangeAndEyeModeRefusals) {
    const struct {
        const char* model;
        int32_t mode;
        IBERT_EYEMODE_POPLAR eye;
        bool accepted;
    } rows[] = {
        {"AlderB", 39, PAM4, false}, {"AlderB", 40, PAM4, true},  {"AlderB", 0, PAM4, false},
        {"BirchB", 39, NRZ, false},  {"BirchB", 63, NRZ, true},   {"AlderD", 19, PAM4, false},
        {"AlderD", 20, NRZ, true},   {"MapleD", 0, PAM4, false},  {"MapleD", 26, PAM4, true},
        {"AlderE", 12, PAM4, false}, {"AlderE", 11, PAM4, true},  {"AlderE", 0, NRZ, false},
        {"AlderEN", 40, PAM4, false}, {"AlderEN", 3, NRZ, false}, {"MapleE", 11, NRZ, false},
        {"MapleE", 1, PAM4, true},   {"AlderE", -2, PAM4, true},  {"MapleE", -64, PAM4, true},
        {"AlderB", -1, NRZ, true},   {"AlderE", -1, NRZ, true},   {"MapleE", -1, IBERT_EYEMODE_POPLAR(2), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " mode " + std::to_string(row.mode) + " eye " + std::to_string(row.eye));
        Subject s = WithActive(ModelNamed(row.model),
                               Words({{FWOPT_FEC_AVAILABLE, 0x8000}, {31, kAllBits}, {32, kAllBits}, {33, kAllBits},
                                      {34, kAllBits}}),
                               25.0, row.eye);
        EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(row.mode), FEC_Idle, false), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
            // A range refusal comes before the pending copy records the mode, unlike a failed
            // mode-register read, which leaves the pending mode set.
            EXPECT_EQ(s.pending->fecMode, FEC_DISABLED);
            EXPECT_TRUE(Requests().empty());
        }
    }
}

TEST_F(FecModes, NegativeModesTestTheirResidueBit) {
    // -2 passes the E models' range and is tested as bit 62.
    for (uint64_t word : {1ull << 62, ~(1ull << 62)}) {
        // The word holding only bit 62 accepts -2 and its complement refuses it, so the bit
        // decides, not the sign.
        Subject s = WithActive(ModelNamed("AlderE"), Words({{FWOPT_FEC_AVAILABLE, 1}, {32, word}, {34, word}}), 10.0,
                               PAM4);
        EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(-2), FEC_Idle, false), word == 1ull << 62);
    }
}

TEST_F(FecModes, WithoutFecAvailabilityEveryModeIsRefused) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        // The availability word stays zero. Even FEC_DISABLED is then refused, and nothing is
        // sent.
        Subject s = Make(model, Words({{31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}}));
        EXPECT_FALSE(s->SetFECMode(FEC_DISABLED, FEC_Idle, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
    }
}

TEST_F(FecModes, UnreadableCapabilitiesRefuse) {
    ztsim::Profile profile = BoardProfile(8120, 4);
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    Sim().SetProfile(profile);
    AlderB device(Connection());
    // The simulator leaves this read unanswered. The setter then refuses with not supported rather
    // than failed, and the fault fires exactly once.
    const int fault = NoReplyAt(0x1200);
    EXPECT_FALSE(device.SetFECMode(FEC_DISABLED, FEC_Idle, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(device.GetErrorStatus(), kStatusNotSupported);
}

// An eye mode whose regime words lie beyond the 65 capability words offers no FEC mode, while
// switching FEC off still works.
TEST_F(FecModes, EyeModeBeyondTheCapabilityWords) {
    for (const char* name : {"AlderB", "MapleD", "AlderE"}) {
        SCOPED_TRACE(name);
        const ModelCase& model = ModelNamed(name);
        auto words = Words({{FWOPT_FEC_AVAILABLE, 1}, {FWOPT_EYE_MODES, 0x01}});
        // Every word except the two set above holds every bit, so only the eye mode's position can
        // make a mode unavailable.
        for (int w = 0; w < 65; ++w) {
            if (w != FWOPT_FEC_AVAILABLE && w != FWOPT_EYE_MODES) words[w] = kAllBits;
        }
        Subject s = Make(model, words);
        ASSERT_TRUE(s->SetEyeMode(IBERT_EYEMODE_POPLAR(67), false)); // 3 - 67 tests bit 0
        ASSERT_EQ(s.active->eyeMode, 67);
        // The rate is set after the eye mode so the FEC call sees a finite rate.
        s.active->lineRate = 10.0;
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(AcceptedMode(model.id)), FEC_Idle, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        EXPECT_TRUE(s->SetFECMode(FEC_DISABLED, FEC_Idle, false));
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

// For every model: the FEC byte is written as 0xFF with an empty mask. The mode word read as
// 0x0020 is written as 0x0900, so bit 5 is cleared and 0x0900 is carried in. All three active FEC
// fields are reset.
TEST_F(FecModes, DisablingWritesFFAndAnEmptyMaskAndClearsBitFive) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}}), 25.0, NRZ);
        s.active->fecEnabled = true;
        s.active->fecMode = IBERT_FECMODE(3);
        s.active->fecLinkMask = 0x000F;
        SetModeRegister(0x0020);
        ASSERT_TRUE(s->SetFECMode(FEC_DISABLED, FEC_Local_Fault, false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 3u); // mode-register read, FEC registers, mode-register write
        const auto* mode = requests[1].Find(Reg::kFecMode);
        const auto* mask = requests[1].Find(Reg::kFecLinkMask);
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mode->Value(), 0xFF);
        EXPECT_EQ(mask->Value(), 0);
        EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{0x0900});
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
    }
}

// The link mask depends on model and mode. For example, AlderE gives 0x000F, 0x0003 and 0x0001 for
// modes 0, 1 and 3, and MapleE gives 0x00FF, 0x0033 and 0x0011. MapleD mode 30 gives an empty
// mask. The mode word read as 0x0001 is written as 0x0921.
TEST_F(FecModes, FecRegistersGoOutInOneRequestWithTheLinkMask) {
    const struct {
        const char* model;
        int32_t mode;
        uint16_t mask;
    } rows[] = {
        {"AlderE", 0, 0x000F},  {"AlderE", 1, 0x0003},  {"AlderE", 3, 0x0001},  {"AlderEN", 1, 0x0003},
        {"MapleE", 0, 0x00FF},  {"MapleE", 1, 0x0033},  {"MapleE", 3, 0x0011},  {"AlderB", 40, 0x000F},
        {"BirchB", 40, 0x00FF}, {"AlderD", 23, 0x000F}, {"MapleD", 20, 0x00FF}, {"MapleD", 30, 0x0000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " mode " + std::to_string(row.mode));
        const ModelCase& model = ModelNamed(row.model);
        // AlderB and BirchB send the pattern register between the mode and the mask, giving three
        // blocks instead of two.
        const bool patterned = model.id == ModelId::AlderB || model.id == ModelId::BirchB;
        Subject s = WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}, {32, kAllBits}, {34, kAllBits}}), 25.0, PAM4);
        SetModeRegister(0x0001);
        ASSERT_TRUE(s->SetFECMode(IBERT_FECMODE(row.mode), FEC_Remote_Fault, false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 3u);
        ASSERT_EQ(requests[1].blocks.size(), patterned ? 3u : 2u);
        EXPECT_EQ(requests[1].blocks[0].registerNumber, Reg::kFecMode);
        EXPECT_EQ(requests[1].blocks[0].Value(), row.mode);
        if (patterned) {
            EXPECT_EQ(requests[1].blocks[1].registerNumber, Reg::kFecPattern);
            EXPECT_EQ(requests[1].blocks[1].Value(), FEC_Remote_Fault);
        }
        EXPECT_EQ(requests[1].blocks.back().registerNumber, Reg::kFecLinkMask);
        EXPECT_EQ(requests[1].blocks.back().Value(), row.mask);
        EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{0x0921});
        EXPECT_TRUE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, row.mode);
        EXPECT_EQ(s.active->fecLinkMask, row.mask);
        // Only the B models record the pattern.
        EXPECT_EQ(s.active->fecPattern, patterned ? FEC_Remote_Fault : FEC_Disabled);
        EXPECT_EQ(s.pending->fecPattern, patterned ? FEC_Remote_Fault : FEC_Disabled);
    }
}

// The mode bit must never claim a FEC setting the instrument did not receive.
TEST_F(FecModes, AFailedFecRequestStopsBeforeTheModeRegister) {
    // The pending copy already holds the requested mode. Yet no mode word, strobe or
    // re-application follows, and the active copy keeps FEC disabled.
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}, {32, kAllBits}, {34, kAllBits}}), 25.0, PAM4);
        const int fault = NoReplyAt(Reg::kFecMode);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(AcceptedMode(model.id)), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
        EXPECT_TRUE(ModeWrites().empty());
        EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 0);
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.pending->fecMode, AcceptedMode(model.id));
    }
}

// The mode register is read before any FEC register is written. Its failure leaves the pending
// mode and pattern recorded and sends no FEC byte.
TEST_F(FecModes, AFailedModeRegisterReadSendsNothing) {
    Subject s = WithActive(ModelNamed("AlderB"), Words({{FWOPT_FEC_AVAILABLE, 1}, {34, kAllBits}}), 25.0, PAM4);
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(40), FEC_Idle, false));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(Sim().CountWrites(Reg::kFecMode), 0);
    EXPECT_EQ(s.pending->fecMode, 40);
    EXPECT_EQ(s.pending->fecPattern, FEC_Idle);
}

// With apply set, exactly one apply strobe goes out. Every model but MapleE then hands a
// re-application to s.reApplies with mask 0xFFFF while the active copy still has FEC disabled. The
// active fields change only when the re-application succeeds, and the result equals its outcome.
// MapleE records no re-application; FailReApply makes its own re-application fail.
TEST_F(FecModes, ApplyCommitsOnlyAfterASuccessfulReApplication) {
    for (const ModelCase& model : ModelCases()) {
        for (bool reApplies : {true, false}) {
            SCOPED_TRACE(std::string(model.name) + (reApplies ? " re-applied" : " re-apply fails"));
            Subject s =
                WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}, {32, kAllBits}, {34, kAllBits}}), 25.0, PAM4);
            const bool direct = model.id == ModelId::MapleE;
            *s.reApplyAnswer = reApplies;
            if (!reApplies) FailReApply();
            const int32_t mode = AcceptedMode(model.id);
            const bool result = s->SetFECMode(IBERT_FECMODE(mode), FEC_Idle, true);
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);
            if (direct) {
                EXPECT_TRUE(s.reApplies->empty());
            } else {
                ASSERT_EQ(s.reApplies->size(), 1u);
                EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
                EXPECT_EQ(s.reApplies->front().active.fecMode, FEC_DISABLED);
            }
            EXPECT_EQ(result, reApplies);
            EXPECT_EQ(s.active->fecMode, reApplies ? mode : FEC_DISABLED);
            EXPECT_EQ(s.active->fecEnabled, reApplies);
        }
    }
}

} // namespace family_one

// Family two.
namespace family_two {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// A status no FEC setter of these models writes itself.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
// An accepted mode for every family-two model, inside -1..11.
constexpr int32_t kMode = 3;

// Short names for the register numbers that the Blocks tables compare.
constexpr int kFec = Reg::kFecMode, kMask = Reg::kFecLinkMask, kModeReg = Reg::kModeRegister,
              kApply = Reg::kApplyStrobe, kNoise = Reg::kNoiseApplyStrobe;

// Availability plus all bits in words 31–34, so every mode passes both regimes for PAM4 and NRZ.
const auto kEveryFecMode =
    Words({{FWOPT_FEC_AVAILABLE, 1}, {31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}});

// A long wait on an instrument that never reports ready: the pause before, then 125 seconds.
Pauses NeverReady(std::chrono::microseconds before) { return Join({before}, Pauses(125, 1s)); }

class FamilyTwoFec : public ModeSetterTest {
protected:
    // The status is preset to kEarlier so a test can tell whether the setter wrote a status.
    // readyAfterReads reaches the simulator through Make, and -1 means never ready.
    Subject WithActive(const ModelCase& model, const std::array<uint64_t, 65>& words, double rate,
                       IBERT_EYEMODE_POPLAR eye, int readyAfterReads = 0) {
        Subject s = Make(model, words, readyAfterReads);
        s.active->lineRate = s.pending->lineRate = rate;
        s.active->eyeMode = s.pending->eyeMode = eye;
        *s.errorStatus = kEarlier;
        return s;
    }

    // The addresses of each write request after BirchE's Si5346 program (all of them elsewhere).
    Blocks WritesAfterProgram() { return WriteBlocks(RequestsAfterProgram()); }

    // The ready-byte reads before the first request that writes.
    int ReadinessReadsBeforeFirstWrite() {
        // Stops at the first write request. Only the ready-byte reads that came before any write
        // are counted.
        int reads = 0;
        for (const auto& request : Requests()) {
            if (request.write) break;
            if (request.Has(Reg::kReady)) ++reads;
        }
        return reads;
    }
};

// ---- Capabilities --------------------------------------------------------------------------------

// Refused after the option read and before any traffic: the status is the read's 1.
TEST_F(FamilyTwoFec, ModesOutsideMinusOneToElevenAndMissingAvailabilityAreRefused) {
    // The rows accept -1..11 only. Availability 0x8000 counts while 0x10000 does not, so only the
    // low 16 bits of the availability word are read. Accepted or refused, the status ends at the
    // read's failed value (1), replacing kEarlier.
    const struct {
        int32_t mode;
        uint64_t available;
        bool accepted;
    } rows[] = {
        {0, 1, true},       {11, 0x8000, true}, {12, 1, false},     {40, 1, false},
        {-2, 1, false},     {INT_MIN, 1, false}, {kMode, 0x10000, false}, {-1, 0x10000, false},
    };
    for (const ModelCase& model : FamilyTwoCases()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << model.name << " mode " << row.mode << " availability "
                                              << row.available);
            auto words = kEveryFecMode;
            words[FWOPT_FEC_AVAILABLE] = row.available;
            Subject s = WithActive(model, words, 25.0, PAM4);
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(row.mode), FEC_Idle, true), row.accepted);
            EXPECT_EQ(*s.errorStatus, kStatusFailed);
            if (!row.accepted) {
                EXPECT_EQ(s.pending->fecMode, FEC_DISABLED);
                EXPECT_TRUE(Requests().empty());
                EXPECT_TRUE(pacing_.Pauses().empty());
            }
        }
    }
}

TEST_F(FamilyTwoFec, EyeModeRuleByModel) {
    // The outcome columns follow the order of FamilyTwoCases(), which the comment on the array
    // lists.
    enum Outcome { kRefused, kWritten, kNotSupported };
    const struct {
        IBERT_EYEMODE_POPLAR eye;
        Outcome outcome[6]; // BirchE, Cedar, HazelEL, MapleELN, SpruceFX, AlderXF
    } rows[] = {
        {PAM4, {kWritten, kWritten, kWritten, kWritten, kWritten, kWritten}},
        // AlderXF cannot carry a FEC mode outside PAM4 and says so.
        {NRZ, {kRefused, kRefused, kWritten, kWritten, kWritten, kNotSupported}},
        {IBERT_EYEMODE_POPLAR(2), {kRefused, kRefused, kWritten, kWritten, kWritten, kNotSupported}},
        // Its regime words would lie outside the 65: refused by every model.
        {IBERT_EYEMODE_POPLAR(40), {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused}},
        {IBERT_EYEMODE_POPLAR(-1), {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused}},
    };
    const auto& cases = FamilyTwoCases();
    for (size_t m = 0; m < cases.size(); ++m) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::Message() << cases[m].name << " eye " << row.eye);
            auto words = kEveryFecMode;
            words[30] = kAllBits; // the low word of eye mode 2
            Subject s = WithActive(cases[m], words, 25.0, row.eye);
            const Outcome outcome = row.outcome[m];
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true), outcome == kWritten);
            if (outcome == kNotSupported) {
                EXPECT_EQ(*s.errorStatus, kStatusNotSupported);
            }
            // Any rejection leaves both copies with FEC disabled and no requests sent.
            EXPECT_EQ(s.pending->fecMode, outcome == kWritten ? kMode : FEC_DISABLED);
            EXPECT_EQ(s.active->fecMode, outcome == kWritten ? kMode : FEC_DISABLED);
            EXPECT_EQ(Requests().empty(), outcome != kWritten);
        }
        // Switching FEC off asks nothing of the eye mode.
        Subject off = WithActive(cases[m], kEveryFecMode, 25.0, IBERT_EYEMODE_POPLAR(40));
        off.active->fecEnabled = true;
        EXPECT_TRUE(off->SetFECMode(FEC_DISABLED, FEC_Idle, true)) << cases[m].name;
        EXPECT_FALSE(off.active->fecEnabled) << cases[m].name;
    }
}

// ---- Strobes, waits and re-application -------------------------------------------------------------

TEST_F(FamilyTwoFec, StrobesWaitsAndReApplicationByModel) {
    // Each entry lists the register numbers of one write request, in the order sent.
    const Blocks kOneStrobe{{kFec, kMask}, {kModeReg, kApply}};
    const Blocks kNoStrobe{{kFec, kMask}, {kModeReg}};
    // BirchE sends the mode word's request again with the noise strobe, then once more with a second
    // apply strobe after its wait.
    const Blocks kBirchE{
        {kFec, kMask}, {kModeReg, kApply}, {kModeReg, kApply, kNoise}, {kModeReg, kApply, kNoise, kApply}};
    // Only BirchE waits 3 s and sends four requests. MapleELN without apply sends no strobe and is
    // not re-applied. AlderXF without apply is re-applied even without a strobe. SpruceFX neither
    // pauses nor reads readiness.
    const struct {
        const char* model;
        bool apply;
        Blocks writes;
        bool reApplied;
        Pauses pauses;
        int readinessReads;
    } rows[] = {
        {"BirchE", false, kBirchE, true, {3s}, 1},   {"BirchE", true, kBirchE, true, {3s}, 1},
        {"Cedar", false, kOneStrobe, true, {2s}, 1}, {"HazelEL", false, kOneStrobe, true, {2s}, 1},
        {"MapleELN", false, kNoStrobe, false, {2s}, 0}, {"MapleELN", true, kOneStrobe, true, {2s}, 0},
        {"SpruceFX", false, kOneStrobe, true, {}, 0},  {"SpruceFX", true, kOneStrobe, true, {}, 0},
        {"AlderXF", false, kNoStrobe, true, {2s}, 1},  {"AlderXF", true, kOneStrobe, true, {2s}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + (row.apply ? " with apply" : " without"));
        const ModelCase& model = ModelNamed(row.model);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        SetModeRegister(0x0901);
        ASSERT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Remote_Fault, row.apply));
        EXPECT_EQ(WritesAfterProgram(), row.writes);
        for (uint16_t word : ModeWrites()) {
            EXPECT_EQ(word, 0x0921); // bit 5 set, the rest as read
        }
        // The simulator holds the FEC mode in the high byte of this word.
        EXPECT_EQ(Sim().Word(kFec) >> 8, kMode);
        EXPECT_EQ(s.reApplies->size(), row.reApplied ? 1u : 0u);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_EQ(Sim().ReadinessReads(), row.readinessReads);
        // The expected mask is whatever the model's own link-settings query reports for the mode
        // in PAM4.
        const uint16_t mask = s->GetFECModeLinksSettings(IBERT_FECMODE(kMode), PAM4).laneMask;
        EXPECT_TRUE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, kMode);
        EXPECT_EQ(s.active->fecLinkMask, mask);
        // The pattern is neither sent nor recorded.
        EXPECT_EQ(Sim().CountWrites(Reg::kFecPattern), 0);
        EXPECT_EQ(s.active->fecPattern, FEC_Disabled);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
    }
}

TEST_F(FamilyTwoFec, SwitchingOffAnInstrumentThatNeverReportsReadyWaitsBeforeAndAfter) {
    const struct {
        const char* model;
        Pauses before, after;
    } rows[] = {
        {"BirchE", NeverReady(2s), NeverReady(3s)},   {"Cedar", NeverReady(2s), NeverReady(2s)},
        {"HazelEL", NeverReady(2s), NeverReady(2s)},  {"MapleELN", {2s}, {2s}},
        {"AlderXF", NeverReady(2s), NeverReady(2s)},  {"SpruceFX", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        // The readiness value -1 makes every wait run its full length.
        Subject s = WithActive(ModelNamed(row.model), kEveryFecMode, 25.0, NRZ, -1);
        s.active->fecEnabled = true;
        s.active->fecMode = IBERT_FECMODE(kMode);
        s.active->fecLinkMask = 0x00FF;
        SetModeRegister(0x0021);
        // The waits decide nothing.
        ASSERT_TRUE(s->SetFECMode(FEC_DISABLED, FEC_Idle, true));
        // A never-ready wait is the initial pause plus 125 one-second pauses. MapleELN pauses 2 s
        // each side without polling, and SpruceFX does not wait at all.
        EXPECT_EQ(pacing_.Pauses(), Join(row.before, row.after));
        // The first wait runs before anything is written.
        EXPECT_EQ(ReadinessReadsBeforeFirstWrite(), row.before.size() > 1 ? 125 : 0);
        EXPECT_EQ(Sim().Word(kFec) >> 8, 0xFF);
        EXPECT_EQ(Sim().Word(kMask), 0);
        // Read as 0x0021 and left at 0x0001: switching off only clears bit 5.
        EXPECT_EQ(ModeRegister(), 0x0001);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
    }
}

TEST_F(FamilyTwoFec, BirchEProgramsItsSi5346ForThePendingRateFirst) {
    const ModelCase& model = ModelNamed("BirchE");
    Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
    ztsim::SimSi5346 chip(Sim());
    ASSERT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, false));
    ASSERT_EQ(chip.Programs().size(), 1u);
    EXPECT_TRUE(chip.Violations().empty());
    // The program goes out before the mode register is read.
    const auto requests = Requests();
    // Both indices start at size() as "not found" and take the first match. If the program is
    // missing, programmed stays at size() and the comparison fails.
    size_t programmed = requests.size(), read = requests.size();
    for (size_t i = 0; i < requests.size(); ++i) {
        if (programmed == requests.size() && requests[i].Has(ztsim::SimSi5346::kValueBlock)) programmed = i;
        if (read == requests.size() && !requests[i].write && requests[i].Has(kModeReg)) read = i;
    }
    EXPECT_LT(programmed, read);
    // The noise strobe's request is sent once more with the deciding strobe.
    EXPECT_EQ(Sim().CountWrites(kNoise), 2);

    // A program the instrument refuses ends it with status 9 (the FEC synthesizer failures are
    // tabled with the others); the other models program no Si5346.
    Subject refused = WithActive(model, kEveryFecMode, 25.0, PAM4);
    // The Si5346 value block's write goes unanswered. The setter then fails with the clock-failure
    // status.
    const int fault = NoReplyAt(ztsim::SimSi5346::kValueBlock, ztsim::BlockDirection::Write);
    EXPECT_FALSE(refused->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(*refused.errorStatus, kStatusClockFailed);
    for (const ModelCase& other : FamilyTwoCases()) {
        if (other.id == ModelId::BirchE) continue;
        Subject o = WithActive(other, kEveryFecMode, 25.0, PAM4);
        // The other models send no Si5346 program and no noise strobe.
        ztsim::SimSi5346 none(Sim());
        ASSERT_TRUE(o->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true)) << other.name;
        EXPECT_TRUE(none.Programs().empty()) << other.name;
        EXPECT_EQ(Sim().CountWrites(kNoise), 0) << other.name;
    }
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(FamilyTwoFec, AModeRegisterThatCannotBeReadEndsItBeforeAnyWait) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        // The failed read stops the setter before any wait, readiness read or FEC write. The
        // pending copy has already recorded the mode.
        const int fault = NoReplyAt(kModeReg, ztsim::BlockDirection::Read);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(Sim().CountWrites(kFec), 0);
        EXPECT_TRUE(ModeWrites().empty());
        EXPECT_TRUE(pacing_.Pauses().empty());
        EXPECT_EQ(Sim().ReadinessReads(), 0);
        EXPECT_EQ(s.pending->fecMode, kMode);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

// The FEC byte and link mask the instrument did not take: the steps after it run, the answer is
// false and the active FEC fields stay.
TEST_F(FamilyTwoFec, AFecRequestTheInstrumentDidNotTakeIsNoSuccess) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        SetModeRegister(0x0001);
        // The mode word still goes out, read as 0x0001 and written as 0x0021, and one
        // re-application still runs. The result is false all the same.
        const int fault = NoReplyAt(kFec, ztsim::BlockDirection::Write);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_FALSE(ModeWrites().empty());
        EXPECT_EQ(ModeRegister(), 0x0021);
        EXPECT_EQ(s.reApplies->size(), 1u);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
        EXPECT_EQ(s.pending->fecMode, kMode);
    }
}

TEST_F(FamilyTwoFec, AFailedDecidingSendStillWaitsButIsNotReApplied) {
    const struct {
        const char* model;
        // BirchE's third write request carrying the mode register is the deciding one; the other
        // models have only one.
        int occurrence; // of the write requests carrying the mode register
        Pauses pauses;
    } rows[] = {
        {"BirchE", 3, {3s}}, {"Cedar", 1, {2s}},    {"HazelEL", 1, {2s}},
        {"MapleELN", 1, {2s}}, {"SpruceFX", 1, {}}, {"AlderXF", 1, {2s}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        Subject s = WithActive(ModelNamed(row.model), kEveryFecMode, 25.0, PAM4);
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = kModeReg;
        rule.onBlockDirection = ztsim::BlockDirection::Write;
        // Only that occurrence fails. Its pauses still run, but no re-application follows and the
        // active mode stays disabled.
        rule.onOccurrence = row.occurrence;
        const int fault = Sim().AddFault(rule);
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_EQ(pacing_.Pauses(), row.pauses);
        EXPECT_TRUE(s.reApplies->empty());
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
    // BirchE's earlier sends do not decide.
    Subject s = WithActive(ModelNamed("BirchE"), kEveryFecMode, 25.0, PAM4);
    // This unanswered write is BirchE's first send, which does not decide; the call still
    // succeeds.
    const int fault = NoReplyAt(kModeReg, ztsim::BlockDirection::Write);
    EXPECT_TRUE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
}

TEST_F(FamilyTwoFec, AFailedReApplicationKeepsTheActiveFields) {
    for (const ModelCase& model : FamilyTwoCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, kEveryFecMode, 25.0, PAM4);
        *s.reApplyAnswer = false;
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(kMode), FEC_Idle, true));
        ASSERT_EQ(s.reApplies->size(), 1u);
        EXPECT_EQ(s.reApplies->front().active.fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.pending->fecMode, kMode);
    }
}

} // namespace family_two

// Family three: the waits when switching off and a request the instrument did not take.
namespace family_three {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

using namespace zttest::family_three_mode_setters;

// The modes fixture under this topic's own name.
class FamilyThreeFec : public FamilyThreeModes {};

TEST_F(FamilyThreeFec, SwitchingFecOffOnAnInstrumentThatNeverReportsReadyWaitsTwice) {
    // One wait is 2 s then 125 one-second pauses. Switching off waits twice: 252 pauses and 250
    // readiness reads.
    Pauses longWait{2s};
    longWait.insert(longWait.end(), 125, 1s);
    Pauses both = longWait;
    both.insert(both.end(), longWait.begin(), longWait.end());
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model, kEverything, -1);
        s.active->fecEnabled = s.pending->fecEnabled = true;
        SetModeRegister(kOtherBits | Reg::kModeFec);
        EXPECT_TRUE(s->SetFECMode(FEC_DISABLED, static_cast<IBERT_FECPATTERN>(0), true));
        EXPECT_EQ(pacing_.Pauses(), both);
        EXPECT_EQ(Sim().ReadinessReads(), 250);
        EXPECT_EQ(Sim().ReadMemory(Reg::kFecMode, 1), (std::vector<uint8_t>{0xFF}));
        // The written mode word drops kModeFec and keeps the other bits read.
        EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{kOtherBits}));
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

TEST_F(FamilyThreeFec, AFecRequestTheInstrumentDidNotTakeIsNoSuccess) {
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model);
        // The FEC write is not taken, yet the mode word and one re-application still follow. The
        // pending copy records FEC enabled while the active copy does not.
        const int fault = NoReplyAt(Reg::kFecMode, ztsim::BlockDirection::Write);
        EXPECT_FALSE(s->SetFECMode(static_cast<IBERT_FECMODE>(3), static_cast<IBERT_FECPATTERN>(0), true));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        // The mode word and its tail still go out; the FEC fields stay as they were.
        EXPECT_EQ(ModeWrites().size(), 1u);
        EXPECT_EQ(s.reApplies->size(), 1u);
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecLinkMask, 0);
        EXPECT_TRUE(s.pending->fecEnabled);
    }
}

} // namespace family_three

// Family three's FEC mode by model and apply flag on the exchange log (mode-register bit, strobe,
// re-application, active copy, status) and its refusals before any traffic.
namespace family_three_modes {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

using namespace zttest::family_three_mode_setters;

// Strobe and re-application whatever the apply flag says (W), or only with it (A).
enum Policy { W, A };

// Extends FieldChange with the expectations specific to a mode change. policy holds one entry per
// model, in the order of FamilyThreeCases().
struct ModeChange : FieldChange {
    uint16_t bit;           // the mode-register bit the change sets
    unsigned short mask;    // the re-application's mask
    Policy policy[2];       // MapleEN, AlderXEN
    Pauses pauses;          // the wait on an instrument ready at once
};

const std::vector<ModeChange>& ModeChanges() {
    // Built once on first call and shared by every test that iterates it.
    static const std::vector<ModeChange> changes = {
        {{"FEC mode",
          [](Subject& s, bool apply) {
              // FEC is turned off in both copies first, so holdsNew can only pass if the setter
              // turns it on.
              s.active->fecEnabled = s.pending->fecEnabled = false;
              return s->SetFECMode(static_cast<IBERT_FECMODE>(3), static_cast<IBERT_FECPATTERN>(0), apply);
          },
          [](const zb::ConfigurationSettings& c) { return c.fecEnabled && c.fecMode == 3 && c.fecLinkMask != 0; }},
         Reg::kModeFec, 0xFFFF, {W, A}, {2s}},
    };
    return changes;
}

// ---- One table: operation x model x apply -----------------------------------------------------

TEST_F(FamilyThreeModes, FecModeByModelAndApplyFlag) {
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const ModeChange& change : ModeChanges()) {
            for (bool apply : {false, true}) {
                SCOPED_TRACE(std::string(models[m].name) + " " + change.name + (apply ? " with apply" : " without"));
                Subject s = Start(models[m]);
                ASSERT_TRUE(change.run(s, apply));
                // Decides whether the strobe and the re-application are expected for this model
                // and apply flag.
                const bool due = change.policy[m] == W || apply;
                // One configuration write request: the mode register alone, or together with the
                // apply strobe.
                EXPECT_EQ(ConfigurationWrites(),
                          (Blocks{due ? std::vector<int>{Reg::kModeRegister, Reg::kApplyStrobe}
                                      : std::vector<int>{Reg::kModeRegister}}));
                EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{static_cast<uint16_t>(kOtherBits | change.bit)}));
                ASSERT_EQ(s.reApplies->size(), due ? 1u : 0u);
                if (due) {
                    EXPECT_EQ(s.reApplies->front().mask, change.mask);
                }
                // The readiness poll after the change (ready at once), after the FEC mode's pause.
                EXPECT_EQ(Sim().ReadinessReads(), 1);
                EXPECT_EQ(pacing_.Pauses(), change.pauses);
                EXPECT_TRUE(change.holdsNew(*s.active));
                // The readiness query leaves 1, also after the eye mode, which writes no status itself.
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

TEST_F(FamilyThreeModes, FecModeIsNotActiveBeforeAFailedReApplication) {
    for (const ModelCase& model : FamilyThreeCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Start(model);
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(s, change));
        }
    }
}

// ---- Refusals before any traffic ----------------------------------------------------------------

TEST_F(FamilyThreeModes, FecRefusalsSendNothingAndReportEachModelsStatus) {
    // Produces one refusal action per mode. Each lambda captures its mode by value and always
    // passes apply true.
    const auto fec = [](int32_t mode) {
        return [mode](Subject& s) {
            return s->SetFECMode(static_cast<IBERT_FECMODE>(mode), static_cast<IBERT_FECPATTERN>(0), true);
        };
    };
    // Status pairs are in model order. MapleEN keeps the failed status (1) on these refusals while
    // AlderXEN reports not supported. In NRZ both report not supported. The word ~8ull has every
    // bit except bit 3, so mode 3 is absent from it.
    const Refusal rows[] = {
        {"FEC mode -2", kEverything, PAM4, fec(-2), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode INT_MIN", kEverything, PAM4, fec(INT_MIN), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode 12", kEverything, PAM4, fec(12), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC without availability", Words({{FWOPT_FEC_MODES_PAM4_LOW, kAllBits}}), PAM4, fec(3), {false, false},
         {kStatusFailed, kStatusNotSupported}},
        {"FEC mode not in the regime word", Words({{FWOPT_FEC_AVAILABLE, 1}, {FWOPT_FEC_MODES_PAM4_LOW, ~8ull}}),
         PAM4, fec(3), {false, false}, {kStatusFailed, kStatusNotSupported}},
        // Neither can carry out a FEC mode in NRZ: both refuse it as not supported.
        {"FEC mode in NRZ", kEverything, NRZ, fec(3), {false, false}, {kStatusNotSupported, kStatusNotSupported}},
    };
    ExpectRefusals(rows);
}

} // namespace family_three_modes

} // namespace
