// The simulator's support for the model tests: erased memory, faults on a block address, the
// calibration store and the tables beside it, and the synthesizer programs, each checked from the
// wire.

#include "link/CommonBlock.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimLmx2582.h"
#include "tests/support/ModelFixture.h"

#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ztsim::BlockDirection;
using ztsim::Fault;
using ztsim::FaultRule;

class SimulatorSupport : public zttest::ModelTest {
protected:
    std::vector<uint8_t> ReadOverWire(int address, int length) {
        CommonBlock block(Connection());
        std::vector<uint8_t> reply(static_cast<size_t>(length));
        int received = 0;
        EXPECT_TRUE(block.AddReadBlock(address, length, 0));
        EXPECT_TRUE(block.GetResponse(reply.data(), received));
        return reply;
    }
    bool WriteOverWire(int address, unsigned short word) {
        CommonBlock block(Connection());
        return block.AddWriteWord(address, word) && block.Send();
    }
    bool ReadSucceeds(int address) {
        CommonBlock block(Connection());
        unsigned char reply[2] = {};
        int received = 0;
        return block.AddReadBlock(address, 2, 0) && block.GetResponse(reply, received);
    }
};

TEST_F(SimulatorSupport, ErasedRangeReadsAllOnesUntilWritten) {
    Sim().EraseMemory(0x2040, 8);
    EXPECT_EQ(ReadOverWire(0x203E, 12), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    ASSERT_TRUE(WriteOverWire(0x2042, 0x1234));
    EXPECT_EQ(ReadOverWire(0x2040, 6), (std::vector<uint8_t>{0xFF, 0xFF, 0x12, 0x34, 0xFF, 0xFF}));
}

TEST_F(SimulatorSupport, WholeSpaceErasedKeepsTheIdentity) {
    Restart(BoardProfile(8114, 4));
    Sim().EraseAllMemory();
    EXPECT_EQ(ReadOverWire(0x1402, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(ReadOverWire(0x3000 + 0x600 * 2, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    unsigned short board = 0;
    ASSERT_TRUE(ztconnection_readBoardID(Connection(), &board));
    EXPECT_EQ(board, 8114);
    ASSERT_TRUE(WriteOverWire(0x1402, 0x0901));
    EXPECT_EQ(ReadOverWire(0x1402, 2), (std::vector<uint8_t>{0x09, 0x01}));
}

TEST_F(SimulatorSupport, BlockAddressRuleFiresOnTheFirstMatchingRequestOnly) {
    struct Row {
        const char* name;
        BlockDirection direction;
        bool readFails, writeFails;
    };
    const Row rows[] = {
        {"read", BlockDirection::Read, true, false},
        {"write", BlockDirection::Write, false, true},
    };
    for (const Row& row : rows) {
        Sim().ClearFaults();
        FaultRule rule;
        rule.fault = Fault::NoReply;
        rule.onBlockAddress = 0x1402;
        rule.onBlockDirection = row.direction;
        const int id = Sim().AddFault(rule);
        // Other addresses pass untouched.
        EXPECT_TRUE(ReadSucceeds(0x1404)) << row.name;
        EXPECT_TRUE(WriteOverWire(0x1404, 1)) << row.name;
        EXPECT_EQ(Sim().FaultFired(id), 0) << row.name;
        // A read first, then a write of the address: only the matching direction fails, once.
        EXPECT_EQ(ReadSucceeds(0x1402), !row.readFails) << row.name;
        EXPECT_EQ(WriteOverWire(0x1402, 1), !row.writeFails) << row.name;
        EXPECT_EQ(Sim().FaultFired(id), 1) << row.name;
        EXPECT_TRUE(ReadSucceeds(0x1402)) << row.name;
        EXPECT_TRUE(WriteOverWire(0x1402, 1)) << row.name;
        EXPECT_EQ(Sim().FaultFired(id), 1) << row.name;
    }
}

TEST_F(SimulatorSupport, BlockAddressRuleMatchesAnyBlockOfARequest) {
    FaultRule rule;
    rule.fault = Fault::NoReply;
    rule.onBlockAddress = ztsim::ChannelRegisterAddress(0x206, 3);
    const int id = Sim().AddFault(rule);
    CommonBlock block(Connection());
    unsigned short words[2] = {1, 2};
    ASSERT_TRUE(block.AddWriteBlock(0x1500, words, 1, 0));
    ASSERT_TRUE(block.AddWriteBlock(0x2000 + 2 * 0x206 + 0x3000, words + 1, 1, 0));
    EXPECT_FALSE(block.Send());
    EXPECT_EQ(Sim().FaultFired(id), 1);
}

TEST_F(SimulatorSupport, CalibrationStoreLayoutAndChecksum) {
    ztsim::SimCalibrationStore store(Sim(), 2, 1, 3);
    store.WriteTable(1, 3, {1.0, 26.5625, 0, 0, 0, 0});
    store.WriteSettings(1, 3, {-1, 700, 0, 0, 0, 0});
    // Entry i of mode t at register t*32 + 4i of the channel, least significant word first.
    const uint32_t entry0 = ztsim::ChannelRegisterAddress(3 * 32, 1);
    EXPECT_EQ(ReadOverWire(static_cast<int>(entry0), 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0x90, 0x00, 0x40, 0x3A}));
    EXPECT_EQ(ReadOverWire(static_cast<int>(ztsim::ChannelRegisterAddress(0x600 + 3 * 32, 1)), 4),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x02, 0xBC}));
    // The bytes above and nothing else: 0x3F + 0xF0 + 0x90 + 0x40 + 0x3A + 0xFF + 0xFF + 0x02 + 0xBC.
    EXPECT_EQ(store.Checksum(), 0x3Fu + 0xF0 + 0x90 + 0x40 + 0x3A + 0xFF + 0xFF + 0x02 + 0xBC);
    store.StoreChecksum();
    EXPECT_EQ(ReadOverWire(0xB2, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x04, 0xF5}));
    EXPECT_EQ(store.ReadTable(1, 3)[1], 26.5625);
    EXPECT_EQ(store.ReadSettings(1, 3)[0], -1);
}

TEST_F(SimulatorSupport, CalibrationStoreCountsOnlyTheModelsChannelsAndModes) {
    ztsim::SimCalibrationStore store(Sim(), 4, 0, 2);
    store.FillAll();
    const uint64_t filled = store.StoredChecksum();
    EXPECT_EQ(filled, store.Checksum());
    // Modes the model does not store and channels beyond its count are not summed.
    ztsim::SimCalibrationStore(Sim(), 8, 1, 3).WriteTable(0, 1, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    ztsim::SimCalibrationStore(Sim(), 8, 0, 2).WriteTable(5, 0, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
    EXPECT_EQ(store.Checksum(), filled);
    store.SpoilChecksum();
    EXPECT_NE(store.StoredChecksum(), store.Checksum());
    EXPECT_EQ(store.ReadTable(2, 2), ztsim::SimCalibrationStore::SampleTable(2, 2));
    EXPECT_EQ(store.ReadSettings(3, 0), ztsim::SimCalibrationStore::SampleSettings(3, 0));
}

// A store of nine-value tables keeps all nine and sums all their bytes.
TEST_F(SimulatorSupport, SimulatorStoresTablesOfAnyLength) {
    ztsim::SimCalibrationStore nine(Sim(), 4, 1, 3, 9);
    nine.FillAll();
    EXPECT_EQ(nine.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3, 9));
    EXPECT_EQ(nine.ReadTable(3, 3).size(), 9u);
    EXPECT_EQ(nine.StoredChecksum(), nine.Checksum());
    // The ninth entry counts: changing it spoils the sum.
    ztsim::SimCalibrationStore::Table changed = nine.ReadTable(0, 1);
    changed[8] = 12345.0;
    nine.WriteTable(0, 1, changed);
    EXPECT_NE(nine.StoredChecksum(), nine.Checksum());
    // A six-value view of the same memory sees the first six entries only.
    ztsim::SimCalibrationStore six(Sim(), 4, 1, 3);
    EXPECT_EQ(six.ReadTable(3, 3), ztsim::SimCalibrationStore::SampleTable(3, 3));

    // The tables beside the store, at their per-channel registers, as the instrument holds them.
    six.WriteSjTable(2, 1, std::vector<double>(120, 1.0));
    six.WriteNoiseValues(2, 1.0, 2.0);
    six.WriteFrequencies(2, {0x1234, 0x5678});
    six.WriteBandTable({0.0, 1.0});
    const std::vector<uint8_t> one = zttest::DoubleRegisterBytes(1.0);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x5800 + 4 * 119, 2), 8), one);
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0xC8, 2), 8), zttest::DoubleRegisterBytes(2.0));
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x50F1, 2), 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Sim().ReadMemory(ztsim::ChannelRegisterAddress(0x7C, 0), 8), one);
}

// The simulator pairs each synthesizer's register numbers with the values that follow them.
TEST_F(SimulatorSupport, SimulatorDecodesTheSynthesizerPrograms) {
    ztsim::SimLmx2582 lmx(Sim());
    std::vector<int> registers, values;
    for (int i = 0; i < ztsim::SimLmx2582::kRegisterCount; ++i) {
        registers.push_back(i < 2 ? i : i + 2);
        values.push_back(0x1000 + i);
    }
    CommonBlock block(Connection());
    ASSERT_TRUE(block.SetTI(registers, values, 26.5625));
    ASSERT_TRUE(block.SetTI3(registers, std::vector<int>(values.rbegin(), values.rend()), 26.5625));
    const auto programs = lmx.Programs();
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].synthesizer, 0);
    EXPECT_EQ(programs[0].Value(0), 0x1000);
    EXPECT_EQ(programs[0].Value(47), 0x1000 + 45);
    EXPECT_FALSE(programs[0].Value(2).has_value());
    EXPECT_EQ(programs[1].synthesizer, 1);
    EXPECT_EQ(programs[1].Value(0), 0x1000 + 45);
    EXPECT_TRUE(lmx.Violations().empty());

    // Values without their register numbers are refused.
    unsigned short word = 1;
    ASSERT_TRUE(block.AddWriteBlock(0x110C, &word, 1, 0) && block.Send());
    EXPECT_EQ(lmx.Violations().size(), 2u); // no numbers, and not a 46-word table
    EXPECT_EQ(lmx.Programs().size(), 2u);
}

} // namespace
