// FEC mode selection: the regime words of every model; family one's capability tests, FEC
// registers and mode bit (the newer models' sequence has tests of its own).

#include "models/operations/FecModeSelection.h"
#include "tests/models/ModeSetterFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;

// Quiet NaN stands for an unknown rate; the rows below show that a NaN line rate yields the High
// regime, while a NaN link rate alone with a line rate of 10 yields LowOrHigh.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Pure rules ------------------------------------------------------------------------------

TEST(FecRules, RegimeByLineRateAndLinkRate) {
    // Each row gives a line rate, a link rate and a limit with the regime expected. A value equal
    // to the limit counts as at or above it: 22.9 and 22.9 against 23 give Low, but 23 and 23 give
    // High. One value on each side of the limit gives LowOrHigh, whichever of the two is higher:
    // 12.5 with 50 against 50, or 51 with 10.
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

TEST(FecRules, LinkRatePerModel) {
    // The rows show three per-model rules. The B models return the line rate unchanged, e.g.
    // 25.78125. The D models multiply it by the channel count: 10.3125 times 8 gives 82.5. The E
    // models multiply it by channels per link: MapleE's 8 over 2 at 12.4 gives 49.6. With zero
    // links the result is as if there were one: 8 times 1.0 gives 8.0.
    const struct {
        ModelId model;
        int channels, links;
        double rate, link;
    } rows[] = {
        {ModelId::AlderB, 4, 4, 22.9, 22.9},   {ModelId::BirchB, 8, 8, 25.78125, 25.78125},
        {ModelId::BirchB, 2, 2, 10.0, 10.0},   {ModelId::AlderD, 4, 4, 12.5, 50.0},
        {ModelId::MapleD, 8, 8, 10.3125, 82.5}, {ModelId::AlderE, 4, 1, 12.5, 50.0},
        {ModelId::AlderEN, 4, 1, 26.5625, 106.25}, {ModelId::MapleE, 8, 2, 12.4, 49.6},
        {ModelId::MapleE, 8, 0, 1.0, 8.0}, // never divides by a missing link count
    };
    for (const auto& row : rows) {
        const FecModeRow* fec = FecModeOf(row.model);
        // ASSERT ends the whole test on the first model without a FEC row, rather than
        // dereferencing null below.
        ASSERT_NE(fec, nullptr);
        // DOUBLE_EQ allows for rounding in the multiplication, so products such as 82.5 compare
        // equal.
        EXPECT_DOUBLE_EQ(FecLinkRateOf(*fec, row.channels, row.links, row.rate), row.link) << Traits(row.model).name;
    }
}

// ---- Through the instrument -------------------------------------------------------------------

class FecModes : public ModeSetterTest {
protected:
    // A mode the model's range accepts.
    static int32_t AcceptedMode(ModelId model) { return std::max(FecModeOf(model)->lowest, 0); }

    // Builds the subject, then sets the same line rate as both pending and active and sets the
    // active eye mode. The regime tests therefore see a rate the instrument already runs at, not
    // one still waiting to be applied.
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

// Which regime word a row expects SetFECMode to read. kBoth means a bit in either word is enough,
// as for a rate and link rate on opposite sides of the limit.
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
        const uint64_t bit = 1ull << mode;
        // The regime word indices follow the eye mode's value. The low word is 32 minus it and the
        // high word is two above that, so each eye mode reads a different pair among words 31 to
        // 34.
        const int low = 32 - row.eye, high = 34 - row.eye;
        // Every other regime word has every bit: only the two chosen words decide.
        for (Consulted holder : {kLow, kHigh}) {
            SCOPED_TRACE(std::string(row.model) + " at " + std::to_string(row.rate) + " eye " +
                         std::to_string(row.eye) + (holder == kLow ? ", bit in low" : ", bit in high"));
            auto words = Words({{FWOPT_FEC_AVAILABLE, 1}, {31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}});
            // Exactly one of the two chosen words carries the mode's bit, and the other has every
            // bit except it. A pass or a refusal therefore shows which word was read.
            words[low] = holder == kLow ? bit : ~bit;
            words[high] = holder == kHigh ? bit : ~bit;
            Subject s = WithActive(model, words, row.rate, row.eye);
            // The call is expected to succeed when either word would do, or when the bit sits in
            // the word the regime selects.
            const bool expected = row.consulted == kBoth || row.consulted == holder;
            EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(mode), FEC_Idle, false), expected);
            // The newer models' refusal keeps the 1 their option read left.
            const bool reports = Traits(model.id).rules.status == StatusPolicy::Reports;
            // On success, and on any refusal by a model whose status policy is not Reports, the
            // status reads kStatusFailed. Only a refusal by a Reports model sets
            // kStatusNotSupported.
            EXPECT_EQ(s->GetErrorStatus(), expected || !reports ? kStatusFailed : kStatusNotSupported);
        }
    }
}

TEST_F(FecModes, RangeAndEyeModeRefusals) {
    // Bounds per model taken from the rows: AlderB accepts 40 but not 39 or 0, and AlderE accepts
    // 11 but not 12. Some negative modes pass even where zero is refused, such as AlderE's -2 and
    // MapleE's -64. -1 passes with any eye mode, including the unnamed value 2.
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
        // A refusal leaves the pending FEC mode at FEC_DISABLED and sends no request at all.
        if (!row.accepted) {
            EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
            EXPECT_EQ(s.pending->fecMode, FEC_DISABLED);
            EXPECT_TRUE(Requests().empty());
        }
    }
}

TEST_F(FecModes, NegativeModesTestTheirResidueBit) {
    // -2 passes the E models' range and is tested as bit 62.
    for (uint64_t word : {1ull << 62, ~(1ull << 62)}) {
        // Words 32 and 34 get the same value, so the outcome does not depend on which regime
        // AlderE's rate of 10 selects. -2 modulo 64 is 62, so only a word holding bit 62 lets it
        // through.
        Subject s = WithActive(ModelNamed("AlderE"), Words({{FWOPT_FEC_AVAILABLE, 1}, {32, word}, {34, word}}), 10.0,
                               PAM4);
        EXPECT_EQ(s->SetFECMode(IBERT_FECMODE(-2), FEC_Idle, false), word == 1ull << 62);
    }
}

TEST_F(FecModes, WithoutFecAvailabilityEveryModeIsRefused) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        // The FEC availability word is left at zero while the regime words hold every bit. So even
        // FEC_DISABLED is refused on every model, before any request goes out.
        Subject s = Make(model, Words({{31, kAllBits}, {32, kAllBits}, {33, kAllBits}, {34, kAllBits}}));
        EXPECT_FALSE(s->SetFECMode(FEC_DISABLED, FEC_Idle, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        EXPECT_TRUE(Requests().empty());
    }
}

TEST_F(FecModes, UnreadableCapabilitiesRefuse) {
    // A bare simulated board with only FEC availability set; AlderB is constructed directly on the
    // connection instead of through Make.
    ztsim::Profile profile = BoardProfile(8120, 4);
    profile.capabilityWords[FWOPT_FEC_AVAILABLE] = 1;
    Sim().SetProfile(profile);
    AlderB device(Connection());
    // The read at this address gets no reply. The fault firing exactly once shows the read is not
    // retried, and the failure is reported as not supported rather than failed.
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
        // Eye-mode word bit 0 lets SetEyeMode accept the out-of-range eye value 67, and every
        // other word holds every bit.
        auto words = Words({{FWOPT_FEC_AVAILABLE, 1}, {FWOPT_EYE_MODES, 0x01}});
        for (int w = 0; w < 65; ++w) {
            if (w != FWOPT_FEC_AVAILABLE && w != FWOPT_EYE_MODES) words[w] = kAllBits;
        }
        Subject s = Make(model, words);
        ASSERT_TRUE(s->SetEyeMode(IBERT_EYEMODE_POPLAR(67), false)); // 3 - 67 tests bit 0
        ASSERT_EQ(s.active->eyeMode, 67);
        // The line rate is set only after the eye mode change.
        s.active->lineRate = 10.0;
        // The regime word indices, 32 minus 67 and 34 minus 67, fall outside words 0 to 64. The
        // mode is refused even though every word holds every bit.
        EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(AcceptedMode(model.id)), FEC_Idle, false));
        EXPECT_EQ(s->GetErrorStatus(), kStatusNotSupported);
        EXPECT_TRUE(s->SetFECMode(FEC_DISABLED, FEC_Idle, false));
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
    }
}

TEST_F(FecModes, DisablingWritesFFAndAnEmptyMaskAndClearsBitFive) {
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        Subject s = WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}}), 25.0, NRZ);
        s.active->fecEnabled = true;
        s.active->fecMode = IBERT_FECMODE(3);
        s.active->fecLinkMask = 0x000F;
        // Bit five set beforehand. The expected write 0x0900 shows bit five cleared and 0x0900
        // set.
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
        // Together with the next test, where 0x0001 becomes 0x0921, this shows the write keeps the
        // register's other bits. Each write sets 0x0900 and sets or clears bit five with FEC.
        EXPECT_EQ(ModeWrites(), std::vector<uint16_t>{0x0900});
        EXPECT_FALSE(s.active->fecEnabled);
        EXPECT_EQ(s.active->fecMode, FEC_DISABLED);
        EXPECT_EQ(s.active->fecLinkMask, 0);
    }
}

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
        // Only the B models send a pattern register, placed between the mode and mask blocks.
        // Their request therefore has three blocks instead of two.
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
    for (const ModelCase& model : ModelCases()) {
        SCOPED_TRACE(model.name);
        // Passing true asks for the setting to be applied.
        Subject s = WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}, {32, kAllBits}, {34, kAllBits}}), 25.0, PAM4);
        // The FEC register request gets no reply. Nothing after it is sent: no mode-register
        // write, no apply strobe and no re-application. The active state stays disabled while the
        // pending state keeps the requested mode.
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

TEST_F(FecModes, AFailedModeRegisterReadSendsNothing) {
    // The mode-register read comes before the FEC registers. When it fails nothing is written,
    // though the pending state already holds mode 40 and pattern FEC_Idle.
    Subject s = WithActive(ModelNamed("AlderB"), Words({{FWOPT_FEC_AVAILABLE, 1}, {34, kAllBits}}), 25.0, PAM4);
    NoReplyAt(Reg::kModeRegister);
    EXPECT_FALSE(s->SetFECMode(IBERT_FECMODE(40), FEC_Idle, false));
    EXPECT_EQ(s->GetErrorStatus(), kStatusFailed);
    EXPECT_EQ(Sim().CountWrites(Reg::kFecMode), 0);
    EXPECT_EQ(s.pending->fecMode, 40);
    EXPECT_EQ(s.pending->fecPattern, FEC_Idle);
}

TEST_F(FecModes, ApplyCommitsOnlyAfterASuccessfulReApplication) {
    for (const ModelCase& model : ModelCases()) {
        for (bool reApplies : {true, false}) {
            SCOPED_TRACE(std::string(model.name) + (reApplies ? " re-applied" : " re-apply fails"));
            Subject s =
                WithActive(model, Words({{FWOPT_FEC_AVAILABLE, 1}, {32, kAllBits}, {34, kAllBits}}), 25.0, PAM4);
            // MapleE applies directly, without the re-application callback, yet its result still
            // follows FailReApply.
            const bool direct = model.id == ModelId::MapleE;
            *s.reApplyAnswer = reApplies;
            // Both the answer given to the callback and the simulator's re-application are made to
            // fail.
            if (!reApplies) FailReApply();
            const int32_t mode = AcceptedMode(model.id);
            const bool result = s->SetFECMode(IBERT_FECMODE(mode), FEC_Idle, true);
            // The apply strobe is written exactly once, whether re-application then succeeds or
            // not.
            EXPECT_EQ(Sim().CountWrites(Reg::kApplyStrobe), 1);
            if (direct) {
                EXPECT_TRUE(s.reApplies->empty());
            } else {
                ASSERT_EQ(s.reApplies->size(), 1u);
                EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
                // The re-application covers mask 0xFFFF and still sees the active FEC mode as
                // disabled. The new mode is committed to the active state only after it returns
                // true.
                EXPECT_EQ(s.reApplies->front().active.fecMode, FEC_DISABLED);
            }
            EXPECT_EQ(result, reApplies);
            EXPECT_EQ(s.active->fecMode, reApplies ? mode : FEC_DISABLED);
            EXPECT_EQ(s.active->fecEnabled, reApplies);
        }
    }
}

} // namespace
