// Module classes without an instrument: the factory's tables, what each class starts with, the
// refusals of the placeholder classes and the pure lane arithmetic.
#include "modules/CmisModule.h"
#include "modules/ITransceiverFactory.h"
#include "modules/OSFP.h"
#include "modules/QDD.h"
#include "modules/QSFP.h"
#include "modules/SFP_DD.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <typeinfo>

namespace {

using namespace ZT::BertAcquisitionManager;

// The four classes the factory tables can name.
enum class Kind { OSFP, QDD, QSFP, SFP_DD };

// Tries each class by dynamic_cast, and anything that is none of the first three falls through to
// SFP_DD. The EXPECT fails the test if that object is not really an SFP_DD.
Kind KindOf(const ITransceiver& module) {
    if (dynamic_cast<const OSFP*>(&module)) return Kind::OSFP;
    if (dynamic_cast<const QDD*>(&module)) return Kind::QDD;
    if (dynamic_cast<const QSFP*>(&module)) return Kind::QSFP;
    EXPECT_NE(dynamic_cast<const SFP_DD*>(&module), nullptr);
    return Kind::SFP_DD;
}

// With no connection, the factory maps 0 and 2 to OSFP, 1 to QDD and 3 to QSFP. Values from 4 up
// to 0xFFFF give SFP_DD, and negative values, down to INT32_MIN, give OSFP.
TEST(ModuleFactory, AdapterTypeTable) {
    const struct {
        int32_t type;
        Kind kind;
    } cases[] = {
        {0, Kind::OSFP}, {1, Kind::QDD},    {2, Kind::OSFP},   {3, Kind::QSFP},     {4, Kind::SFP_DD},
        {7, Kind::SFP_DD}, {0xFFFF, Kind::SFP_DD}, {-1, Kind::OSFP}, {INT32_MIN, Kind::OSFP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The factory returns a raw pointer, and the unique_ptr takes ownership so each case
        // deletes its module.
        std::unique_ptr<ITransceiver> module(
            ITransceiverFactory::getAdapterTransceiver(nullptr, static_cast<ADAPTERTYPE>(c.type)));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(KindOf(*module), c.kind);
    }
}

// Daughter-card type 0 maps to OSFP, and every other value tried, including -1 and 2, gives QDD.
TEST(ModuleFactory, DaughterCardTypeTable) {
    const struct {
        int32_t type;
        Kind kind;
    } cases[] = {{0, Kind::OSFP}, {1, Kind::QDD}, {-1, Kind::QDD}, {2, Kind::QDD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<ITransceiver> module(
            ITransceiverFactory::getDaughterCardTransceiver(nullptr, static_cast<DAUGHTERCARDTYPE>(c.type)));
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(KindOf(*module), c.kind);
    }
}

// OSFP and QDD start with eight lanes and the same mailbox base 0x18100 but different pin bases.
// QSFP has four lanes, SFP_DD two, and neither has addresses. Every class starts with error status
// 1.
TEST(ModuleClasses, StartWithTheirLanesAddressesAndStatusOne) {
    using Map = std::map<FORMFACTOROPERATION, COMMON_ADDR>;
    const struct {
        std::function<ITransceiver*()> make;
        int lanes;
        Map addresses;
    } cases[] = {
        {[] { return new OSFP(nullptr); }, 8,
         Map{{FORMFACTOR_MAILBOX_BASE, COMMON_ADDR(0x18100)}, {FORMFACTOR_PIN_BASE, COMMON_ADDR(0x1801A)}}},
        {[] { return new QDD(nullptr); }, 8,
         Map{{FORMFACTOR_MAILBOX_BASE, COMMON_ADDR(0x18100)}, {FORMFACTOR_PIN_BASE, COMMON_ADDR(0x18000)}}},
        {[] { return new QSFP(nullptr); }, 4, Map{}},
        {[] { return new SFP_DD(nullptr); }, 2, Map{}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ITransceiver> module(c.make());
        // typeid on a reference names the dynamic class, so each trace shows which class failed.
        const ITransceiver& object = *module;
        SCOPED_TRACE(typeid(object).name());
        EXPECT_EQ(module->LaneCount(), c.lanes);
        EXPECT_EQ(module->AddressMap(), c.addresses);
        EXPECT_EQ(module->GetErrorStatus(), 1);
    }
}

// SetAddress replaces an entry that already exists rather than adding one, so the map keeps two
// entries, now holding the new values.
TEST(ModuleClasses, AddressesCanBeRewritten) {
    QDD module(nullptr);
    module.SetAddress(FORMFACTOR_MAILBOX_BASE, static_cast<COMMON_ADDR>(0x18350));
    module.SetAddress(FORMFACTOR_PIN_BASE, static_cast<COMMON_ADDR>(0x18250));
    int address = 0;
    ASSERT_TRUE(module.LookUpAddress(FORMFACTOR_MAILBOX_BASE, address));
    EXPECT_EQ(address, 0x18350);
    ASSERT_TRUE(module.LookUpAddress(FORMFACTOR_PIN_BASE, address));
    EXPECT_EQ(address, 0x18250);
    EXPECT_EQ(module.AddressMap().size(), 2u);
}

// Every operation but GetErrorStatus, called with harmless arguments.
const std::function<bool(ITransceiver&)> kEveryOperation[] = {
    [](ITransceiver& m) { uint16_t w[1]; return m.TransceiverSequentialRead(0, 0x10, 128, 1, w); },
    [](ITransceiver& m) { uint16_t w[1] = {}; return m.TransceiverSequentialWrite(0, 0x10, 128, 1, w); },
    [](ITransceiver& m) { return m.SetTXOutputDisable(0, true); },
    [](ITransceiver& m) { return m.SetTXDataPathDeInit(0, true); },
    [](ITransceiver& m) { return m.SetTXForceSquelch(0, true); },
    [](ITransceiver& m) { return m.SetTXSquelchDisable(0, true); },
    [](ITransceiver& m) { return m.SetTXPolarityFlip(0, true); },
    [](ITransceiver& m) { return m.SetTXInputEqualization(0, 1); },
    [](ITransceiver& m) { TransceiverConfigurationSettings s{}; return m.GetActiveConfiguration(s); },
    [](ITransceiver& m) { return m.SetRXPolarityFlip(0, true); },
    [](ITransceiver& m) { return m.SetRXSquelchDisable(0, true); },
    [](ITransceiver& m) { return m.SetRXOutputDisable(0, true); },
    [](ITransceiver& m) { return m.SetRXPreCursor(0, 1); },
    [](ITransceiver& m) { return m.SetRXPostCursor(0, 1); },
    [](ITransceiver& m) { return m.SetRXAmplitude(0, RXAMPLITUDE_CODE_1); },
    [](ITransceiver& m) { return m.SetControlPin(HWSIGNALCNTRL_QSFP_DD_0, true); },
    [](ITransceiver& m) { TRANSCEIVERPAGE p[1] = {}; uint16_t v[128]; return m.GetMSAValues(p, v, 1); },
    [](ITransceiver& m) { return m.SetExternalAdapterMode(true); },
};

// The two placeholder classes and the base class itself fail each of the operations listed above,
// and report status 8 after every one of them.
TEST(ModuleClasses, PlaceholdersRefuseEveryOperationWithStatus8) {
    QSFP qsfp(nullptr);
    SFP_DD sfpDd(nullptr);
    ITransceiver base(nullptr);
    // The first cast makes the braced list an initializer_list of ITransceiver pointers; without
    // it the element types would differ.
    for (ITransceiver* module : {static_cast<ITransceiver*>(&qsfp), static_cast<ITransceiver*>(&sfpDd), &base}) {
        const ITransceiver& object = *module;
        SCOPED_TRACE(typeid(object).name());
        int index = 0;
        for (const auto& operation : kEveryOperation) {
            // The index names the failing entry of kEveryOperation by its position.
            SCOPED_TRACE(index++);
            EXPECT_FALSE(operation(*module));
            EXPECT_EQ(module->GetErrorStatus(), 8);
        }
    }
}

// OSFP and QDD with no connection also fail every operation, but they report 1, the status they
// start with, not 8.
TEST(ModuleClasses, WorkingClassesFailWithStatus1WithoutAnInstrument) {
    OSFP osfp(nullptr);
    QDD qdd(nullptr);
    for (ITransceiver* module : {static_cast<ITransceiver*>(&osfp), static_cast<ITransceiver*>(&qdd)}) {
        const ITransceiver& object = *module;
        SCOPED_TRACE(typeid(object).name());
        for (const auto& operation : kEveryOperation) {
            EXPECT_FALSE(operation(*module));
            EXPECT_EQ(module->GetErrorStatus(), 1);
        }
    }
}

// ---- Lane arithmetic -------------------------------------------------------------------------

TEST(LaneArithmetic, BitsAndNibbles) {
    // WithLaneBit sets or clears bit `lane` of the word, so setting lane 3 in 0x01 gives 0x09.
    EXPECT_EQ(WithLaneBit(0x01, 3, true), 0x09);
    EXPECT_EQ(WithLaneBit(0x09, 3, false), 0x01);
    EXPECT_EQ(WithLaneBit(0x0180, 7, false), 0x0100); // the high byte travels as read
    EXPECT_EQ(WithLaneBit(0x00, 0, true), 0x01);

    // Even lanes use the low nibble and odd lanes the high one. The code is masked to four bits
    // and only the low byte comes back. For 0x3A, lane 5 with code 7 gives 0x7A and lane 4 with
    // 0x1F gives 0x3F; 0x1234 with lane 0 and code 5 gives 0x35.
    const struct {
        uint16_t word;
        int lane;
        int32_t code;
        uint16_t expected;
    } nibbles[] = {
        {0x3A, 5, 7, 0x7A},   {0x3A, 4, 0x1F, 0x3F}, {0x3A, 4, 0, 0x30},  {0x3A, 7, 0, 0x0A},
        {0x1234, 0, 5, 0x35}, {0xFF, 1, -1, 0xFF},   {0x00, 6, 0x12, 0x02},
    };
    for (const auto& c : nibbles) {
        SCOPED_TRACE(c.lane);
        EXPECT_EQ(WithLaneNibble(c.word, c.lane, c.code), c.expected);
    }
}

// Codes 0 to 7 follow a fixed table: code 0 is the lower page from byte 0, and the rest are pages
// from byte 128. 0x100 is the largest code accepted and gives page 0xFF, while 0x101 and negative
// codes fail.
TEST(LaneArithmetic, PageCodes) {
    const struct {
        int32_t code;
        bool valid;
        uint16_t page;
        uint16_t firstByte;
    } cases[] = {
        {0, true, 0x00, 0},     {1, true, 0x00, 128},  {2, true, 0x01, 128},   {3, true, 0x02, 128},
        {4, true, 0x03, 128},   {5, true, 0x10, 128},  {6, true, 0x11, 128},   {7, true, 0x06, 128},
        {0x100, true, 0xFF, 128}, {0x101, false, 0, 0}, {-1, false, 0, 0},     {INT32_MIN, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Outputs start at 0xAAAA but are compared only for valid codes, so what a refusal writes
        // is not checked.
        uint16_t page = 0xAAAA;
        uint16_t firstByte = 0xAAAA;
        EXPECT_EQ(PageWindow(c.code, page, firstByte), c.valid);
        if (c.valid) {
            EXPECT_EQ(page, c.page);
            EXPECT_EQ(firstByte, c.firstByte);
        }
    }
}

// Byte b of the page sits in words[b - 128], one byte per word. Bytes 128-139 hold one bit per
// lane. From byte 156 each byte holds two lanes, in four-byte groups: equalisation from 156,
// pre-cursor from 162, post-cursor from 166 and amplitude from 170.
TEST(LaneArithmetic, ActiveConfigurationDecode) {
    uint16_t words[46] = {};
    auto at = [&](int byte) -> uint16_t& { return words[byte - 128]; };
    at(128) = 0x03;  // data path de-init lanes 0, 1
    at(129) = 0x80;  // tx polarity lane 7
    at(130) = 0x81;  // tx output disable lanes 0, 7
    at(131) = 0x10;
    at(132) = 0x04;
    at(137) = 0x02;
    at(138) = 0x40;
    at(139) = 0x20;
    at(156) = 0x21;  // tx equalisation lanes 0 = 1, 1 = 2
    at(159) = 0xF7;  // lanes 6 = 7, 7 = 15
    at(162) = 0x54;
    at(169) = 0x0C;
    at(170) = 0x3A;
    at(173) = 0x10;

    TransceiverConfigurationSettings s;
    // Filling the struct with 0xAB makes any entry the decode does not write stand out.
    std::memset(&s, 0xAB, sizeof(s));
    DecodeActiveConfiguration(words, 8, s);

    auto lanes = [](std::initializer_list<int> on) {
        std::array<bool, 8> bits{};
        for (int lane : on) bits[lane] = true;
        return bits;
    };
    auto bools = [](const bool* field) {
        std::array<bool, 8> bits{};
        std::copy(field, field + 8, bits.begin());
        return bits;
    };
    EXPECT_EQ(bools(s.dataPathDeInit), lanes({0, 1}));
    EXPECT_EQ(bools(s.txPolarityFlip), lanes({7}));
    EXPECT_EQ(bools(s.txOutputDisable), lanes({0, 7}));
    EXPECT_EQ(bools(s.txSquelchDisable), lanes({4}));
    EXPECT_EQ(bools(s.txForceSquelch), lanes({2}));
    EXPECT_EQ(bools(s.rxPolarityFlip), lanes({1}));
    EXPECT_EQ(bools(s.rxOutputDisable), lanes({6}));
    EXPECT_EQ(bools(s.rxSquelchDisable), lanes({5}));
    EXPECT_EQ(s.txInputEqualization[0], 1);
    EXPECT_EQ(s.txInputEqualization[1], 2);
    EXPECT_EQ(s.txInputEqualization[6], 7);
    EXPECT_EQ(s.txInputEqualization[7], 15);
    // Byte 162 = 0x54 gives pre-cursor 4 on lane 0 and 5 on lane 1. Byte 169 = 0x0C puts 0xC on
    // lane 6 and 0 on lane 7.
    EXPECT_EQ(s.rxPreCursor[0], 4);
    EXPECT_EQ(s.rxPreCursor[1], 5);
    EXPECT_EQ(s.rxPostCursor[6], 0xC);
    EXPECT_EQ(s.rxPostCursor[7], 0);
    // Byte 170 = 0x3A gives amplitude 0xA on lane 0 and 3 on lane 1, and byte 173 = 0x10 gives 1
    // on lane 7.
    EXPECT_EQ(s.rxAmplitude[0], 0xA);
    EXPECT_EQ(s.rxAmplitude[1], 3);
    EXPECT_EQ(s.rxAmplitude[7], 1);

    // Entries 8-15 are not written.
    const std::string untouched(32, '\xAB');
    // The raw bytes after entry 7 are compared with the 0xAB fill, and the amplitude check spans
    // 32 bytes.
    EXPECT_EQ(std::memcmp(&s.txOutputDisable[8], untouched.data(), 8), 0);
    EXPECT_EQ(std::memcmp(&s.rxSquelchDisable[8], untouched.data(), 8), 0);
    EXPECT_EQ(std::memcmp(&s.txInputEqualization[8], untouched.data(), 8), 0);
    EXPECT_EQ(std::memcmp(&s.rxAmplitude[8], untouched.data(), 32), 0);
}

// With a lane count of 4, byte 130 = 0xFF sets lanes 0-3. s is value-initialised, so a lane that
// is not written reads false.
TEST(LaneArithmetic, ActiveConfigurationFollowsTheLaneCountForBits) {
    uint16_t words[46] = {};
    words[130 - 128] = 0xFF;
    words[156 - 128] = 0x21;
    TransceiverConfigurationSettings s{};
    DecodeActiveConfiguration(words, 4, s);
    EXPECT_TRUE(s.txOutputDisable[3]);
    EXPECT_FALSE(s.txOutputDisable[4]); // beyond the lane count: left as it was
    EXPECT_EQ(s.txInputEqualization[1], 2); // the nibble fields always cover eight lanes
}

} // namespace
