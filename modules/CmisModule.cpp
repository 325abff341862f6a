/*
 * Implements the CMIS module access that OSFP and QSFP-DD share, through an instrument mailbox.
 * Each transfer first writes a four-word header (address, length, page, bank), then either reads
 * the data register in one block or writes it one byte at a time with pauses. Lane controls are a
 * read-modify-write of one byte of page 10h, using the pure helpers WithLaneBit and
 * WithLaneNibble. Whole pages go through PageWindow. A FormFactor table supplies the pin registers
 * and the header length rule. The transceiver supplies the connection, the lane count and the
 * mailbox and pin base addresses.
 */
#include "modules/CmisModule.h"

#include "core/Pacing.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Each entry is a control pin, its word offset from the pin base and whether it is active low;
// SetControlPin searches this table linearly.
constexpr ControlPin kOsfpPins[] = {
    {HWSIGNALCNTRL_OSFP_10, 2, false},
    {HWSIGNALCNTRL_OSFP_11, 0, false},
    {HWSIGNALCNTRL_OSFP_12, 4, false},
    {HWSIGNALCNTRL_OSFP_13, 6, false},
};

// Only QSFP_DD_2 is active low, so switching it on writes 0.
constexpr ControlPin kQsfpDdPins[] = {
    {HWSIGNALCNTRL_QSFP_DD_0, 0, false},
    {HWSIGNALCNTRL_QSFP_DD_1, 2, false},
    {HWSIGNALCNTRL_QSFP_DD_2, 4, true},
    {HWSIGNALCNTRL_QSFP_DD_3, 6, false},
    {HWSIGNALCNTRL_QSFP_DD_4, 8, false},
};

// The module needs time to take each byte: one pause after its address, one after its data.
constexpr long kByteSettleMilliseconds = 20;

// One exchange writing one word to an instrument register. Send goes out even when queueing
// failed; both must have worked.
bool WriteInstrumentWord(CommonBlock& block, int address, uint16_t word) {
    // Queueing and sending are attempted in turn, and the block is cleared afterwards so the same
    // CommonBlock can serve the next word.
    const bool added = block.AddWriteWord(address, word);
    const bool sent = block.Send();
    block.ClearBlocks();
    return added && sent;
}

} // namespace

// OSFP writes 1 as the header length of every write; the element count comes from the array, so
// adding a pin needs no other change.
const FormFactor kOsfpFormFactor = {COMMON_ADDR_OSFP_PINS, false, kOsfpPins,
                                    static_cast<int>(sizeof(kOsfpPins) / sizeof(kOsfpPins[0]))};
// QSFP-DD writes the real byte count as the header length of a write.
const FormFactor kQsfpDdFormFactor = {COMMON_ADDR_QSFP_DD_PINS, true, kQsfpDdPins,
                                      static_cast<int>(sizeof(kQsfpDdPins) / sizeof(kQsfpDdPins[0]))};

uint16_t WithLaneBit(uint16_t word, int lane, bool on) {
    // The lane must be below 16, or the shift leaves the word; CmisModule::LaneInRange keeps it
    // below 8.
    const uint16_t mask = static_cast<uint16_t>(1u << lane);
    return on ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
}

uint16_t WithLaneNibble(uint16_t word, int lane, int32_t code) {
    // Only the low four bits of `code` are kept. For example, word 0x1234 with code 0x1A gives
    // 0x3A for lane 2 and 0xA4 for lane 3.
    const uint16_t nibble = static_cast<uint16_t>(code & 0x0F);
    if (lane % 2 == 0) {
        return static_cast<uint16_t>((word & 0xF0) | nibble);
    }
    return static_cast<uint16_t>((word & 0x0F) | (nibble << 4));
}

bool PageWindow(int32_t code, uint16_t& page, uint16_t& firstByte) {
    switch (code) {
    case TRANSCEIVERPAGE_LOWER:
        page = 0x00;
        firstByte = 0;
        return true;
    case TRANSCEIVERPAGE_UPPER_10:
        page = 0x10;
        firstByte = 128;
        return true;
    case TRANSCEIVERPAGE_UPPER_11:
        page = 0x11;
        firstByte = 128;
        return true;
    default:
        // Code c reads the upper half of page c - 1; pages are one byte wide.
        if (code < 1 || code > 0x100) {
            return false;
        }
        page = static_cast<uint16_t>(code - 1);
        firstByte = 128;
        return true;
    }
}

void DecodeActiveConfiguration(const uint16_t* words, int laneCount, TransceiverConfigurationSettings& s) {
    using namespace LaneControl;
    // `words` holds one word per module byte, starting at byte 128, so byte 170 is words[42].
    auto byte = [words](uint16_t address) { return words[address - kFirstByte]; };
    // The bit fields are decoded for at most 16 lanes, whatever lane count the module reports.
    const int lanes = std::min(laneCount, 16);
    for (int i = 0; i < lanes; ++i) {
        auto bit = [&](uint16_t address) { return ((byte(address) >> i) & 1) != 0; };
        s.dataPathDeInit[i] = bit(kDataPathDeInit);
        s.txOutputDisable[i] = bit(kTxOutputDisable);
        s.txPolarityFlip[i] = bit(kTxPolarityFlip);
        s.txSquelchDisable[i] = bit(kTxSquelchDisable);
        s.txForceSquelch[i] = bit(kTxForceSquelch);
        s.rxOutputDisable[i] = bit(kRxOutputDisable);
        s.rxPolarityFlip[i] = bit(kRxPolarityFlip);
        s.rxSquelchDisable[i] = bit(kRxSquelchDisable);
    }
    // Each nibble field spans four bytes, two lanes per byte. The last field, at 170, ends at byte
    // 173, the 46th word.
    for (int k = 0; k < 4; ++k) {
        auto nibble = [&](uint16_t base, int half) {
            return static_cast<uint8_t>((byte(static_cast<uint16_t>(base + k)) >> (4 * half)) & 0x0F);
        };
        for (int half = 0; half < 2; ++half) {
            // Lane 5 is k = 2, half = 1: the high nibble of base + 2.
            const int lane = 2 * k + half;
            s.txInputEqualization[lane] = nibble(kTxInputEqualization, half);
            s.rxPreCursor[lane] = nibble(kRxPreCursor, half);
            s.rxPostCursor[lane] = nibble(kRxPostCursor, half);
            s.rxAmplitude[lane] = static_cast<RXAMPLITUDE>(nibble(kRxAmplitude, half));
        }
    }
}

// The header is only addressed to the device; the data register is read or written afterwards, in
// a separate exchange.
bool CmisModule::WriteHeader(int mailbox, uint16_t bank, uint16_t page, uint16_t address, uint16_t length) const {
    // Every word is its own exchange and all four go out; the bank word, written last, decides.
    CommonBlock block(module_.Connection());
    WriteInstrumentWord(block, mailbox + Mailbox::kAddress, address);
    WriteInstrumentWord(block, mailbox + Mailbox::kLength, length);
    WriteInstrumentWord(block, mailbox + Mailbox::kPage, page);
    return WriteInstrumentWord(block, mailbox + Mailbox::kBank, bank);
}

bool CmisModule::SequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                uint16_t* words) const {
    int mailbox = 0;
    // A read holds at most 512 words in one reply, and a null buffer is accepted only for a zero
    // length. The mailbox base must have been registered by the transceiver.
    if (length > Mailbox::kMaxReadLength || (length > 0 && words == nullptr) ||
        !module_.LookUpAddress(FORMFACTOR_MAILBOX_BASE, mailbox)) {
        return false;
    }
    if (!WriteHeader(mailbox, bank, page, address, length)) {
        return false;
    }
    CommonBlock block(module_.Connection());
    unsigned char reply[BlockBuilder::kReplySize] = {};
    int received = 0;
    // Asks for two bytes per module byte. For example, a 128-byte page reads 256 bytes from the
    // data register.
    if (!block.AddReadBlock(mailbox + Mailbox::kData, 2 * length, 0) || !block.GetResponse(reply, received)) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        // Each module byte arrives as a big-endian word at an even offset of the reply.
        words[i] = ReadU16BE(reply + 2 * i);
    }
    return true;
}

bool CmisModule::SequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                                 const uint16_t* words) const {
    int mailbox = 0;
    if ((length > 0 && words == nullptr) || !module_.LookUpAddress(FORMFACTOR_MAILBOX_BASE, mailbox)) {
        return false;
    }
    // Depends on the form factor: QSFP-DD gives the byte count and OSFP always 1.
    const uint16_t lengthWord = formFactor_.writeLengthIsByteCount ? length : 1;
    if (!WriteHeader(mailbox, bank, page, address, lengthWord)) {
        return false;
    }
    CommonBlock block(module_.Connection());
    // Every byte is addressed on its own, at `address + k`. Three bytes therefore cost six 20 ms
    // pauses, at least 120 ms.
    for (int k = 0; k < length; ++k) {
        // A lost address word is not fatal on its own; the data word decides.
        WriteInstrumentWord(block, mailbox + Mailbox::kAddress, static_cast<uint16_t>(address + k));
        PauseMilliseconds(kByteSettleMilliseconds);
        const bool written = WriteInstrumentWord(block, mailbox + Mailbox::kData, words[k]);
        PauseMilliseconds(kByteSettleMilliseconds);
        // The loop stops at the first failed data word, and the bytes already written stay
        // written.
        if (!written) {
            return false;
        }
    }
    return true;
}

bool CmisModule::SetLaneBit(uint16_t byte, int32_t lane, bool on) const {
    if (!LaneInRange(lane)) {
        return false;
    }
    uint16_t word = 0;
    // Bank 0 of page 10h. Reading first keeps the other lanes' bits in the byte unchanged.
    if (!SequentialRead(0, LaneControl::kPage, byte, 1, &word)) {
        return false;
    }
    word = WithLaneBit(word, lane, on);
    return SequentialWrite(0, LaneControl::kPage, byte, 1, &word);
}

bool CmisModule::SetLaneCode(uint16_t base, int32_t lane, int32_t code) const {
    if (!LaneInRange(lane)) {
        return false;
    }
    // Two lanes share a byte. For example, lane 5 on RX pre-cursor (162) changes byte 164.
    const uint16_t byte = static_cast<uint16_t>(base + lane / 2);
    uint16_t word = 0;
    if (!SequentialRead(0, LaneControl::kPage, byte, 1, &word)) {
        return false;
    }
    word = WithLaneNibble(word, lane, code);
    return SequentialWrite(0, LaneControl::kPage, byte, 1, &word);
}

bool CmisModule::GetActiveConfiguration(TransceiverConfigurationSettings& settings) const {
    uint16_t words[LaneControl::kByteCount] = {};
    // A single transfer covers all 46 bytes of the lane controls, so the decode sees one
    // consistent snapshot.
    if (!SequentialRead(0, LaneControl::kPage, LaneControl::kFirstByte, LaneControl::kByteCount, words)) {
        return false;
    }
    DecodeActiveConfiguration(words, module_.LaneCount(), settings);
    return true;
}

bool CmisModule::GetMSAValues(const TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) const {
    if (count == 0) {
        return true;
    }
    if (pages == nullptr || values == nullptr) {
        return false;
    }
    // Every code is checked before the first transfer, and nothing reaches the caller unless
    // every page was read.
    std::vector<std::pair<uint16_t, uint16_t>> windows(count);
    for (int i = 0; i < count; ++i) {
        if (!PageWindow(pages[i], windows[i].first, windows[i].second)) {
            return false;
        }
    }
    // Staging buffer: `values` must hold `count` × 128 words, up to 32,640 for 255 pages.
    std::vector<uint16_t> read(static_cast<size_t>(count) * Mailbox::kPageBytes);
    for (int i = 0; i < count; ++i) {
        if (!SequentialRead(0, windows[i].first, windows[i].second, Mailbox::kPageBytes,
                            read.data() + i * Mailbox::kPageBytes)) {
            return false;
        }
    }
    // Copied only after every page was read, so a failure leaves `values` untouched.
    std::copy(read.begin(), read.end(), values);
    return true;
}

bool CmisModule::SetControlPin(HWSIGNALCNTRL pin, bool on) const {
    int pinBase = 0;
    // Without a registered pin base, no pin can be set.
    if (!module_.LookUpAddress(FORMFACTOR_PIN_BASE, pinBase)) {
        return false;
    }
    for (int i = 0; i < formFactor_.pinCount; ++i) {
        const ControlPin& entry = formFactor_.pins[i];
        if (entry.pin == pin) {
            CommonBlock block(module_.Connection());
            // Writes 1 when `on` differs from `activeLow`, so an active-low pin gets 0 for on. A
            // pin missing from the table writes nothing and returns false.
            return WriteInstrumentWord(block, pinBase + entry.offset, on != entry.activeLow ? 1 : 0);
        }
    }
    return false;
}

bool CmisModule::SetExternalAdapterMode(bool on) const {
    // One instrument register, the same for every module.
    CommonBlock block(module_.Connection());
    // Writes 1 or 0; this needs no mailbox or pin base.
    return WriteInstrumentWord(block, Reg::kExternalAdapterMode, on ? 1 : 0);
}

} // namespace BertAcquisitionManager
} // namespace ZT
