// Programming the instrument's Si5346: the transfer of a program in two writes, and SetSilab from
// the board's identity to the program the simulated instrument decodes.
#include "clock/SI5346Command.h"
#include "link/CommonBlock.h"
#include "sim/SimSi5346.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Bytes = std::vector<uint8_t>;
using ztsim::RequestKind;
using ztsim::SimSi5346Program;

// Fixture over the simulated instrument: Sim() gives the request log, the fault rules and write
// counts, and Connection() is what the code under test talks through. Tests that need a particular
// board call Restart with a profile before they build a chip model or a CommonBlock.
class Si5346Command : public zttest::SimTest {
protected:
    // Keeps only the stream writes from the simulator's log, in the order they were logged. Reads,
    // such as the identity read SetSilab makes first, are left out, so tests can count the
    // program's writes alone.
    std::vector<ztsim::Request> Writes() {
        std::vector<ztsim::Request> writes;
        for (const auto& request : Sim().Log()) {
            if (request.kind == RequestKind::StreamWrite) {
                writes.push_back(request);
            }
        }
        return writes;
    }

    // Checks that a write uses mode 0 and carries exactly one block at the given address, with a
    // length and bytes equal to data. The ASSERT on the block count returns from this helper
    // before blocks[0] is read, but the calling test keeps running.
    void ExpectBlock(const ztsim::Request& request, uint32_t address, const Bytes& data) {
        EXPECT_EQ(request.mode, 0x00);
        ASSERT_EQ(request.blocks.size(), 1u);
        EXPECT_EQ(request.blocks[0].address, address);
        EXPECT_EQ(request.blocks[0].length, data.size());
        EXPECT_EQ(request.blocks[0].data, data);
    }

    // Sets only the board id and the hardware revision of an otherwise default profile; a revision
    // of 0 is what most tests use.
    ztsim::Profile Board(uint16_t boardId, uint16_t revision = 0) {
        ztsim::Profile profile;
        profile.boardId = boardId;
        profile.hardwareRevision = revision;
        return profile;
    }
};

// ---- The transfer -----------------------------------------------------------------------------------

TEST_F(Si5346Command, TwoEntryProgramGoesOutAsTwoWrites) {
    // The chip model is attached to the simulator before the send, so it sees both writes and
    // decodes them into one program.
    ztsim::SimSi5346 chip(Sim());
    const uint16_t addresses[] = {0x0B24, 0x0B25};
    const uint16_t values[] = {0x01D8, 0x0000};  // only the low byte travels
    // Two entries go out in two writes, whatever the count: the address block first and the value
    // block second.
    ASSERT_TRUE(SendSi5346Program(Connection(), addresses, values, 2));

    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // Each 16-bit address travels as two bytes, high byte first: 0x0B24 becomes 0x0B, 0x24. The
    // value block at 0xCAA then carries one byte per entry, so 0x01D8 arrives as 0xD8.
    ExpectBlock(writes[0], 0x200, {0x0B, 0x24, 0x0B, 0x25});
    ExpectBlock(writes[1], 0xCAA, {0xD8, 0x00});
    const auto programs = chip.Programs();
    ASSERT_EQ(programs.size(), 1u);
    // The decoder pairs the addresses with the values again, so the program reads back as register
    // and byte.
    EXPECT_EQ(programs[0].Slice(0, 2), (std::vector<std::pair<uint16_t, uint8_t>>{{0x0B24, 0xD8}, {0x0B25, 0x00}}));
    EXPECT_TRUE(programs[0].HasPreamble());
    // Violations collects what the chip model objects to in the transfer; it must stay empty.
    EXPECT_TRUE(chip.Violations().empty());
}

// A count of zero with null pointers is accepted, and the transfer still writes an empty address
// block and then an empty value block.
TEST_F(Si5346Command, EmptyProgramStillMakesBothWrites) {
    ASSERT_TRUE(SendSi5346Program(Connection(), nullptr, nullptr, 0));
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    ExpectBlock(writes[0], 0x200, {});
    ExpectBlock(writes[1], 0xCAA, {});
}

// failingRequest counts the requests from 1. writesSeen is the number of stream writes that should
// reach the log before the transfer stops.
struct FailingWrite {
    const char* name;
    int failingRequest;  // the request the instrument leaves unanswered
    size_t writesSeen;
};

TEST_F(Si5346Command, AFailedWriteEndsTheTransfer) {
    const FailingWrite cases[] = {
        {"address block: the values are not sent", 1, 1},
        {"value block", 2, 2},
    };
    for (const FailingWrite& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh simulator, so neither the log nor the fault rules of the
        // previous case carry over.
        Restart(ztsim::Profile{});
        ztsim::SimSi5346 chip(Sim());
        // AddFault returns a rule handle, and FaultFired later reports how often that rule
        // triggered.
        const int rule = Sim().AddFault({ztsim::Fault::NoReply, c.failingRequest, 0, 1});
        const uint16_t addresses[] = {0x0B24, 0x0B25};
        const uint16_t values[] = {0xD8, 0x00};
        EXPECT_FALSE(SendSi5346Program(Connection(), addresses, values, 2));
        EXPECT_EQ(Sim().FaultFired(rule), 1);
        const auto writes = Writes();
        // When request 1 gets no reply, only the address write is logged and the value write is
        // never attempted. When request 2 fails, both writes are logged.
        ASSERT_EQ(writes.size(), c.writesSeen);
        EXPECT_EQ(writes[0].blocks[0].address, 0x200u);
        // The value block at 0xCAA is counted once only in the case where the transfer got as far
        // as the value write.
        EXPECT_EQ(Sim().CountWrites(0xCAA), c.writesSeen == 2 ? 1 : 0);
    }
}

// All four calls are refused before anything is sent: one entry over kSi5346MaxSentEntries, a
// negative count, and a null address or value array with a count of 2. LogSize of 0 shows that no
// request reached the simulator.
TEST_F(Si5346Command, RefusesWhatOneFrameCannotCarry) {
    std::vector<uint16_t> addresses(kSi5346MaxSentEntries + 1, 0x0B24);
    std::vector<uint16_t> values(kSi5346MaxSentEntries + 1, 0xD8);
    EXPECT_FALSE(SendSi5346Program(Connection(), addresses.data(), values.data(), kSi5346MaxSentEntries + 1));
    EXPECT_FALSE(SendSi5346Program(Connection(), addresses.data(), values.data(), -1));
    EXPECT_FALSE(SendSi5346Program(Connection(), nullptr, values.data(), 2));
    EXPECT_FALSE(SendSi5346Program(Connection(), addresses.data(), nullptr, 2));
    EXPECT_EQ(Sim().LogSize(), 0u);

    // The longest program that fits: 506 entries, a 1,023-byte frame.
    ztsim::SimSi5346 chip(Sim());
    // A program of exactly kSi5346MaxSentEntries entries is accepted, so the limit is inclusive.
    EXPECT_TRUE(SendSi5346Program(Connection(), addresses.data(), values.data(), kSi5346MaxSentEntries));
    ASSERT_EQ(chip.Programs().size(), 1u);
    EXPECT_EQ(chip.Programs()[0].Length(), 506u);
}

// ---- SetSilab ----------------------------------------------------------------------------------------

struct FamilyOneCase {
    uint16_t board;
    uint16_t revision;
    size_t length;
    SimSi5346Program::Header kind;
};

// The family-one boards at the synthesizer frequency of their common line rates.
TEST_F(Si5346Command, SetSilabWritesTheWholeProgramOfFamilyOneBoards) {
    const FamilyOneCase cases[] = {
        {8120, 0, 478, SimSi5346Program::Header::OnePllImage},   // outputs 0 and 3
        {8114, 0, 478, SimSi5346Program::Header::OnePllImage},   // outputs 0 and 1
        {8112, 0, 480, SimSi5346Program::Header::OnePllImage},
        {8113, 11, 480, SimSi5346Program::Header::OnePllImage},
        {8113, 12, 482, SimSi5346Program::Header::TwoPllImage},  // both PLLs
    };
    for (const FamilyOneCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.board << " revision " << c.revision);
        // The board identity is set before SetSilab runs, because SetSilab reads that identity to
        // pick the program.
        Restart(Board(c.board, c.revision));
        ztsim::SimSi5346 chip(Sim());
        CommonBlock block(Connection());
        ASSERT_TRUE(block.SetSilab(156.25));
        EXPECT_EQ(block.BlockCount(), 0);  // no identity reads left behind

        const auto log = Sim().Log();
        // Exactly three requests: the identity read, then the address write and the value write of
        // the program.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0].kind, RequestKind::StreamRead);  // the board's identity first
        const auto programs = chip.Programs();
        ASSERT_EQ(programs.size(), 1u);
        // No address block is left waiting for its values.
        EXPECT_FALSE(chip.AddressesPending());
        EXPECT_TRUE(chip.Violations().empty());

        const SimSi5346Program& p = programs[0];
        EXPECT_EQ(p.Length(), c.length);
        EXPECT_TRUE(p.HasPreamble());
        EXPECT_TRUE(p.HasClosingWrites());
        EXPECT_EQ(p.Kind(), c.kind);
        // Output 0 runs at the frequency asked for, from the instrument's 156.25 MHz reference.
        const uint16_t pll = c.kind == SimSi5346Program::Header::TwoPllImage ? 0x0415 : 0x0515;
        // The two-PLL image is read through the registers at 0x0415, the one-PLL image through
        // 0x0515.
        EXPECT_NEAR(p.OutputMHz(156.25, pll, 0), 156.25, 1e-9);
        // An output divider of 6 gives 6 × 156.25 = 937.5 MHz before the divider, the whole-ratio
        // case of the plan tests.
        EXPECT_EQ(p.OutputDivider(0), 6u);
        EXPECT_EQ(p.Final(0x0112), 0x02);

        // The program is the calculator's, entry for entry.
        std::vector<uint16_t> addresses(ZTPLL_MAX_PROGRAM_ENTRIES), values(ZTPLL_MAX_PROGRAM_ENTRIES);
        int32_t count = 0;
        double refA = 156.25, out = 156.25, refB = 156.25, outB = 156.25;
        // The expected program is computed through the same entry points. The variant passed is
        // 268 only for board 8113 at revision 12, which is the rule the Si5346Variant test checks,
        // so SetSilab must have made the same choice.
        ZTBERT::SI5346* calculator = ztpll_CreateInstance();
        ztpll_Calculate(calculator, &refA, &out, &refB, &outB, addresses.data(), values.data(), &count, c.board,
                        c.board == 8113 && c.revision == 12 ? 268 : -1);
        ztpll_DestroyInstance(calculator);
        // The lengths are compared first, so the entry loop never reads past the decoded program.
        ASSERT_EQ(static_cast<size_t>(count), p.Length());
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(p.addresses[i], addresses[i]) << "entry " << i;
            EXPECT_EQ(p.values[i], values[i]) << "entry " << i;
        }
    }
}

TEST_F(Si5346Command, BoardOutputsFollowTheBoardsOutputSet) {
    Restart(Board(8120));
    ztsim::SimSi5346 chip(Sim());
    CommonBlock block(Connection());
    ASSERT_TRUE(block.SetSilab(212.5));
    const auto programs = chip.Programs();
    ASSERT_EQ(programs.size(), 1u);
    const SimSi5346Program& p = programs[0];
    // Board 8120 drives outputs 0 and 3. Their controls at 0x0112 and 0x012B end at 2, and the
    // unused outputs at 0x0117 and 0x0126 end at 1.
    EXPECT_EQ(p.Final(0x0112), 0x02);
    EXPECT_EQ(p.Final(0x0117), 0x01);
    EXPECT_EQ(p.Final(0x0126), 0x01);
    EXPECT_EQ(p.Final(0x012B), 0x02);
    // A divider of 4 gives 4 × 212.5 = 850 MHz before the divider, the smallest even R with R ×
    // out ≥ 800.
    EXPECT_EQ(p.OutputDivider(3), 4u);
    EXPECT_NEAR(p.OutputMHz(156.25, 0x0515, 3), 212.5, 1e-9);
}

// identityFails makes the identity read go unanswered; otherwise the board and frequency alone
// must cause the refusal.
struct Refusal {
    const char* name;
    uint16_t board;
    double frequency;
    bool identityFails;
};

// Nothing of a program reaches the instrument when it cannot be right or cannot be carried.
TEST_F(Si5346Command, SetSilabSendsNothingItCannotCompleteOrCarry) {
    // The cases cover: 1500 MHz over the one-PLL limit of 1000, 0 MHz, 355 MHz where the divider
    // search fails for board 8117, an output so small that its divider does not fit, and boards
    // 8132 and 8133, whose 550-entry programs are over the 506-entry limit.
    const Refusal cases[] = {
        {"board identity cannot be read", 8120, 156.25, true},
        {"output beyond the image's reach", 8120, 1500.0, false},
        {"output the image cannot divide", 8114, 0.0, false},
        {"output the divider search cannot reach", 8117, 355.0, false},
        {"output divider beyond its register field", 8123, 2e-5, false},
        {"program of 550 entries exceeds one frame", 8132, 156.25, false},
        {"program of 550 entries exceeds one frame", 8133, 156.25, false},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(Board(c.board));
        // Only the identity case installs a fault, on request 1, the identity read. The others
        // pass −1 and never check it.
        const int rule = c.identityFails ? Sim().AddFault({ztsim::Fault::NoReply, 1, 0, 1}) : -1;
        CommonBlock block(Connection());
        EXPECT_FALSE(block.SetSilab(c.frequency));
        EXPECT_EQ(block.BlockCount(), 0);
        // No stream write at all: every refusal is decided before the address block would go out.
        EXPECT_EQ(Writes().size(), 0u);
        if (c.identityFails) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        }
    }
}

// The identity read and the address write succeed, and only the value write fails; SetSilab still
// returns false and leaves no block allocated.
TEST_F(Si5346Command, SetSilabReportsAFailedValueWrite) {
    Restart(Board(8120));
    ztsim::SimSi5346 chip(Sim());
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 3, 0, 1});  // read, addresses, values
    CommonBlock block(Connection());
    EXPECT_FALSE(block.SetSilab(156.25));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(block.BlockCount(), 0);
}

TEST(Si5346Variant, OnlyBoard8113AtRevision12TakesTheTwoPllPlan) {
    struct Case {
        uint16_t board;
        uint16_t revision;
        int32_t variant;
    };
    // Only the pair (8113, 12) maps to 268. Other revisions of 8113, revision 12 on other boards,
    // and board 0 all give −1.
    const Case cases[] = {{8113, 12, 268}, {8113, 11, -1}, {8113, 0, -1}, {8112, 12, -1}, {8116, 12, -1}, {0, 12, -1}};
    for (const Case& c : cases) {
        BoardInfo info;
        info.boardId = c.board;
        info.hardwareRevision = c.revision;
        EXPECT_EQ(Si5346VariantFor(info), c.variant) << c.board << " revision " << c.revision;
    }
}

// With a null connection, SetSilab fails at once and leaves the block count at zero.
TEST(Si5346CommandOffline, WithoutAConnectionNothingHappens) {
    CommonBlock block(nullptr);
    EXPECT_FALSE(block.SetSilab(156.25));
    EXPECT_EQ(block.BlockCount(), 0);
}

} // namespace
