// Module memory through the instrument's two-wire mailbox, checked exchange by exchange on the
// simulated instrument, with the module behind it executing the transfers.
#include "modules/OSFP.h"
#include "modules/QDD.h"
#include "tests/modules/ModuleFixture.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::WordWrite;

// One parameter set: the class to build, the mailbox base it uses, and the index of the simulated
// module that serves that base.
struct MailboxCase {
    const char* name;
    bool qsfpDd;
    uint32_t mailbox;
    int module; // which simulated module sits there
};

class Mailbox : public zttest::ModuleTest, public ::testing::WithParamInterface<MailboxCase> {
protected:
    // Both classes start at the first mailbox, so the base is rewritten only for the second-card
    // cases.
    std::unique_ptr<ITransceiver> Make() {
        const MailboxCase& c = GetParam();
        std::unique_ptr<ITransceiver> module;
        if (c.qsfpDd) {
            module = std::make_unique<QDD>(Connection());
        } else {
            module = std::make_unique<OSFP>(Connection());
        }
        if (c.mailbox != kFirstMailbox) {
            module->SetAddress(FORMFACTOR_MAILBOX_BASE, static_cast<COMMON_ADDR>(c.mailbox));
        }
        return module;
    }
    // The simulated module that answers this case's mailbox.
    ztsim::SimModule& Behind() { return Module(GetParam().module); }
    uint32_t M() const { return GetParam().mailbox; }

    // The four header writes that open every transfer: byte address, length, page and bank, at
    // offsets 0, 2, 4 and 6 of the mailbox.
    std::vector<WordWrite> Header(uint16_t address, uint16_t length, uint16_t page, uint16_t bank) const {
        return {{M() + 0, address}, {M() + 2, length}, {M() + 4, page}, {M() + 6, bank}};
    }
};

// A 46-byte read is four header writes, then one stream read at offset 8 of 92 bytes, two per
// module byte. Each byte lands in the low half of its word. The status stays 1 after success, and
// reads take no pauses.
TEST_P(Mailbox, ReadWritesTheHeaderThenFetchesOneWordPerByte) {
    std::vector<uint8_t> bytes(46);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    Behind().SetBytes(0, 0x10, 128, bytes);
    auto module = Make();
    // Cleared after construction, so the log holds only the read's requests.
    ClearLog();

    std::vector<uint16_t> words(48, 0xEEEE);
    ASSERT_TRUE(module->TransceiverSequentialRead(0, 0x10, 128, 46, words.data()));
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(words[i], bytes[i]) << i;
    EXPECT_EQ(words[46], 0xEEEE); // nothing beyond the length

    auto log = Sim().Log();
    ASSERT_EQ(log.size(), 5u);
    const auto read = log.back();
    log.pop_back();
    EXPECT_EQ(zttest::WordWrites(log), Header(128, 46, 0x10, 0));
    EXPECT_EQ(read.kind, ztsim::RequestKind::StreamRead);
    ASSERT_EQ(read.blocks.size(), 1u);
    EXPECT_EQ(read.blocks[0].address, M() + 8);
    EXPECT_EQ(read.blocks[0].length, 92);
    EXPECT_EQ(module->GetErrorStatus(), 1);
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// The same page holds different bytes in banks 2 and 0. A byte below 128 is found whatever page
// and bank are given.
TEST_P(Mailbox, ReadReachesBanksAndTheLowerPage) {
    Behind().SetByte(2, 0x11, 200, 0x5A);
    Behind().SetByte(0, 0x11, 200, 0x11);
    Behind().SetByte(0, 0x00, 3, 0x33);
    auto module = Make();
    uint16_t word = 0;
    ASSERT_TRUE(module->TransceiverSequentialRead(2, 0x11, 200, 1, &word));
    EXPECT_EQ(word, 0x5A);
    ASSERT_TRUE(module->TransceiverSequentialRead(0, 0x11, 200, 1, &word));
    EXPECT_EQ(word, 0x11);
    ASSERT_TRUE(module->TransceiverSequentialRead(5, 0x10, 3, 1, &word)); // the lower page ignores page and bank
    EXPECT_EQ(word, 0x33);
}

// After the header, each byte is sent as its address at offset 0, then its word at offset 8. The
// module keeps only the low byte, so 0x0133 stores 0x33. Each byte brings two 20 ms pauses, six
// for three bytes.
TEST_P(Mailbox, WriteSendsAddressAndDataPerByteWithTwoPauses) {
    auto module = Make();
    ClearLog();
    uint16_t words[3] = {0x0011, 0x0022, 0x0133};
    ASSERT_TRUE(module->TransceiverSequentialWrite(1, 0x10, 140, 3, words));

    // OSFP announces one byte per transfer, QSFP-DD the whole count.
    std::vector<WordWrite> expected = Header(140, GetParam().qsfpDd ? 3 : 1, 0x10, 1);
    for (uint16_t k = 0; k < 3; ++k) {
        expected.push_back({M() + 0, static_cast<uint16_t>(140 + k)});
        expected.push_back({M() + 8, words[k]});
    }
    EXPECT_EQ(zttest::WordWrites(Sim().Log()), expected);
    EXPECT_EQ(Behind().Bytes(1, 0x10, 140, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33})); // low bytes only

    EXPECT_EQ(pacing_.Pauses().size(), 6u);
    EXPECT_EQ(pacing_.Count(kByteSettle), 6u);
}

// A count of zero still sends the header, and for a read also a zero-length fetch. Both calls
// return true, the buffer is untouched, and the OSFP write header still announces a length of 1.
TEST_P(Mailbox, EmptyTransfersStillSendTheHeader) {
    auto module = Make();
    ClearLog();
    uint16_t sentinel = 0xBEEF;
    ASSERT_TRUE(module->TransceiverSequentialRead(0, 0, 7, 0, &sentinel));
    EXPECT_EQ(sentinel, 0xBEEF);
    // A read of no bytes waits for no reply: the request may still be on its way.
    ASSERT_TRUE(zttest::Eventually([&] { return Sim().LogSize() >= 5; }));
    auto log = Sim().Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4].kind, ztsim::RequestKind::StreamRead);
    ASSERT_EQ(log[4].blocks.size(), 1u);
    EXPECT_EQ(log[4].blocks[0].address, M() + 8);
    EXPECT_EQ(log[4].blocks[0].length, 0);

    ClearLog();
    // A null buffer is accepted here because no byte is written; with a count of 1 the same call
    // is refused.
    ASSERT_TRUE(module->TransceiverSequentialWrite(0, 0, 7, 0, nullptr));
    const std::vector<WordWrite> header = Header(7, GetParam().qsfpDd ? 0 : 1, 0, 0);
    // Writes are not answered: the last may still be on its way.
    ASSERT_TRUE(zttest::Eventually([&] { return zttest::WordWrites(Sim().Log()).size() >= header.size(); }));
    EXPECT_EQ(zttest::WordWrites(Sim().Log()), header);
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// A lost reply to a data word ends the write after that byte, unlike a lost address word. Bytes
// 153 and 154 are never sent, and the status stays 1.
TEST_P(Mailbox, DataFailureStopsTheWriteAfterThatByte) {
    auto module = Make();
    ClearLog();
    // Header 1-4, then address and data of bytes 0, 1, 2: the data word of byte 2 is request 10.
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 9, 0, 1});
    uint16_t words[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(module->TransceiverSequentialWrite(0, 0x10, 150, 5, words));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(module->GetErrorStatus(), 1);

    const auto writes = zttest::WordWrites(Sim().Log());
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_EQ(writes[8], (WordWrite{M() + 0, 152}));
    EXPECT_EQ(writes[9], (WordWrite{M() + 8, 3}));
    EXPECT_EQ(Behind().Bytes(0, 0x10, 153, 2), (std::vector<uint8_t>{0, 0})); // never attempted
    EXPECT_EQ(pacing_.Count(kByteSettle), 6u); // byte 2 still gets both its pauses
}

// A lost reply to the address word of byte 0 is ignored. The call succeeds, and all eight
// requests, the header plus two per byte, are still sent.
TEST_P(Mailbox, LostAddressWordDoesNotStopTheWrite) {
    auto module = Make();
    ClearLog();
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 4, 0, 1}); // address of byte 0
    uint16_t words[2] = {7, 8};
    EXPECT_TRUE(module->TransceiverSequentialWrite(0, 0x10, 150, 2, words));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().LogSize(), 8u);
}

// Each transfer opens with its four header writes, so NextRequestNumber() + 3 below targets the
// bank word, while NextRequestNumber() targets the address word.
TEST_P(Mailbox, TheBankWordDecidesTheHeader) {
    auto module = Make();
    Behind().SetByte(0, 0x10, 130, 0x42);
    uint16_t word = 0xEEEE;

    // A lost address word does not stop the read.
    ClearLog();
    int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber(), 0, 1});
    EXPECT_TRUE(module->TransceiverSequentialRead(0, 0x10, 130, 1, &word));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(word, 0x42);
    EXPECT_EQ(Sim().LogSize(), 5u);

    // A lost bank word ends it before the data is fetched, buffer untouched.
    word = 0xEEEE;
    ClearLog();
    rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 3, 0, 1});
    EXPECT_FALSE(module->TransceiverSequentialRead(0, 0x10, 130, 1, &word));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(word, 0xEEEE);
    EXPECT_EQ(Sim().LogSize(), 4u);

    // Likewise for a write: nothing reaches the module.
    ClearLog();
    Module(GetParam().module).ClearTransfers();
    rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 3, 0, 1});
    // The same word serves as the one-byte data buffer. No pause follows, since no byte gets sent.
    EXPECT_FALSE(module->TransceiverSequentialWrite(0, 0x10, 130, 1, &word));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(Sim().LogSize(), 4u);
    EXPECT_TRUE(Behind().Transfers().empty());
    EXPECT_TRUE(pacing_.Pauses().empty());
}

// The fault hits the fifth request, the fetch itself, so no data is copied into the buffer.
TEST_P(Mailbox, FailedFetchLeavesTheBufferAlone) {
    auto module = Make();
    ClearLog();
    const int rule = Sim().AddFault({ztsim::Fault::NoReply, NextRequestNumber() + 4, 0, 1});
    std::vector<uint16_t> words(4, 0xEEEE);
    EXPECT_FALSE(module->TransceiverSequentialRead(0, 0x10, 128, 4, words.data()));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(words, std::vector<uint16_t>(4, 0xEEEE));
    EXPECT_EQ(module->GetErrorStatus(), 1);
}

// Words 0 and 127 come from the 128-byte page set up here. Word 511 lies past it and reads 0, and
// word 512 shows nothing is written past the count.
TEST_P(Mailbox, ReadsAreLimitedToOneReply) {
    auto module = Make();
    std::vector<uint8_t> page(128);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i + 1);
    Behind().SetBytes(0, 0x00, 0, page);

    // 512 bytes fill the 1024-byte reply exactly.
    ClearLog();
    std::vector<uint16_t> words(513, 0xEEEE);
    ASSERT_TRUE(module->TransceiverSequentialRead(0, 0x00, 0, 512, words.data()));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[127], 128);
    EXPECT_EQ(words[511], 0);
    EXPECT_EQ(words[512], 0xEEEE);
    EXPECT_EQ(Sim().Log().back().blocks[0].length, 1024);

    // One more is refused before any traffic, as are missing buffers.
    ClearLog();
    // 0xFFFF is refused by the same limit. The status reads 1 afterwards, as it does after a
    // successful read.
    EXPECT_FALSE(module->TransceiverSequentialRead(0, 0x00, 0, 513, words.data()));
    EXPECT_FALSE(module->TransceiverSequentialRead(0, 0x00, 0, 0xFFFF, words.data()));
    EXPECT_FALSE(module->TransceiverSequentialRead(0, 0x00, 0, 1, nullptr));
    EXPECT_FALSE(module->TransceiverSequentialWrite(0, 0x00, 0, 1, nullptr));
    EXPECT_EQ(module->GetErrorStatus(), 1);
    EXPECT_EQ(Sim().LogSize(), 0u);
    EXPECT_EQ(words[512], 0xEEEE);
}

// Each class runs against both mailboxes, the second one served by module 1. The lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Modules, Mailbox,
    ::testing::Values(MailboxCase{"OsfpFirst", false, 0x18100, 0}, MailboxCase{"QsfpDdFirst", true, 0x18100, 0},
                      MailboxCase{"OsfpSecondCard", false, 0x18350, 1},
                      MailboxCase{"QsfpDdSecondCard", true, 0x18350, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class Mailboxes : public zttest::ModuleTest {};

// The two mailboxes are independent: a module's traffic reaches only its own.
TEST_F(Mailboxes, SecondLeavesTheFirstAlone) {
    // Only the second module stores the byte, and the first sees no transfer. Every request
    // address lies in [0x18350, 0x1835A), which covers the header words and the data word at
    // offset 8.
    QDD second(Connection());
    second.SetAddress(FORMFACTOR_MAILBOX_BASE, static_cast<COMMON_ADDR>(0x18350));
    uint16_t word = 0x77;
    ASSERT_TRUE(second.TransceiverSequentialWrite(0, 0x10, 130, 1, &word));
    EXPECT_EQ(Module(1).Byte(0, 0x10, 130), 0x77);
    EXPECT_EQ(Module(0).Byte(0, 0x10, 130), 0);
    EXPECT_TRUE(Module(0).Transfers().empty());
    for (const auto& request : Sim().Log()) {
        ASSERT_EQ(request.blocks.size(), 1u);
        EXPECT_GE(request.blocks[0].address, 0x18350u);
        EXPECT_LT(request.blocks[0].address, 0x1835Au);
    }
}

} // namespace
