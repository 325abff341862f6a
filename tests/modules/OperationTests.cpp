// Lane controls, the active configuration, whole pages, control pins and the external adapter
// mode of OSFP and QSFP-DD modules, against a simulated module.
#include "modules/OSFP.h"
#include "modules/QDD.h"
#include "tests/modules/ModuleFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::WordWrite;
using Written = std::vector<std::pair<uint16_t, uint8_t>>;

struct BitOperation {
    const char* name;
    uint16_t byte;
    std::function<bool(ITransceiver&, int32_t, bool)> call;
};

const BitOperation kBitOperations[] = {
    {"SetTXDataPathDeInit", 128, [](ITransceiver& m, int32_t l, bool on) { return m.SetTXDataPathDeInit(l, on); }},
    {"SetTXPolarityFlip", 129, [](ITransceiver& m, int32_t l, bool on) { return m.SetTXPolarityFlip(l, on); }},
    {"SetTXOutputDisable", 130, [](ITransceiver& m, int32_t l, bool on) { return m.SetTXOutputDisable(l, on); }},
    {"SetTXSquelchDisable", 131, [](ITransceiver& m, int32_t l, bool on) { return m.SetTXSquelchDisable(l, on); }},
    {"SetTXForceSquelch", 132, [](ITransceiver& m, int32_t l, bool on) { return m.SetTXForceSquelch(l, on); }},
    {"SetRXPolarityFlip", 137, [](ITransceiver& m, int32_t l, bool on) { return m.SetRXPolarityFlip(l, on); }},
    {"SetRXOutputDisable", 138, [](ITransceiver& m, int32_t l, bool on) { return m.SetRXOutputDisable(l, on); }},
    {"SetRXSquelchDisable", 139, [](ITransceiver& m, int32_t l, bool on) { return m.SetRXSquelchDisable(l, on); }},
};

struct CodeOperation {
    const char* name;
    uint16_t base;
    std::function<bool(ITransceiver&, int32_t, int32_t)> call;
};

const CodeOperation kCodeOperations[] = {
    {"SetTXInputEqualization", 156,
     [](ITransceiver& m, int32_t l, int32_t c) { return m.SetTXInputEqualization(l, c); }},
    {"SetRXPreCursor", 162, [](ITransceiver& m, int32_t l, int32_t c) { return m.SetRXPreCursor(l, c); }},
    {"SetRXPostCursor", 166, [](ITransceiver& m, int32_t l, int32_t c) { return m.SetRXPostCursor(l, c); }},
    {"SetRXAmplitude", 170,
     [](ITransceiver& m, int32_t l, int32_t c) { return m.SetRXAmplitude(l, static_cast<RXAMPLITUDE>(c)); }},
};

class Operations : public zttest::ModuleTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (GetParam()) {
            module_ = std::make_unique<QDD>(Connection());
        } else {
            module_ = std::make_unique<OSFP>(Connection());
        }
        ClearLog();
    }

    ITransceiver& Under() { return *module_; }
    bool IsQsfpDd() const { return GetParam(); }

    // Starts a case afresh: no requests, no transfers, no pauses.
    void Reset() {
        ClearLog();
        Module().ClearTransfers();
        pacing_.Clear();
    }

    std::unique_ptr<ITransceiver> module_;
};

// Each setter must read the lane byte from page 0x10 and write it back with only the lane's bit
// changed. Seeding bit 0 first shows that the other lanes' bits survive.
TEST_P(Operations, LaneBitsAreReadModifyWrites) {
    for (const auto& op : kBitOperations) {
        SCOPED_TRACE(op.name);
        // Lane 0's bit is set beforehand, so setting lane 3 must give 0x01 | 0x08 = 0x09 rather
        // than 0x08.
        Module().SetByte(0, 0x10, op.byte, 0x01);
        // Reset after seeding, so the log, transfers and pauses count only the setter's own
        // traffic.
        Reset();
        ASSERT_TRUE(op.call(Under(), 3, true));
        EXPECT_EQ(Module().WrittenBytes(), (Written{{op.byte, 0x09}}));
        const auto transfers = Module().Transfers();
        // Exactly one read then one write; the read is a single byte at the setter's own address.
        ASSERT_EQ(transfers.size(), 2u);
        EXPECT_FALSE(transfers[0].write);
        EXPECT_EQ(transfers[0].page, 0x10);
        EXPECT_EQ(transfers[0].address, op.byte);
        EXPECT_EQ(transfers[0].length, 1);
        EXPECT_EQ(Sim().LogSize(), 5u + 6u); // a one-byte read and a one-byte write
        // The pair of transfers brings exactly two kByteSettle pauses.
        EXPECT_EQ(pacing_.Count(kByteSettle), 2u);

        Reset();
        ASSERT_TRUE(op.call(Under(), 3, false));
        EXPECT_EQ(Module().WrittenBytes(), (Written{{op.byte, 0x01}}));
        // Clearing lane 3 from 0x09 leaves 0x01. The two calls below then give 0x01 | 0x80 = 0x81,
        // and clearing lane 0 leaves 0x80.
        Reset();
        ASSERT_TRUE(op.call(Under(), 7, true));
        ASSERT_TRUE(op.call(Under(), 0, false));
        EXPECT_EQ(Module().Byte(0, 0x10, op.byte), 0x80);
    }
}

// Each lane owns four bits of byte base + lane / 2: the low nibble for even lanes, the high nibble
// for odd lanes. The code is cut to four bits, and the other nibble is kept.
TEST_P(Operations, LaneCodesReplaceOneNibble) {
    const struct {
        int32_t lane;
        int32_t code;
        uint8_t before;
        uint8_t after;
    } cases[] = {
        {5, 7, 0x3A, 0x7A}, {4, 0x1F, 0x3A, 0x3F}, {0, 0, 0xFF, 0xF0}, {7, 0xC, 0x00, 0xC0}, {1, -1, 0x05, 0xF5},
    };
    for (const auto& op : kCodeOperations) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(op.name) + " lane " + std::to_string(c.lane));
            // Two lanes share a byte, so lanes 4 and 5 both land on base + 2.
            const uint16_t byte = static_cast<uint16_t>(op.base + c.lane / 2);
            Module().SetByte(0, 0x10, byte, c.before);
            Reset();
            ASSERT_TRUE(op.call(Under(), c.lane, c.code));
            EXPECT_EQ(Module().WrittenBytes(), (Written{{byte, c.after}}));
        }
    }

    // Two codes in a row for lane 0: the second one stands.
    Module().SetByte(0, 0x10, 156, 0x90);
    ASSERT_TRUE(Under().SetTXInputEqualization(0, 5));
    ASSERT_TRUE(Under().SetTXInputEqualization(0, 2));
    // The nibble is replaced rather than ORed. 0x90 becomes 0x95, then 0x92, not 0x97, and the
    // high nibble 9 stays.
    EXPECT_EQ(Module().Byte(0, 0x10, 156), 0x92);
}

TEST_P(Operations, FailedReadWritesNothing) {
    // The fault falls inside the read's requests, so the setter never reaches its write. The log
    // stops at the read's five entries.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 4, 0, 1});
    EXPECT_FALSE(Under().SetRXOutputDisable(2, true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().LogSize(), 5u);
    EXPECT_TRUE(Module().WrittenBytes().empty());
    // A failed transfer leaves error status 1 behind.
    EXPECT_EQ(Under().GetErrorStatus(), 1);
}

TEST_P(Operations, LanesOutsideTheModuleAreRefused) {
    // Only lanes 0 to 7 are accepted. Negative values, 8 and the int limits are all refused before
    // any request or pause.
    for (int32_t lane : {-1, 8, 15, 16, 31, 32, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(lane);
        for (const auto& op : kBitOperations) {
            EXPECT_FALSE(op.call(Under(), lane, true)) << op.name;
        }
        for (const auto& op : kCodeOperations) {
            EXPECT_FALSE(op.call(Under(), lane, 3)) << op.name;
        }
        EXPECT_EQ(Under().GetErrorStatus(), 1);
    }
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// The whole active configuration comes from one 46-byte read of page 0x10, bytes 128 through 173.
// Each field is decoded from its own byte, as the setters above write it.
TEST_P(Operations, ActiveConfigurationIsOneRead) {
    // Byte 130 = 0x81 sets txOutputDisable for lanes 0 and 7. Byte 128 = 0x04 sets dataPathDeInit
    // for lane 2.
    Module().SetByte(0, 0x10, 130, 0x81);
    // Byte 156 = 0x21 gives lane 0 equalization 1 (low nibble) and lane 1 equalization 2 (high
    // nibble).
    Module().SetByte(0, 0x10, 156, 0x21);
    // Byte 173 is 170 + 7 / 2, holding rxAmplitude for lanes 6 (0xF) and 7 (3).
    Module().SetByte(0, 0x10, 173, 0x3F);
    Module().SetByte(0, 0x10, 128, 0x04);
    TransceiverConfigurationSettings s;
    std::memset(&s, 0, sizeof(s));
    // Only entries 0 to 7 are written, so index 8 keeps what the caller put there.
    s.txOutputDisable[8] = true; // beyond the lanes: stays
    s.txOutputDisable[1] = true; // a lane: overwritten

    ASSERT_TRUE(Under().GetActiveConfiguration(s));
    const bool expected[9] = {true, false, false, false, false, false, false, true, true};
    for (int lane = 0; lane < 9; ++lane) EXPECT_EQ(s.txOutputDisable[lane], expected[lane]) << lane;
    EXPECT_TRUE(s.dataPathDeInit[2]);
    EXPECT_EQ(s.txInputEqualization[0], 1);
    EXPECT_EQ(s.txInputEqualization[1], 2);
    EXPECT_EQ(s.rxAmplitude[6], 0xF);
    EXPECT_EQ(s.rxAmplitude[7], 3);

    const auto transfers = Module().Transfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].address, 128);
    EXPECT_EQ(transfers[0].length, 46);
    EXPECT_EQ(transfers[0].page, 0x10);
    EXPECT_EQ(transfers[0].bank, 0);

    // A failed read leaves the record as it was.
    TransceiverConfigurationSettings before;
    std::memcpy(&before, &s, sizeof(s));
    // With the read lost, the call must return false and leave every byte of the record untouched.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 4, 0, 1});
    EXPECT_FALSE(Under().GetActiveConfiguration(s));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof(s)), 0);
}

// Each requested page fills 128 consecutive uint16_t values, one per byte, in the order of the
// codes. The lower page is read from address 0, upper pages from address 128.
TEST_P(Operations, MsaPagesArrive128BytesEach) {
    std::vector<uint8_t> lower(128), upper10(128), upper06(128);
    for (int i = 0; i < 128; ++i) {
        lower[i] = static_cast<uint8_t>(i);
        upper10[i] = static_cast<uint8_t>(0x80 + i);
        upper06[i] = static_cast<uint8_t>(0xFF - i);
    }
    Module().SetBytes(0, 0x00, 0, lower);
    Module().SetBytes(0, 0x10, 128, upper10);
    Module().SetBytes(0, 0x06, 128, upper06);

    // Code 7 is fetched from page 0x06, as the third transfer below shows.
    TRANSCEIVERPAGE codes[3] = {TRANSCEIVERPAGE_LOWER, TRANSCEIVERPAGE_UPPER_10, static_cast<TRANSCEIVERPAGE>(7)};
    // One extra slot holding 0xEEEE proves that nothing is written past count × 128 values.
    std::vector<uint16_t> values(3 * 128 + 1, 0xEEEE);
    ASSERT_TRUE(Under().GetMSAValues(codes, values.data(), 3));
    for (int j = 0; j < 128; ++j) {
        ASSERT_EQ(values[j], lower[j]) << j;
        ASSERT_EQ(values[128 + j], upper10[j]) << j;
        ASSERT_EQ(values[256 + j], upper06[j]) << j;
    }
    EXPECT_EQ(values[384], 0xEEEE);
    const auto transfers = Module().Transfers();
    ASSERT_EQ(transfers.size(), 3u);
    EXPECT_EQ(transfers[2].page, 0x06);
    EXPECT_EQ(transfers[2].address, 128);

    // A count of 0 does nothing at all.
    Reset();
    // With a count of 0, null arrays are accepted and no request is sent.
    EXPECT_TRUE(Under().GetMSAValues(nullptr, nullptr, 0));
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// Values reach the caller only when every page has been read. A failure on any page leaves the
// whole output array unchanged.
TEST_P(Operations, MsaPagesAllOrNothing) {
    Module().SetBytes(0, 0x00, 0, std::vector<uint8_t>(128, 0x11));
    TRANSCEIVERPAGE codes[2] = {TRANSCEIVERPAGE_LOWER, TRANSCEIVERPAGE_UPPER_11};
    std::vector<uint16_t> values(256, 0xEEEE);

    // The second page's fetch is lost: the first page is dropped too.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 9, 0, 1});
    EXPECT_FALSE(Under().GetMSAValues(codes, values.data(), 2));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(values, std::vector<uint16_t>(256, 0xEEEE));

    // A code naming no page is refused before any transfer.
    Reset();
    // An unknown page code or a null output array fails before any traffic and sets error status
    // 1.
    TRANSCEIVERPAGE bad[2] = {TRANSCEIVERPAGE_LOWER, static_cast<TRANSCEIVERPAGE>(-3)};
    EXPECT_FALSE(Under().GetMSAValues(bad, values.data(), 2));
    EXPECT_FALSE(Under().GetMSAValues(codes, nullptr, 2));
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(Under().GetErrorStatus(), 1);
}

// Each pin code writes one word at pin base + offset. QSFP-DD uses codes 0 to 4 from 0x18000, OSFP
// codes 10 to 13 from 0x1801A. Only the listed codes for the module's own form factor are
// accepted.
TEST_P(Operations, ControlPins) {
    struct PinCase {
        int32_t code;
        uint32_t offset;
        uint16_t wordWhenOn;
    };
    // Code 2 is inverted: on writes 0 and off writes 1 at 0x18004.
    const std::vector<PinCase> qsfpDd = {{0, 0, 1}, {1, 2, 1}, {2, 4, 0}, {3, 6, 1}, {4, 8, 1}};
    const std::vector<PinCase> osfp = {{10, 2, 1}, {11, 0, 1}, {12, 4, 1}, {13, 6, 1}};
    const uint32_t pinBase = IsQsfpDd() ? 0x18000 : 0x1801A;
    for (const auto& c : IsQsfpDd() ? qsfpDd : osfp) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::to_string(c.code) + (on ? " on" : " off"));
            Reset();
            ASSERT_TRUE(Under().SetControlPin(static_cast<HWSIGNALCNTRL>(c.code), on));
            // Off writes the opposite word, 1 - wordWhenOn. For example, OSFP code 11 off writes 0
            // at 0x1801A.
            const uint16_t word = on ? c.wordWhenOn : static_cast<uint16_t>(1 - c.wordWhenOn);
            EXPECT_EQ(zttest::WordWrites(Sim().Log()), (std::vector<WordWrite>{{pinBase + c.offset, word}}));
            EXPECT_EQ(Sim().Word(pinBase + c.offset), word);
        }
    }

    // The other form factor's codes, and codes of neither, write nothing.
    Reset();
    for (const auto& c : IsQsfpDd() ? osfp : qsfpDd) {
        EXPECT_FALSE(Under().SetControlPin(static_cast<HWSIGNALCNTRL>(c.code), true)) << c.code;
    }
    for (int32_t code : {-1, 5, 9, 14, 100}) {
        EXPECT_FALSE(Under().SetControlPin(static_cast<HWSIGNALCNTRL>(code), true)) << code;
    }
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(Under().GetErrorStatus(), 1);
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// Pin writes use the pin base set through SetAddress, not the default one. For OSFP, code 12 on
// writes 1 at 0x1801A + 0x250 + 4 = 0x1826E.
TEST_P(Operations, ControlPinsFollowARewrittenPinBase) {
    const uint32_t pinBase = (IsQsfpDd() ? 0x18000 : 0x1801A) + 0x250;
    Under().SetAddress(FORMFACTOR_PIN_BASE, static_cast<COMMON_ADDR>(pinBase));
    const auto code = static_cast<HWSIGNALCNTRL>(IsQsfpDd() ? 2 : 12);
    ASSERT_TRUE(Under().SetControlPin(code, true));
    EXPECT_EQ(zttest::WordWrites(Sim().Log()),
              (std::vector<WordWrite>{{pinBase + 4, static_cast<uint16_t>(IsQsfpDd() ? 0 : 1)}}));
}

// The adapter-mode word always goes to 0x1802A, whatever mailbox and pin bases have been set.
TEST_P(Operations, ExternalAdapterModeIsOneRegisterForEveryModule) {
    // The second module of a daughter-card type still switches the one register.
    Under().SetAddress(FORMFACTOR_MAILBOX_BASE, static_cast<COMMON_ADDR>(0x18350));
    Under().SetAddress(FORMFACTOR_PIN_BASE, static_cast<COMMON_ADDR>(0x18250));
    ASSERT_TRUE(Under().SetExternalAdapterMode(true));
    ASSERT_TRUE(Under().SetExternalAdapterMode(false));
    EXPECT_EQ(zttest::WordWrites(Sim().Log()), (std::vector<WordWrite>{{0x1802A, 1}, {0x1802A, 0}}));

    Reset();
    // The very next request is lost, so the single write fails and sets error status 1.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber(), 0, 1});
    EXPECT_FALSE(Under().SetExternalAdapterMode(true));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Under().GetErrorStatus(), 1);
}

// The parameter false builds an OSFP module and true a QSFP-DD module, and the suites are named
// Osfp and QsfpDd.
INSTANTIATE_TEST_SUITE_P(Modules, Operations, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "QsfpDd" : "Osfp"); });

} // namespace
