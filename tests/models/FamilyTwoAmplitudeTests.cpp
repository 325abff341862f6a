// Transmitter taps and amplitude of the newer models: the tap registers of each model and taps
// mode, the taps writer, the single-value setters, the amplitude setters over the calibration and
// the window search of the transmitter optimisation.

#include "link/ConfigBlock.h"
#include "models/operations/AmplitudeTaps.h"
#include "tests/support/ModelFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::AdvancedAmplitude;

// (register, words) of every block of a request.
using Blocks = std::vector<std::pair<int, int>>;

Blocks BlocksOf(const ztsim::RegisterRequest& request) {
    Blocks blocks;
    // A block's length is in bytes, so halving it gives words; e.g. a 14-byte run at 0x20F becomes
    // {0x20F, 7}.
    for (const auto& block : request.blocks) blocks.push_back({block.registerNumber, block.length / 2});
    return blocks;
}

// A record whose every field and tap carries a value of its own.
AdvancedAmplitude NumberedRecord() {
    // Tap i holds 100 + i, so a register's word shows which tap index reached it.
    AdvancedAmplitude r;
    r.mainTap = 300;
    r.postEmphasis = -60;
    r.preEmphasis = -30;
    r.innerLevel = 1100;
    r.outterLevel = 2100;
    r.scalingLevel = 90;
    for (int i = 0; i < 21; ++i) r.taps[i] = 100 + i;
    return r;
}

class TapsRegisters : public zttest::ModelTest {};

// The registers each model writes for each taps mode, under every framing the writers use.
TEST_F(TapsRegisters, ModelTimesTapsModeTimesFraming) {
    const TapsFraming runs;
    const TapsFraming threeAsRun{false, true, true};
    const TapsFraming words{true, false, true};
    const TapsFraming wordsWithoutCentral{true, false, false};
    const TapsFraming runsWithoutCentral{false, false, false};
    struct Row {
        const char* name;
        ModelId model;
        int tapsMode;
        TapsFraming framing;
        Blocks blocks; // before the levels and the scaling level
    };
    // The expected lists stop before the levels and scaling. An empty list means the model and
    // mode write no tap register at all, e.g. MapleELN mode 4 or AlderEN's eleven taps. Even then
    // the queue still succeeds and sends one request.
    const Row rows[] = {
        {"family one, three taps", ModelId::AlderB, 0, runs, {{0x200, 1}, {0x201, 1}, {0x202, 1}}},
        {"family one, seven taps", ModelId::MapleE, 1, runs, {{0x20F, 7}}},
        {"family one, eleven taps", ModelId::AlderEN, 2, runs, {}},
        {"three taps as one run", ModelId::Cedar, 0, threeAsRun, {{0x200, 3}}},
        {"seven taps word by word", ModelId::HazelEL, 1, words,
         {{0x20F, 1}, {0x210, 1}, {0x211, 1}, {0x212, 1}, {0x213, 1}, {0x214, 1}, {0x215, 1}}},
        {"seven taps without the central ones", ModelId::MapleELN, 1, wordsWithoutCentral,
         {{0x20F, 1}, {0x210, 1}, {0x214, 1}, {0x215, 1}}},
        {"three taps without the central ones", ModelId::MapleELN, 0, wordsWithoutCentral, {}},
        {"MapleELN has no ten-tap mode", ModelId::MapleELN, 4, words, {}},
        {"SpruceFX ten taps", ModelId::SpruceFX, 4, words,
         {{0x20F, 1}, {0x210, 1}, {0x211, 1}, {0x212, 1}, {0x213, 1}, {0x214, 1}, {0x215, 1},
          {0x255, 1}, {0x256, 1}, {0x257, 1}}},
        {"SpruceFX ten taps without the central ones", ModelId::SpruceFX, 4, wordsWithoutCentral,
         {{0x20F, 1}, {0x210, 1}, {0x214, 1}, {0x215, 1}, {0x255, 1}, {0x256, 1}, {0x257, 1}}},
        {"SpruceFX six taps as a run", ModelId::SpruceFX, 5, runs, {{0x20F, 6}}},
        {"SpruceFX has no eleven-tap mode", ModelId::SpruceFX, 2, runs, {}},
        {"AlderXF eleven taps", ModelId::AlderXF, 2, runs, {{0x20F, 7}, {0x255, 4}}},
        {"AlderXF twenty-one taps", ModelId::AlderXF, 3, runs, {{0x20F, 7}, {0x255, 14}}},
        {"runs split around the central taps", ModelId::AlderXF, 2, runsWithoutCentral,
         {{0x20F, 2}, {0x214, 2}, {0x255, 4}}},
        {"AlderXF has no ten-tap mode", ModelId::AlderXF, 4, runs, {}},
    };
    const AdvancedAmplitude record = NumberedRecord();
    for (const Row& row : rows) {
        for (IBERT_EYEMODE_POPLAR eye : {PAM4, NRZ}) {
            const std::string name = std::string(row.name) + (eye == PAM4 ? " PAM4" : " NRZ");
            // The layout is looked up per model and mode and may be null, as BirchE's 21-tap case
            // shows. QueueTapsRegisters must still queue the remaining registers for it.
            const TapsLayout* layout = TapsLayoutOf(row.model, static_cast<IBERT_TAPSMODE>(row.tapsMode));
            Sim().ClearLog();
            ConfigBlock block(Connection());
            ASSERT_TRUE(QueueTapsRegisters(block, 5, record, layout, eye, row.framing)) << name;
            ASSERT_TRUE(block.Send()) << name;
            const auto requests = Requests();
            ASSERT_EQ(requests.size(), 1u) << name;
            Blocks expected = row.blocks;
            // Only PAM4 adds the inner and outer levels at 0x203 and 0x204; both eye modes end
            // with 0x207.
            if (eye == PAM4) {
                expected.push_back({0x203, 1});
                expected.push_back({0x204, 1});
            }
            expected.push_back({0x207, 1});
            EXPECT_EQ(BlocksOf(requests[0]), expected) << name;
            // Every tap register carries its own tap, whatever the framing.
            for (const auto& access : Accesses()) {
                EXPECT_EQ(access.channel, 5) << name;
                for (size_t k = 0; k < access.words.size(); ++k) {
                    const int reg = access.registerNumber + static_cast<int>(k);
                    if (reg >= 0x20F && reg <= 0x215) {
                        EXPECT_EQ(access.words[k], 100 + reg - 0x20F) << name << " register " << reg;
                    } else if (reg >= 0x255) {
                        EXPECT_EQ(access.words[k], 107 + reg - 0x255) << name << " register " << reg;
                    }
                }
            }
        }
    }
}

// The fields a layout uses are the ones it copies, without the central ones when they are left out.
TEST(TapsLayouts, CopyTheFieldsTheyWrite) {
    const AdvancedAmplitude from = NumberedRecord();
    AdvancedAmplitude to;
    // Passing false leaves out the central taps 2 to 4, matching the registers 0x211 to 0x213
    // skipped by wordsWithoutCentral. Tap 10 stays 0 and mainTap is untouched.
    CopyLayoutTaps(to, from, TapsLayoutOf(ModelId::SpruceFX, _10TAPS), false);
    EXPECT_EQ(std::vector<int>(to.taps, to.taps + 11), (std::vector<int>{100, 101, 0, 0, 0, 105, 106, 107, 108, 109, 0}));
    EXPECT_EQ(to.mainTap, 0);
    CopyLayoutTaps(to, from, TapsLayoutOf(ModelId::SpruceFX, _3TAPS), false);
    EXPECT_EQ(to.mainTap, 0);
    // The default argument copies the central values as well, so the three-tap layout brings pre,
    // post and main across.
    CopyLayoutTaps(to, from, TapsLayoutOf(ModelId::SpruceFX, _3TAPS));
    EXPECT_EQ((std::vector<int>{to.preEmphasis, to.postEmphasis, to.mainTap}), (std::vector<int>{-30, -60, 300}));
    AdvancedAmplitude all;
    CopyLayoutTaps(all, from, TapsLayoutOf(ModelId::AlderXF, _21TAPS));
    EXPECT_EQ(std::vector<int>(all.taps, all.taps + 21), std::vector<int>(from.taps, from.taps + 21));
    AdvancedAmplitude none;
    // A null layout copies nothing and leaves the target as constructed.
    CopyLayoutTaps(none, from, TapsLayoutOf(ModelId::BirchE, _21TAPS));
    EXPECT_EQ(none.taps[0], 0);
    EXPECT_EQ(TapsLayoutOf(ModelId::BirchE, _21TAPS), nullptr);
}

} // namespace
