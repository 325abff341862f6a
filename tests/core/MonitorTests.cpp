// The monitor: enable mask, loss of signal, single and multiple block reads.
#include "core/IMonitor.h"
#include "tests/support/Eventually.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using Bytes = std::vector<uint8_t>;

class Monitor : public zttest::SimTest {
protected:
    // Builds a monitor on the simulator connection with the given eln and nrz settings, and sets
    // its channel count directly, since the reads below size their output from it.
    IMonitor Make(bool eln = false, bool nrz = false, int channels = 4) {
        IMonitor monitor(Connection(), eln, nrz);
        monitor.channelCount = channels;
        return monitor;
    }
};

TEST_F(Monitor, EnableMaskIsLittleEndian) {
    IMonitor monitor = Make();
    ASSERT_TRUE(monitor.EnableMonitor(0x0243));
    // The 16-bit enable mask is written low byte first.
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), (Bytes{0x43, 0x02}));

    // Each EnableFlag call reads the mask register back, changes one bit and writes the result.
    // Seeding the register first shows the other bits are kept: 0x0003 plus 0x40 gives 0x0043, and
    // 0x0003 with LOS cleared gives 0x0002.
    Sim().WriteMemory(0x14000, {0x03, 0x00});
    ASSERT_TRUE(monitor.EnableFlag(MONITOR_FLAG_0x40, true));
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), (Bytes{0x43, 0x00}));
    Sim().WriteMemory(0x14000, {0x03, 0x00});
    ASSERT_TRUE(monitor.EnableFlag(MONITOR_LOS, false));
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), (Bytes{0x02, 0x00}));
    Sim().WriteMemory(0x14000, {0x00, 0x10});
    ASSERT_TRUE(monitor.EnableFlag(MONITOR_FLAG_0x4000, true));
    // 0x1000 with 0x4000 set becomes 0x5000, stored as 00 50.
    EXPECT_EQ(Sim().ReadMemory(0x14000, 2), (Bytes{0x00, 0x50}));
    EXPECT_EQ(monitor.GetErrorStatus(), 1);
}

TEST_F(Monitor, EnableFlagWritesNothingWhenTheReadFails) {
    IMonitor monitor = Make();
    // The simulator drops one reply, so the read of the current mask fails.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    EXPECT_FALSE(monitor.EnableFlag(MONITOR_LOS, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    // When the mask cannot be read first, EnableFlag returns false and writes nothing to the
    // register.
    EXPECT_EQ(Sim().CountWrites(0x14000), 0);
}

TEST_F(Monitor, LossOfSignal) {
    IMonitor monitor = Make();
    Sim().WriteMemory(0x14008, {0x01, 0x00, 0x03});
    unsigned short los = 0xFFFF;
    ASSERT_TRUE(monitor.ReadLOS(los));
    EXPECT_EQ(los, 5);
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1});
    // A failed read leaves the caller's value untouched.
    los = 0xABCD;
    EXPECT_FALSE(monitor.ReadLOS(los));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(los, 0xABCD);
}

TEST_F(Monitor, UnknownFlagSendsNothing) {
    IMonitor monitor = Make();
    unsigned short values[4] = {7, 7, 7, 7};
    // None of these flags has an address, so the read is refused before any request reaches the
    // simulator.
    for (int flag : {0x400, 0, 0x3, 0x8000}) {
        EXPECT_FALSE(monitor.SingleRead_Monitor(static_cast<MonitorFlags>(flag), values)) << flag;
        EXPECT_EQ(getFlagAddress(static_cast<MonitorFlags>(flag)), 0);
    }
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(Sim().LogSize(), 0u);
}

TEST_F(Monitor, DecibelFigureOfFlag40) {
    struct Case {
        bool eln;
        bool nrz;
        uint16_t raw;
        uint16_t expected;
    };
    // With eln set, the single read turns the raw word into a figure that depends on nrz, and raw
    // 0 stays 0. Without eln the raw word passes through as it is.
    const Case cases[] = {
        {true, true, 5898, 20}, {true, false, 6553, 17}, {true, false, 6554, 16},
        {true, true, 0, 0},     {true, false, 0, 0},     {false, false, 6553, 6553},
    };
    for (const auto& c : cases) {
        IMonitor monitor = Make(c.eln, c.nrz, 1);
        Sim().WriteMemory(0x14070, {static_cast<uint8_t>(c.raw >> 8), static_cast<uint8_t>(c.raw)});
        unsigned short value = 0xFFFF;
        ASSERT_TRUE(monitor.SingleRead_Monitor(MONITOR_FLAG_0x40, &value));
        EXPECT_EQ(value, c.expected) << "raw " << c.raw << (c.nrz ? " NRZ" : "");
        // The multiple read always hands over the raw word.
        ASSERT_TRUE(monitor.MultiRead_Monitor(0x40, &value));
        EXPECT_EQ(value, c.raw);
    }
}

TEST_F(Monitor, MultipleReadShapes) {
    IMonitor monitor = Make(false, false, 8);
    Sim().WriteMemory(0x14008, {0x01, 0x02, 0x03});
    Sim().WriteMemory(0x14010, {10, 11, 12, 13, 14, 15, 16, 17});
    std::vector<unsigned short> values(64, 0xEEEE);
    // Flag 0x3 returns three words for the LOS bytes, then one word per byte for the eight
    // channels at 0x14010. That is 11 data bytes in all, and values[11] is left unwritten.
    ASSERT_TRUE(monitor.MultiRead_Monitor(0x3, values.data()));
    EXPECT_EQ(std::vector<unsigned short>(values.begin(), values.begin() + 11),
              (std::vector<unsigned short>{1, 0, 1, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(values[11], 0xEEEE);
    EXPECT_EQ(Sim().Log().back().DataBytes(), 11u);

    Bytes bytes17;
    for (int i = 0; i < 17; ++i) bytes17.push_back(static_cast<uint8_t>(0x40 + i));
    Sim().WriteMemory(0x16C9F, bytes17);
    std::fill(values.begin(), values.end(), 0xEEEE);
    // Here the LOS block is followed by the 17 bytes at 0x16C9F, which fill values 3 through 18.
    // That gives 3 + 17 = 20 data bytes carried in 18 blocks.
    ASSERT_TRUE(monitor.MultiRead_Monitor(0x4001, values.data()));
    EXPECT_EQ(values[3], 0x40);
    EXPECT_EQ(values[18], 0x4F);
    EXPECT_EQ(values[19], 0xEEEE);
    const auto last = Sim().Log().back();
    EXPECT_EQ(last.DataBytes(), 20u);
    EXPECT_EQ(last.blocks.size(), 18u);

    // The single read gives the same block as C words.
    ASSERT_TRUE(monitor.SingleRead_Monitor(MONITOR_FLAG_0x4000, values.data()));
    // The single read of the same flag pairs the bytes big-endian, so 0x40, 0x41 becomes 0x4041
    // and word 7 holds bytes 14 and 15.
    EXPECT_EQ(values[0], 0x4041);
    EXPECT_EQ(values[7], 0x4E4F);

    // No flag with an address: a read request without blocks, answered.
    Sim().ClearLog();
    // With mask 0 no block is requested, yet the call still succeeds; the logged request is 7
    // bytes long.
    EXPECT_TRUE(monitor.MultiRead_Monitor(0, values.data()));
    // A read of no bytes waits for no reply: its request may still be on its way.
    ASSERT_TRUE(zttest::Eventually([&] { return Sim().LogSize() >= 1; }));
    ASSERT_EQ(Sim().LogSize(), 1u);
    EXPECT_EQ(Sim().Log()[0].raw.size(), 7u);
}

TEST_F(Monitor, ModulePinsInBothReads) {
    IMonitor monitor = Make();
    const int pins[] = {0x0, 0x2, 0x4, 0x6, 0x8, 0xC, 0xE, 0x10, 0x12, 0x14, 0x1A, 0x1C, 0x1E, 0x20};
    for (int k = 0; k < 14; ++k) {
        // Each pin is seeded with a different first byte per block, 0xAA or 0xBB, and a second
        // byte of k or 100 + k. The read-back words come out as k or 100 + k.
        Sim().WriteMemory(0x18000 + pins[k], {0xAA, static_cast<uint8_t>(k)});
        Sim().WriteMemory(0x18250 + pins[k], {0xBB, static_cast<uint8_t>(100 + k)});
    }
    Bytes block(160);
    for (int i = 0; i < 160; ++i) block[i] = static_cast<uint8_t>(i);
    Sim().WriteMemory(0x16E32, block);
    // Both flags give identical results through the single and the multiple read. Words 80 to 93
    // hold the 14 pins, taken from the block at 0x18000 for 0x1000 or 0x18250 for 0x2000.
    for (int flag : {0x1000, 0x2000}) {
        std::vector<unsigned short> single(94), multiple(94);
        ASSERT_TRUE(monitor.SingleRead_Monitor(static_cast<MonitorFlags>(flag), single.data()));
        ASSERT_TRUE(monitor.MultiRead_Monitor(flag, multiple.data()));
        EXPECT_EQ(single, multiple);
        const int base = flag == 0x1000 ? 0 : 100;
        EXPECT_EQ(single[80], base);
        EXPECT_EQ(single[93], base + 13);
        // For 0x2000 the first 80 words are the 160-byte block at 0x16E32 taken in big-endian
        // pairs: bytes 0 and 1 give 0x0001, and bytes 158 and 159 give 0x9E9F.
        if (flag == 0x2000) {
            EXPECT_EQ(single[0], 0x0001);
            EXPECT_EQ(single[79], 0x9E9F);
        }
    }
}

TEST_F(Monitor, WordMatrixAndOversizeRefusal) {
    IMonitor monitor = Make(false, false, 2);
    // Flag 0x200 returns channelCount times wordsPerChannel big-endian words, here 2 × 3 = 6 words
    // from 12 bytes at 0x168D0.
    monitor.wordsPerChannel = 3;
    Sim().WriteMemory(0x168D0, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6});
    std::vector<unsigned short> values(6);
    ASSERT_TRUE(monitor.SingleRead_Monitor(MONITOR_FLAG_0x200, values.data()));
    EXPECT_EQ(values, (std::vector<unsigned short>{1, 2, 3, 4, 5, 6}));

    // Sixteen channels of every flag would need more than one reply holds: refused unsent.
    IMonitor wide = Make(false, false, 16);
    Sim().ClearLog();
    std::vector<unsigned short> many(2048);
    // The oversize request is refused before anything is sent, so the log stays empty.
    EXPECT_FALSE(wide.MultiRead_Monitor(0x7FFF, many.data()));
    EXPECT_EQ(Sim().LogSize(), 0u);
}

} // namespace
