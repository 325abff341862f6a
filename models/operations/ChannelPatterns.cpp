/*
 * Sets the generator and checker patterns, the user-defined patterns and the enables of one
 * channel, and reads an enable back. Most setters report failure first, guard the channel, write
 * the request into pendingConfig, queue the register writes in one ConfigBlock, and copy pending
 * into activeConfig only after the send succeeds, so activeConfig follows what the instrument
 * accepted. The generator and checker paths differ only in the SideTraits row that Side picks. The
 * pattern setter also checks the instrument's capability words before it writes anything.
 */
#include "models/operations/ChannelPatterns.h"

#include "core/FWOptions.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/ChannelRefusals.h"
#include "models/operations/PatternCodes.h"
#include "models/operations/PatternInsertionTable.h"

#include <cstring>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using PatternField = IBERT_PATTERNTYPE (ConfigurationSettings::*)[kMaxChannels];
using FlagField = bool (ConfigurationSettings::*)[kMaxChannels];

// Where each side keeps its capability bits, registers and configuration fields.
struct SideTraits {
    bool generator;
    int patternsWord;   // bit n: pattern type n available
    int invertWord;     // bit c: channel c can invert
    int patternRegister;
    int invertRegister;
    int enableRegister;
    // Member pointers to the per-channel arrays of ConfigurationSettings, applied to either
    // pendingConfig or activeConfig.
    PatternField pattern;
    FlagField invert;
    FlagField enable;
};

// Row 0 is the generator and row 1 the checker; Side depends on this order.
const SideTraits kSides[] = {
    {true, FWOPT_TX_PATTERNS, FWOPT_TX_INVERT_CHANNELS, Reg::kTxPattern, Reg::kTxInvert, Reg::kTxEnable,
     &ConfigurationSettings::txPattern, &ConfigurationSettings::txInvert, &ConfigurationSettings::txEnable},
    {false, FWOPT_RX_PATTERNS, FWOPT_RX_INVERT_CHANNELS, Reg::kRxPattern, Reg::kRxInvert, Reg::kRxEnable,
     &ConfigurationSettings::rxPattern, &ConfigurationSettings::rxInvert, &ConfigurationSettings::rxEnable},
};

const SideTraits& Side(ChannelSide side) { return kSides[side == ChannelSide::Generator ? 0 : 1]; }

// For example, word 0b1000 has bit 3 set, so Bit(0b1000, 3) is true and Bit(0b1000, 2) is false.
bool Bit(uint64_t word, int bit) { return ((word >> bit) & 1u) != 0; }

bool QueueWords(ConfigBlock& block, int registerNumber, int channel, const Words4& words) {
    // The write is queued from a local copy, which leaves the caller's words untouched whatever
    // AddWriteBlock does with the pointer.
    Words4 copy = words;
    return block.AddWriteBlock(registerNumber, copy.data(), static_cast<int>(copy.size()), channel);
}

// The pattern setters of every model read the capability words from the instrument when the
// object has none yet; the status is what that read leaves (1). A failed read is the caller's
// refusal to report.
bool ReadPatternOptions(const ModelView& m, FWOptionWords& words) {
    // Zero-initialized, so a word the read does not fill is copied out as zero.
    unsigned long copy[kFWOptionWordCount] = {};
    if (!m.self->ReadFWOptions(copy, false)) {
        return false;
    }
    for (int i = 0; i < kFWOptionWordCount; ++i) {
        words[i] = copy[i];
    }
    return true;
}

} // namespace

bool QueueUserPattern(ConfigBlock& block, int channel, const UserDefinedPatternDefinition& pattern,
                      const UserPatternRegisters& registers) {
    // The two pattern words go as four-word blocks, then the two single bytes. The && stops
    // queuing at the first refused write and leaves the block only partly filled.
    return QueueWords(block, registers.firstWord, channel, PatternToWords(pattern.firstWord)) &&
           QueueWords(block, registers.secondWord, channel, PatternToWords(pattern.secondWord)) &&
           block.AddWriteWord(registers.firstByte, pattern.firstByte, channel) &&
           block.AddWriteWord(registers.secondByte, pattern.secondByte, channel);
}

namespace {

constexpr int kDoublePatternRegisters[kDoublePatternValues] = {Reg::kUserPatternWord0, Reg::kUserPatternWord1,
                                                               Reg::kUserPatternWord2, Reg::kUserPatternWord3};

// Values 0 and 1 lie in the first 16-byte word, 2 and 3 in the second.
const uint8_t* DoublePatternBytes(const UserDefinedDoublePatternDefinition& pattern, int index) {
    // Index 3, for example, gives secondWord + 8: bytes 8 to 15 of the second word.
    return (index < 2 ? pattern.firstWord : pattern.secondWord) + 8 * (index % 2);
}
uint8_t* DoublePatternBytes(UserDefinedDoublePatternDefinition& pattern, int index) {
    return (index < 2 ? pattern.firstWord : pattern.secondWord) + 8 * (index % 2);
}

} // namespace

uint64_t DoublePatternValue(const UserDefinedDoublePatternDefinition& pattern, int index) {
    uint64_t value = 0;
    // An index outside 0 to kDoublePatternValues - 1 reads as 0, and a set with such an index does
    // nothing. The bytes are taken in host order through memcpy.
    if (index >= 0 && index < kDoublePatternValues) {
        std::memcpy(&value, DoublePatternBytes(pattern, index), sizeof value);
    }
    return value;
}

void SetDoublePatternValue(UserDefinedDoublePatternDefinition& pattern, int index, uint64_t value) {
    if (index >= 0 && index < kDoublePatternValues) {
        std::memcpy(DoublePatternBytes(pattern, index), &value, sizeof value);
    }
}

bool QueueDoubleUserPattern(ConfigBlock& block, int channel, const UserDefinedDoublePatternDefinition& pattern) {
    bool queued = true;
    for (int i = 0; i < kDoublePatternValues; ++i) {
        // Once one write is refused, the short-circuit queues no further values, and the function
        // returns false.
        queued = queued && QueueWords(block, kDoublePatternRegisters[i], channel,
                                      PatternToWords(DoublePatternValue(pattern, i)));
    }
    return queued && block.AddWriteWord(Reg::kUserPatternByte0, pattern.firstByte, channel) &&
           block.AddWriteWord(Reg::kUserPatternByte1, pattern.secondByte, channel);
}

namespace {

// The user pattern that goes with the user-defined generator code. The single-length patterns
// are those the instrument last accepted, not one only asked for.
bool QueueUserPatternRewrite(const ModelView& m, ConfigBlock& block, int channel) {
    // The model's insertion table chooses what goes along. ActiveFirstWord writes only the
    // accepted first word. PendingDouble writes the double pattern as last requested, even if not
    // yet accepted. ActiveWhole falls through to the whole accepted pattern.
    switch (m.traits.patternInsertion->rewrite) {
    case UserPatternRewrite::ActiveFirstWord:
        return QueueWords(block, Reg::kUserPatternWord0, channel,
                          PatternToWords(m.self->activeConfig.userPattern[channel].firstWord));
    case UserPatternRewrite::PendingDouble:
        return QueueDoubleUserPattern(block, channel, m.self->pendingConfig.userDoublePattern[channel]);
    case UserPatternRewrite::ActiveWhole:
        break;
    }
    return QueueUserPattern(block, channel, m.self->activeConfig.userPattern[channel]);
}

} // namespace

bool SetPatternBody(const ModelView& m, ChannelSide side, int channel, const PatternConfig& pattern) {
    // Every early return below either leaves this failure status or replaces it with the model's
    // refusal status for this side.
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const SideTraits& s = Side(side);
    const int32_t refused =
        RefusalStatus(m.traits.id, side == ChannelSide::Generator ? Refusal::TxPattern : Refusal::RxPattern);
    // The type is a bit number of the capability word: one outside the enumeration has no bit.
    const IBERT_PATTERNTYPE type = pattern.patternType;
    if (type < 0 || type >= kPatternTypeCount) {
        m.Report(refused);
        return false;
    }
    FWOptionWords words{};
    if (!ReadPatternOptions(m, words)) {
        m.Report(refused);
        return false;
    }
    // Channels without the invert bit still accept non-inverting patterns; their invert register
    // is then left unwritten and pending invert is recorded as false.
    const bool canInvert = Bit(words[s.invertWord], channel);
    if (!Bit(words[s.patternsWord], type) || (!canInvert && pattern.invert)) {
        m.Report(refused);
        return false;
    }
    // The capability bit can be set while this model has no code for the type; kNoPattern marks
    // that case, which is refused.
    const unsigned short code = PatternCode(m, type, s.generator);
    if (code == kNoPattern) {
        m.Report(refused);
        return false;
    }

    (m.self->pendingConfig.*s.pattern)[channel] = type;
    (m.self->pendingConfig.*s.invert)[channel] = canInvert && pattern.invert;

    // Pending was updated before the send, so after a failed send pending holds the request while
    // active keeps the previous values.
    ConfigBlock block(m.connection);
    bool queued = block.AddWriteWord(s.patternRegister, code, channel);
    // Only the generator carries a user pattern; a checker set to USERDEFINED writes just its
    // pattern code.
    if (s.generator && type == USERDEFINED) {
        queued = queued && QueueUserPatternRewrite(m, block, channel);
    }
    if (canInvert) {
        queued = queued && block.AddWriteWord(s.invertRegister, pattern.invert ? 1 : 0, channel);
    }
    if (!queued || !block.Send()) {
        return false;
    }
    (m.self->activeConfig.*s.pattern)[channel] = (m.self->pendingConfig.*s.pattern)[channel];
    (m.self->activeConfig.*s.invert)[channel] = (m.self->pendingConfig.*s.invert)[channel];
    return true;
}

bool SetUserDefinedPatternBody(const ModelView& m, int channel, UserDefinedPatternDefinition pattern, bool apply) {
    // Double-length stores are handed to IBert's own setter and skip every check below.
    if (m.traits.patternInsertion->store == UserPatternStore::DoubleLength) {
        return m.self->IBert::SetUserDefinedPattern(channel, pattern, apply);
    }
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // FirstWordOnly models keep only the first word and byte; the second word and byte are zeroed
    // before they are stored and sent.
    if (m.traits.patternInsertion->store == UserPatternStore::FirstWordOnly) {
        pattern.secondWord = 0;
        pattern.secondByte = 0;
    }
    m.self->pendingConfig.userPattern[channel] = pattern;
    ConfigBlock block(m.connection);
    if (!QueueUserPattern(block, channel, m.self->pendingConfig.userPattern[channel]) || !block.Send()) {
        return false;
    }
    m.self->activeConfig.userPattern[channel] = m.self->pendingConfig.userPattern[channel];
    return true;
}

bool SetUserDefinedDoublePatternBody(const ModelView& m, int channel,
                                     const UserDefinedDoublePatternDefinition& pattern) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    // Active gets this double pattern only after the send succeeds; QueueUserPatternRewrite reads
    // the pending copy instead.
    m.self->pendingConfig.userDoublePattern[channel] = pattern;
    // The generator is switched to the pattern in the same request; its recorded type stays.
    ConfigBlock block(m.connection);
    if (!QueueDoubleUserPattern(block, channel, m.self->pendingConfig.userDoublePattern[channel]) ||
        !block.AddWriteWord(Reg::kTxPattern, PatternCode(m, USERDEFINED, true), channel) || !block.Send()) {
        return false;
    }
    m.self->activeConfig.userDoublePattern[channel] = m.self->pendingConfig.userDoublePattern[channel];
    return true;
}

bool EnableBody(const ModelView& m, ChannelSide side, int channel, bool enable) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const SideTraits& s = Side(side);
    (m.self->pendingConfig.*s.enable)[channel] = enable;
    ConfigBlock block(m.connection);
    if (!block.AddWriteWord(s.enableRegister, enable ? 1 : 0, channel) || !block.Send()) {
        return false;
    }
    (m.self->activeConfig.*s.enable)[channel] = (m.self->pendingConfig.*s.enable)[channel];
    return true;
}

bool GetEnableBody(const ModelView& m, ChannelSide side, int channel, bool* enabled) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (enabled == nullptr) {
        return false;
    }
    ConfigBlock block(m.connection);
    unsigned char reply[2] = {};
    int length = 0;
    // Two bytes are read back, and the enable is bit 0 of the second byte, so reply {0x00, 0x01}
    // means enabled. The read changes neither pendingConfig nor activeConfig.
    if (!block.AddReadBlock(Side(side).enableRegister, 2, channel) || !block.GetResponse(reply, length)) {
        return false;
    }
    *enabled = (reply[1] & 1u) != 0;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
