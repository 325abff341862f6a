#include "models/operations/ReadBackDecoder.h"

#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/RegisterMap.h"
#include "models/WireCodec.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPass.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ErrorInsertionCodec.h"
#include "models/operations/JitterSettings.h"
#include "models/operations/NoisePatternCode.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// How a monitor-clock divider register that reads as not set is taken.
enum class DividerFallback {
    LowByteWithFecOff, // 128 when its low byte and the FEC mode byte both read all ones
    WholeWord,         // 128 when the whole word reads all ones
};

// Where the divider comes from in each clock mode.
enum class DividerFrom {
    One,                // 1
    Register,           // the divider register, 128 when not set
    CleanClockRegister, // the divider register of clock mode CleanCLK, 128 when not set
    ReferenceClock,     // the model's reference-clock divider for the rate
    CdrWord,            // `divider` kept; the CDR divider word goes to `cdrDivider`
};
constexpr int kClockModes = 7;
using DividerRule = std::array<DividerFrom, kClockModes>; // by clock mode 0 to 6; any other: 1

// How the taps mode lies in the mode register (bits 9 and 10).
enum class TapsModeBits {
    Bit9,    // bit 9: _7TAPS, else _3TAPS; _3TAPS when the register is not set
    TenOrSix, // bit 9 alone: 5, bit 10 alone: 4 (_10TAPS), neither: _3TAPS, both: kept; _3TAPS when not set
    ElevenOrTwentyOne, // either bit: _21TAPS, neither: _11TAPS; _21TAPS when not set
};

// What says whether FEC is on.
enum class FecSource {
    ModeBit, // mode-register bit 5, and a FEC mode byte that is set
    FecByte, // the FEC mode byte alone
};

// How the status register decodes.
enum class StatusRule {
    NonZero,     // the status flag: any bit
    LowBits,     // bit 0 the status flag, bit 1 model flag 1, bit 2 model flag 3
    WholeWord,   // the whole word: 1 or 3 the status flag, 2 or 3 model flag 1
};

// What happens to the PM and FM jitter fields.
enum class JitterRule {
    EnablesOff,  // both enables off, the rest as it was
    Kept,        // everything as it was
    Registers,   // every field from its register
    FixedWithPm, // the PM enable from its register, the rest fixed
    FixedOff,    // the PM enable off, the rest fixed
};

// What a channel's noise fields become when its read list has no noise registers.
enum class NoiseWithoutBlocks {
    Cleared, // off, level 0, PRBS7
    Kept,    // as they were
};

constexpr int32_t kDividerNotSet = 128;
constexpr double kNoiseLineRateNotSet = 29.0;
constexpr uint16_t kFixedShift = 200;
constexpr int kUpperTapsCount = kTapCount - 7;

// One channel request: the channels it reads and each channel's blocks.
struct ChannelReadPass {
    int first;
    int end;                    // kToChannelCount: the model's channel count
    std::vector<ReadBlock> blocks;
    int32_t fixedInsertionMode; // the error-insertion mode these channels read as; -1: from the register
};

// What each model decodes differently. Which optional fields are decoded at all (status word, FEC
// pattern, noise generator, jitter, CTLE, precoders, user patterns) follows from the blocks of its
// read lists.
} // namespace

struct ReadBackRow {
    std::vector<ReadBlock> common;
    std::vector<ChannelReadPass> channels;
    int clockSourceRegister;
    TapsModeBits tapsBits;
    bool afeTrim;             // mode-register bits 6-7
    bool shallowLoopback;     // mode-register bit 12
    bool tapsFlag;            // model flag 0 follows mode-register bit 9
    FecSource fecSource;
    bool laneMaskWrite;       // with FEC on, the lane mask's low byte is written back
    IBERT_CLOCKMODE clockModeNotSet;
    bool clockModeZeroIsRefclk;
    DividerRule dividers;
    int32_t refclkBelow;      // reference-clock divider below the rate threshold
    int32_t refclkAtOrAbove;
    DividerFallback dividerFallback;
    StatusRule status;
    JitterRule jitter;
    bool cdrSource;           // the CDR channel source word is read back
    bool ctleSigned;          // the CTLE word as a signed value, not as a byte field
    bool insertionOnRead;     // the run bit of the error-insertion limit; otherwise off
    bool noiseEnableRead;     // the noise enable word; otherwise off
    NoiseWithoutBlocks noiseWithoutBlocks;
    bool noiseStatusAnyBit = false; // the noise runs on any non-zero status byte, not only on 1
};

namespace {

using CM = IBERT_CLOCKMODE;
constexpr auto kLowByte = DividerFallback::LowByteWithFecOff;
constexpr auto kWord = DividerFallback::WholeWord;
constexpr auto kBit9 = TapsModeBits::Bit9;
constexpr auto kModeBit = FecSource::ModeBit;
constexpr auto kCleared = NoiseWithoutBlocks::Cleared;

using D = DividerFrom;
constexpr DividerRule kPlainDividers = {D::Register, D::One, D::ReferenceClock, D::One, D::One, D::One, D::One};
constexpr DividerRule kMode3Dividers = {D::Register, D::One, D::ReferenceClock, D::Register, D::One, D::One, D::One};
constexpr DividerRule kCdrDividers = {D::Register, D::One, D::ReferenceClock, D::One, D::CdrWord, D::One, D::One};
constexpr DividerRule kCleanClockDividers = {D::Register, D::One, D::ReferenceClock, D::One,
                                             D::One,      D::One, D::CleanClockRegister};

std::vector<ReadBlock> Join(std::initializer_list<std::vector<ReadBlock>> parts) {
    std::vector<ReadBlock> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// ---- Common read lists

const std::vector<ReadBlock> kRateAndClock = {{Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}};
const std::vector<ReadBlock> kCommonD = Join({kRateAndClock, {{Reg::kFecLinkMask, 2}}});
const std::vector<ReadBlock> kCommonE = Join({kCommonD, {{Reg::kStatusWord, 2}}});
// The noise generator's words, the status word and the noise mode, as the noise models read them.
const std::vector<ReadBlock> kNoiseCommon = Join(
    {kRateAndClock,
     {{Reg::kNoiseLineRate, 8}, {Reg::kNoiseStatus, 1}, {Reg::kFecLinkMask, 2}, {Reg::kStatusWord, 2},
      {Reg::kNoiseModeRegister, 2}}});
const std::vector<ReadBlock> kJitterCommon = Join(
    {kNoiseCommon,
     {{Reg::kPmEnable, 14}, {Reg::kPmPrbsAmplitude, 6}, {Reg::kFmEnable, 8}, {Reg::kFmShift, 2}, {Reg::kFmRjEnable, 4}}});
const std::vector<ReadBlock> kLmxCommon =
    Join({kJitterCommon, {{Reg::kModelFlagWord, 2}, {Reg::kClockSourceLmx, 2}, {Reg::kCleanClockDivider, 2}}});

// ---- Channel read lists

const std::vector<ReadBlock> kTapsAndLevels = {
    {Reg::kPreEmphasis, 2}, {Reg::kPostEmphasis, 2}, {Reg::kMainTap, 2},     {Reg::kInnerEyeLevel, 2},
    {Reg::kOuterEyeLevel, 2}, {Reg::kTxEnable, 2},   {Reg::kTxPattern, 2},   {Reg::kScalingLevel, 2},
    {Reg::kRxEnable, 2},    {Reg::kRxPattern, 2},    {Reg::kTxInvert, 2},    {Reg::kRxInvert, 2},
    {Reg::kSevenTaps, 14}};
const std::vector<ReadBlock> kInsertionAmplitudeDsp = {{Reg::kErrorInsertionMode, 2},
                                                       {Reg::kErrorInsertionLimit, 2},
                                                       {Reg::kApproximateAmplitude, 2},
                                                       {Reg::kDspMode, 2}};
// Every model's channel record starts with these blocks but the AlderXF's and the SpruceFX's.
const std::vector<ReadBlock> kChannelHead = Join({kTapsAndLevels, kInsertionAmplitudeDsp});
const std::vector<ReadBlock> kNoiseBlocks = {{Reg::kNoiseLevel, 2}, {Reg::kNoiseEnable, 2}, {Reg::kNoisePattern, 2}};
const std::vector<ReadBlock> kUserPatternBlocks = {
    {Reg::kUserPatternWord0, 8}, {Reg::kUserPatternWord1, 8}, {Reg::kUserPatternByte0, 2}, {Reg::kUserPatternByte1, 2}};
const std::vector<ReadBlock> kCtleBlock = {{Reg::kCtle, 2}};
const std::vector<ReadBlock> kUserPatternAndCtle = Join({kUserPatternBlocks, kCtleBlock});
const std::vector<ReadBlock> kNoiseUserPatternBlocks = {{Reg::kNoiseUserPatternWord0, 8},
                                                        {Reg::kNoiseUserPatternWord1, 8},
                                                        {Reg::kNoiseUserPatternByte0, 2},
                                                        {Reg::kNoiseUserPatternByte1, 2}};
const std::vector<ReadBlock> kNoiseChannel = Join({kChannelHead, kNoiseBlocks, kUserPatternAndCtle});
// The SpruceFX reads neither eye level nor the generator inversion, and three further taps.
const std::vector<ReadBlock> kSpruceTaps = {
    {Reg::kPreEmphasis, 2}, {Reg::kPostEmphasis, 2}, {Reg::kMainTap, 2},   {Reg::kTxEnable, 2},
    {Reg::kTxPattern, 2},   {Reg::kScalingLevel, 2}, {Reg::kRxEnable, 2},  {Reg::kRxPattern, 2},
    {Reg::kRxInvert, 2},    {Reg::kSevenTaps, 14},   {Reg::kUpperTaps, 6}};
const std::vector<ReadBlock> kPrecoderBlocks = {{Reg::kTxPrecoder, 2}, {Reg::kRxPrecoder, 2}, {Reg::kRxExtendedReach, 2}};
const std::vector<ReadBlock> kDoublePatternBlocks = {{Reg::kUserPatternWord0, 8}, {Reg::kUserPatternWord1, 8},
                                                     {Reg::kUserPatternWord2, 8}, {Reg::kUserPatternWord3, 8},
                                                     {Reg::kUserPatternByte0, 2}, {Reg::kUserPatternByte1, 2}};

const std::vector<ReadBlock> kFamilyThreeChannel = Join({kChannelHead, kNoiseBlocks, kUserPatternBlocks});

ChannelReadPass AllChannels(std::vector<ReadBlock> blocks) { return {0, kToChannelCount, std::move(blocks), -1}; }

} // namespace

// common blocks, channel requests, clock-source register, taps bits, AFE trim, shallow
// loopback, taps flag, FEC source, lane-mask write, clock mode when not set, 0 as REFCLK,
// dividers by clock mode, reference-clock dividers (below, at or above the threshold), divider
// fallback, status rule, jitter rule, CDR source, signed CTLE, insertion run bit, noise enable,
// noise without blocks, noise status on any bit
//
// The CDR words read after the status word, so that CDR mode has its divider to decode.
const ReadBackRow kCdrAfterStatusReadBack{Join({kCommonE, {{Reg::kCdrChannelSource, 4}}}), {AllChannels(Join({kChannelHead, kUserPatternAndCtle}))},
     Reg::kClockSource, kBit9, false, false, false, kModeBit, false, CM::REFCLK, false, kCdrDividers, 170, 340,
     kLowByte, StatusRule::NonZero, JitterRule::Kept, false, false, true, true, kCleared};
const ReadBackRow kTrimLowByteReadBack{kCommonD, {AllChannels(Join({kChannelHead, kUserPatternBlocks}))}, Reg::kClockSource, kBit9,
     true, false, false, kModeBit, false, CM::REFCLK, false, kPlainDividers, 66, 165, kLowByte, StatusRule::NonZero,
     JitterRule::EnablesOff, false, false, true, true, kCleared};
const ReadBackRow kFamilyOneReadBack{kCommonE, {AllChannels(Join({kChannelHead, kUserPatternBlocks}))}, Reg::kClockSource, kBit9,
     false, false, false, kModeBit, false, CM::REFCLK, false, kPlainDividers, 170, 340, kLowByte,
     StatusRule::NonZero, JitterRule::EnablesOff, false, false, true, true, kCleared};
const ReadBackRow kNoiseReadBack{kNoiseCommon,
     {AllChannels(Join({kChannelHead, kNoiseBlocks, kUserPatternBlocks, kNoiseUserPatternBlocks}))},
     Reg::kClockSource, kBit9, false, true, false, kModeBit, false, CM::REFCLK, false, kPlainDividers, 170, 340,
     kWord, StatusRule::NonZero, JitterRule::EnablesOff, false, false, true, true, kCleared};
const ReadBackRow kCdrSourceReadBack{
     Join({kRateAndClock,
           {{Reg::kFecLinkMask, 2}, {Reg::kCdrChannelSource, 4}, {Reg::kFecPattern, 1}, {Reg::kStatusWord, 2}}}),
     {AllChannels(Join({kChannelHead, kUserPatternAndCtle}))}, Reg::kClockSource, kBit9, false, false, false,
     kModeBit, false, CM::REFCLK, false, kCdrDividers, 170, 340, kWord, StatusRule::NonZero, JitterRule::EnablesOff,
     true, false, true, true, kCleared};
const ReadBackRow kTrimReadBack{kCommonD, {AllChannels(Join({kChannelHead, kUserPatternBlocks}))}, Reg::kClockSource, kBit9,
     true, false, false, kModeBit, false, CM::REFCLK, false, kMode3Dividers, 66, 165, kWord, StatusRule::NonZero,
     JitterRule::EnablesOff, false, false, true, true, kCleared};
const ReadBackRow kMonitorClockReadBack{kCommonE, {AllChannels(Join({kChannelHead, kUserPatternBlocks}))}, Reg::kClockSource, kBit9,
     false, false, false, kModeBit, false, CM::MONITORCLK_CH0toCH3, false, kMode3Dividers, 66, 165, kWord,
     StatusRule::NonZero, JitterRule::EnablesOff, false, false, true, true, kCleared};
// The clock source lies where the setter writes it, read after the jitter words.
const ReadBackRow kJitterRegistersReadBack{Join({kJitterCommon, {{Reg::kClockSourceLmx, 2}}}),
     {AllChannels(Join({kChannelHead, kNoiseBlocks, kUserPatternBlocks}))}, Reg::kClockSourceLmx, kBit9, false, true,
     false, kModeBit, false, CM::REFCLK, false, kPlainDividers, 170, 340, kWord, StatusRule::NonZero,
     JitterRule::Registers, false, true, true, true, kCleared};
const ReadBackRow kTapsFlagReadBack{kCommonE, {AllChannels(Join({kChannelHead, kUserPatternBlocks}))}, Reg::kClockSource, kBit9,
     false, true, true, kModeBit, false, CM::REFCLK, false, kMode3Dividers, 170, 340, kWord, StatusRule::NonZero,
     JitterRule::EnablesOff, false, true, true, true, kCleared};
// Sixteen channels do not fit one reply: eight in each request.
const ReadBackRow kSixteenChannelReadBack{Join({kJitterCommon, {{Reg::kModelFlagWord, 2}, {Reg::kClockSourceLmx, 2}, {Reg::kCleanClockDivider, 2}}}),
     {{0, 8, kNoiseChannel, -1}, {8, kMaxChannels, kNoiseChannel, -1}}, Reg::kClockSourceLmx, kBit9, false, true,
     false, kModeBit, true, CM::REFCLK, false, kCleanClockDividers, 170, 340, kWord, StatusRule::LowBits,
     JitterRule::FixedWithPm, false, true, true, true, kCleared};
const ReadBackRow kLmxReadBack{kLmxCommon, {AllChannels(kNoiseChannel)}, Reg::kClockSourceLmx, kBit9, false, true, false,
     kModeBit, true, CM::REFCLK, false, kCleanClockDividers, 170, 340, kWord, StatusRule::LowBits,
     JitterRule::FixedWithPm, false, true, true, true, kCleared};
// Channels 8 to 15 in a second request, whatever the channel count; the first eight read no
// noise generator and their error-insertion mode reads as 3.
const ReadBackRow kTwoHalvesReadBack{Join({kLmxCommon, {{Reg::kInputFrequency, 2}, {Reg::kLineMode, 2}}}),
     {{0, 8, Join({kSpruceTaps, kInsertionAmplitudeDsp, kUserPatternAndCtle, kPrecoderBlocks}), 3},
      {8, kMaxChannels, Join({kSpruceTaps, kInsertionAmplitudeDsp, kNoiseBlocks, kUserPatternAndCtle}), -1}},
     Reg::kClockSourceLmx, TapsModeBits::TenOrSix, false, true, false, FecSource::FecByte, true, CM::REFCLK, true,
     kCleanClockDividers, 170, 340, kWord, StatusRule::LowBits, JitterRule::FixedOff, false, true, false, false,
     NoiseWithoutBlocks::Kept};
const ReadBackRow kDoublePatternReadBack{Join({kJitterCommon, {{Reg::kClockSourceLmx, 2}}}),
     {AllChannels(Join({kTapsAndLevels, {{Reg::kUpperTaps, 28}}, kInsertionAmplitudeDsp, kNoiseBlocks,
                        kDoublePatternBlocks, kCtleBlock}))},
     Reg::kClockSourceLmx, TapsModeBits::ElevenOrTwentyOne, false, true, false, kModeBit, false, CM::REFCLK, false,
     kPlainDividers, 170, 340, kWord, StatusRule::WholeWord, JitterRule::FixedOff, false, true, true, true,
     kCleared};
// Family three reads its clock source where SetClockSource writes it, after the jitter words
// (0x1400 is the jitter enable there).
const ReadBackRow kFamilyThreeReadBack{Join({kJitterCommon, {{Reg::kClockSourceLmx, 2}}}), {AllChannels(kFamilyThreeChannel)},
     Reg::kClockSourceLmx, kBit9, false, true, false, kModeBit, false, CM::REFCLK, false, kPlainDividers, 170, 340,
     kWord, StatusRule::WholeWord, JitterRule::FixedWithPm, false, false, true, true, kCleared, true};
const ReadBackRow kFamilyThreeFlagReadBack{Join({kJitterCommon, {{Reg::kModelFlagWord, 2}, {Reg::kClockSourceLmx, 2}}}),
     {AllChannels(kFamilyThreeChannel)}, Reg::kClockSourceLmx, kBit9, false, true, false, kModeBit, false, CM::REFCLK,
     false, kPlainDividers, 170, 340, kWord, StatusRule::WholeWord, JitterRule::FixedWithPm, false, false, true,
     true, kCleared};

namespace {

// The fields of one reply, found through its layout. A field whose block the list lacks reads as
// all zeros rather than as bytes of another block; the decoder asks Has() first where a model may
// lack the block.
class Fields {
public:
    Fields(const ReplyLayout& layout, const unsigned char* reply) : layout_(layout), reply_(reply) {}

    bool Has(int address, int bytes = 2) const { return layout_.Covers(address, bytes); }
    uint16_t Word(int address) const {
        const unsigned char* at = layout_.At(reply_, address, 2);
        return at != nullptr ? ReadU16BE(at) : 0;
    }
    uint8_t Byte(int address) const {
        const unsigned char* at = layout_.At(reply_, address, 1);
        return at != nullptr ? at[0] : 0;
    }
    int32_t Signed(int address) const { return WordToSigned(Word(address)); }
    double Double(int address) const {
        const unsigned char* at = layout_.At(reply_, address, 8);
        return at != nullptr ? DoubleFromBytes(at) : 0.0;
    }
    // Two words, the high one first.
    uint32_t Long(int address) const { return (static_cast<uint32_t>(Word(address)) << 16) | Word(address + 2); }
    // A 64-bit pattern word, 0 when all its bits are set.
    uint64_t Pattern(int address) const {
        const unsigned char* at = layout_.At(reply_, address, 8);
        const uint64_t value = at != nullptr ? PatternFromBytes(at) : 0;
        return value == kNotSetPattern ? 0 : value;
    }
    // The low byte of a word, 0 when the word is not set.
    uint8_t ByteField(int address) const {
        const uint16_t word = Word(address);
        return IsNotSet(word) ? 0 : static_cast<uint8_t>(word & 0xFF);
    }
    // On unless the word is 0 or not set.
    bool Flag(int address) const {
        const uint16_t word = Word(address);
        return word != 0 && !IsNotSet(word);
    }
    // The field takes the register's value where the list reads the register.
    void SignedInto(int address, int32_t& field) const {
        if (Has(address)) {
            field = Signed(address);
        }
    }
    void NonZeroInto(int address, bool& field) const {
        if (Has(address)) {
            field = Word(address) != 0;
        }
    }
    void FlagInto(int address, bool& field) const {
        if (Has(address)) {
            field = Flag(address);
        }
    }
    UserDefinedPatternDefinition UserPattern(const UserPatternRegisters& registers) const {
        UserDefinedPatternDefinition pattern;
        pattern.firstWord = Pattern(registers.firstWord);
        pattern.secondWord = Pattern(registers.secondWord);
        pattern.firstByte = ByteField(registers.firstByte);
        pattern.secondByte = ByteField(registers.secondByte);
        return pattern;
    }

private:
    const ReplyLayout& layout_;
    const unsigned char* reply_;
};

constexpr int kDoublePatternRegisters[kDoublePatternValues] = {Reg::kUserPatternWord0, Reg::kUserPatternWord1,
                                                               Reg::kUserPatternWord2, Reg::kUserPatternWord3};

int32_t RegisterDivider(const ReadBackRow& row, uint16_t word, uint8_t fecByte) {
    if (row.dividerFallback == DividerFallback::LowByteWithFecOff) {
        return fecByte == kNotSetByte && (word & 0xFF) == 0xFF ? kDividerNotSet : word;
    }
    return IsNotSet(word) ? kDividerNotSet : word;
}

void DecodeModeRegister(const ReadBackRow& row, const Fields& f, ConfigurationSettings& a) {
    // A mode register that reads as not set counts as NRZ with every option off.
    const uint16_t mode = f.Word(Reg::kModeRegister);
    const bool notSet = IsNotSet(mode);
    const uint16_t bits = notSet ? Reg::kModeNrz : mode;
    a.eyeMode = (bits & Reg::kModeNrz) != 0 ? NRZ : PAM4;
    a.grayCoding = (bits & Reg::kModeGrayCoding) != 0;
    if (row.fecSource == FecSource::ModeBit) {
        a.fecEnabled = (bits & Reg::kModeFec) != 0;
    }
    a.afeTrim = static_cast<IBERT_AFETRIM_OPT>(row.afeTrim ? (bits & Reg::kModeAfeTrim) >> Reg::kModeAfeTrimShift : 0);
    a.shallowLoopback = row.shallowLoopback && (bits & Reg::kModeShallowLoopback) != 0;
    if (row.tapsFlag) {
        a.modelFlags[0] = (bits & Reg::kModeTaps) != 0;
    }
    const bool low = (bits & Reg::kModeTaps) != 0;
    const bool high = (bits & Reg::kModeTapsHigh) != 0;
    switch (row.tapsBits) {
    case TapsModeBits::Bit9:
        a.tapsMode = low ? _7TAPS : _3TAPS;
        break;
    case TapsModeBits::TenOrSix:
        if (low != high) {
            a.tapsMode = low ? static_cast<IBERT_TAPSMODE>(5) : _10TAPS;
        } else if (!low) {
            a.tapsMode = _3TAPS;
        }
        break;
    case TapsModeBits::ElevenOrTwentyOne:
        a.tapsMode = notSet || low || high ? _21TAPS : _11TAPS;
        break;
    }
}

void DecodeJitter(const ReadBackRow& row, const Fields& f, ConfigurationSettings& a) {
    switch (row.jitter) {
    case JitterRule::Kept:
        return;
    case JitterRule::EnablesOff:
        a.pmEnable = false;
        a.fmEnable = false;
        return;
    case JitterRule::Registers:
        // The frequency registers hold 1000 times the frequency the setters keep.
        a.pmEnable = f.Word(Reg::kPmEnable) != 0;
        a.pmFrequency = f.Long(Reg::kPmFrequency) / 1000;
        a.pmAmplitude = f.Word(Reg::kPmAmplitude);
        a.pmPhaseShift = f.Word(Reg::kPmPhaseShift);
        a.pmRjEnable = f.Word(Reg::kPmRjEnable) != 0;
        a.pmRjAmplitude = f.Word(Reg::kPmRjAmplitude);
        a.pmPrbsAmplitude = f.Word(Reg::kPmPrbsAmplitude);
        a.pmDataPattern = f.Word(Reg::kPmDataPattern);
        a.pmDataSwing = f.Word(Reg::kPmDataSwing);
        a.fmEnable = f.Word(Reg::kFmEnable) != 0;
        a.fmFrequency = f.Long(Reg::kFmFrequency) / 1000;
        a.fmAmplitude = f.Word(Reg::kFmAmplitude);
        a.fmShift = f.Word(Reg::kFmShift);
        a.fmRjEnable = f.Word(Reg::kFmRjEnable) != 0;
        a.fmRjAmplitude = f.Word(Reg::kFmRjAmplitude);
        return;
    case JitterRule::FixedWithPm:
    case JitterRule::FixedOff:
        ClearJitterSettings(a);
        a.pmEnable = row.jitter == JitterRule::FixedWithPm && f.Word(Reg::kPmEnable) != 0;
        a.pmPhaseShift = kFixedShift;
        a.fmShift = kFixedShift;
        return;
    }
}

void DecodeStatus(const ReadBackRow& row, const Fields& f, ConfigurationSettings& a) {
    if (!f.Has(Reg::kStatusWord)) {
        return;
    }
    const uint16_t word = f.Word(Reg::kStatusWord);
    switch (row.status) {
    case StatusRule::NonZero:
        a.statusFlag = word != 0;
        break;
    case StatusRule::LowBits:
        a.statusFlag = (word & 1u) != 0;
        a.modelFlags[1] = (word & 2u) != 0;
        a.modelFlags[3] = (word & 4u) != 0;
        break;
    case StatusRule::WholeWord:
        a.statusFlag = word == 1 || word == 3;
        a.modelFlags[1] = word == 2 || word == 3;
        break;
    }
}

// Writes back the low byte of the lane mask of the FEC mode just read; the answer changes nothing.
void WriteLaneMask(const ModelView& m, const ConfigurationSettings& a) {
    const FECLinkSettings links = m.self->GetFECModeLinksSettings(a.fecMode, a.eyeMode);
    CommonBlock block(m.connection);
    block.AddWriteByte(Reg::kFecLaneMaskLow, static_cast<unsigned char>(links.laneMask & 0xFF));
    block.Send();
}

void DecodeCommon(const ModelView& m, const ReadBackRow& row, const Fields& f) {
    ConfigurationSettings& a = m.self->activeConfig;
    a.lineRate = f.Double(Reg::kLineRate);

    a.clockSource = ClockSourceOfWord(f.Word(row.clockSourceRegister));
    DecodeModeRegister(row, f, a);
    if (f.Has(Reg::kNoiseModeRegister)) {
        // Bit 0, where the noise eye-mode setter writes it.
        a.noiseEyeMode = (f.Word(Reg::kNoiseModeRegister) & Reg::kNoiseModeNrz) != 0 ? NRZ : PAM4;
    }

    a.fecMode = FEC_DISABLED;
    a.fecPattern = FEC_Disabled;
    const uint16_t clock = f.Word(Reg::kClockMode);
    a.clockMode = IsNotSet(clock) || (clock == 0 && row.clockModeZeroIsRefclk) ? row.clockModeNotSet
                                                                                : static_cast<IBERT_CLOCKMODE>(clock);

    const uint8_t fecByte = f.Byte(Reg::kFecMode);
    if (fecByte == kNotSetByte) {
        a.fecEnabled = false;
    } else if (a.fecEnabled || row.fecSource == FecSource::FecByte) {
        a.fecEnabled = true;
        a.fecMode = static_cast<IBERT_FECMODE>(fecByte);
        a.fecLinkMask = f.Word(Reg::kFecLinkMask);
        if (f.Has(Reg::kFecPattern, 1)) {
            a.fecPattern = static_cast<IBERT_FECPATTERN>(f.Byte(Reg::kFecPattern));
        }
        if (row.laneMaskWrite) {
            WriteLaneMask(m, a);
        }
    }

    const int mode = static_cast<int>(a.clockMode);
    switch (mode >= 0 && mode < kClockModes ? row.dividers[static_cast<size_t>(mode)] : DividerFrom::One) {
    case DividerFrom::One:
        a.divider = 1;
        break;
    case DividerFrom::Register:
        a.divider = RegisterDivider(row, f.Word(Reg::kDivider), fecByte);
        break;
    case DividerFrom::CleanClockRegister:
        a.divider = RegisterDivider(row, f.Word(Reg::kCleanClockDivider), fecByte);
        break;
    case DividerFrom::ReferenceClock:
        a.divider = a.lineRate < m.self->rateThreshold ? row.refclkBelow : row.refclkAtOrAbove;
        break;
    case DividerFrom::CdrWord:
        a.cdrDivider = f.Word(Reg::kCdrDivider);
        break;
    }

    DecodeJitter(row, f, a);
    DecodeStatus(row, f, a);
    if (f.Has(Reg::kModelFlagWord)) {
        a.modelFlags[2] = f.Word(Reg::kModelFlagWord) != 0;
    }
    if (row.cdrSource) {
        a.auxiliaryWord = f.Word(Reg::kCdrChannelSource);
    }
    if (f.Has(Reg::kNoiseLineRate, 8)) {
        const double noiseRate = f.Double(Reg::kNoiseLineRate);
        a.noiseLineRate = std::isnan(noiseRate) ? kNoiseLineRateNotSet : noiseRate;
        const uint8_t status = f.Byte(Reg::kNoiseStatus);
        a.noiseStatus = row.noiseStatusAnyBit ? status != 0 : status == 1;
    } else {
        // No noise generator: its fields read as switched off.
        a.noiseLineRate = kNoiseLineRateNotSet;
        a.noiseStatus = false;
        a.noiseEyeMode = NRZ;
    }
    if (f.Has(Reg::kInputFrequency)) {
        a.inputFrequency = f.Word(Reg::kInputFrequency);
    }
    if (f.Has(Reg::kLineMode)) {
        a.lineMode = (f.Word(Reg::kLineMode) & 0xFF) != 0 ? 1 : 0;
    }
}

void DecodeNoise(const ReadBackRow& row, int c, const Fields& f, ConfigurationSettings& a) {
    if (!f.Has(Reg::kNoiseLevel)) {
        if (row.noiseWithoutBlocks == NoiseWithoutBlocks::Cleared) {
            a.noiseEnable[c] = false;
            a.noiseLevel[c] = 0;
            a.noiseTxPattern[c] = PRBS7;
        }
        return;
    }
    a.noiseLevel[c] = f.Signed(Reg::kNoiseLevel);
    a.noiseEnable[c] = row.noiseEnableRead && f.Word(Reg::kNoiseEnable) != 0;
    a.noiseTxPattern[c] = NoisePatternType(f.Word(Reg::kNoisePattern));
    if (f.Has(Reg::kNoiseUserPatternWord0, 8)) {
        a.noiseUserPattern[c] = f.UserPattern(kNoiseUserPattern);
    }
}

void DecodeUserPattern(int c, const Fields& f, ConfigurationSettings& a) {
    if (f.Has(Reg::kUserPatternWord2, 8)) {
        UserDefinedDoublePatternDefinition& pattern = a.userDoublePattern[c];
        for (int i = 0; i < kDoublePatternValues; ++i) {
            SetDoublePatternValue(pattern, i, f.Pattern(kDoublePatternRegisters[i]));
        }
        pattern.firstByte = f.ByteField(Reg::kUserPatternByte0);
        pattern.secondByte = f.ByteField(Reg::kUserPatternByte1);
    } else if (f.Has(Reg::kUserPatternWord0, 8)) {
        a.userPattern[c] = f.UserPattern(kGeneratorUserPattern);
    }
}

void DecodeChannel(const ModelView& m, const ReadBackRow& row, const ChannelReadPass& pass, int c, const Fields& f) {
    ConfigurationSettings& a = m.self->activeConfig;
    AdvancedAmplitude& amp = a.advancedAmplitude[c];
    f.SignedInto(Reg::kPreEmphasis, amp.preEmphasis);
    f.SignedInto(Reg::kPostEmphasis, amp.postEmphasis);
    f.SignedInto(Reg::kMainTap, amp.mainTap);
    f.SignedInto(Reg::kInnerEyeLevel, amp.innerLevel);
    f.SignedInto(Reg::kOuterEyeLevel, amp.outterLevel);
    amp.scalingLevel = f.Word(Reg::kScalingLevel);
    for (int i = 0; i < 7; ++i) {
        f.SignedInto(Reg::kSevenTaps + i, amp.taps[i]);
    }
    for (int i = 0; i < kUpperTapsCount; ++i) {
        f.SignedInto(Reg::kUpperTaps + i, amp.taps[7 + i]);
    }
    f.NonZeroInto(Reg::kTxEnable, a.txEnable[c]);
    f.NonZeroInto(Reg::kRxEnable, a.rxEnable[c]);
    a.txPattern[c] = m.self->GetPatternType(f.Word(Reg::kTxPattern), true);
    a.rxPattern[c] = m.self->GetPatternType(f.Word(Reg::kRxPattern), false);
    f.FlagInto(Reg::kTxInvert, a.txInvert[c]);
    f.FlagInto(Reg::kRxInvert, a.rxInvert[c]);

    const DecodedInsertion insertion =
        DecodeInsertion({f.Word(Reg::kErrorInsertionMode), f.Word(Reg::kErrorInsertionLimit)});
    if (pass.fixedInsertionMode >= 0) {
        a.errorInsertionMode[c] = pass.fixedInsertionMode;
    } else {
        a.errorInsertionMode[c] = insertion.setting.mode;
        a.errorInsertionIndex[c] = insertion.setting.index;
    }
    a.errorInsertionLimit[c] = insertion.setting.limit;
    a.errorInsertionOn[c] = row.insertionOnRead && insertion.started;

    a.amplitude[c] = f.Word(Reg::kApproximateAmplitude);
    const uint16_t dsp = f.Word(Reg::kDspMode);
    a.dspMode[c] = static_cast<IBERT_DSPMODE>(IsNotSet(dsp) ? 0 : dsp);
    DecodeUserPattern(c, f, a);
    DecodeNoise(row, c, f, a);
    if (f.Has(Reg::kCtle)) {
        a.ctle[c] = row.ctleSigned ? f.Signed(Reg::kCtle) : f.ByteField(Reg::kCtle);
    }
    f.SignedInto(Reg::kTxPrecoder, a.txPrecoder[c]);
    f.SignedInto(Reg::kRxPrecoder, a.rxPrecoder[c]);
    f.SignedInto(Reg::kRxExtendedReach, a.rxExtendedReach[c]);
}

int ChannelCount(const ModelView& m) { return std::min(std::max(m.self->numberOfChannels, 0), kMaxChannels); }

int PassEnd(const ModelView& m, const ChannelReadPass& pass) {
    return std::min(pass.end == kToChannelCount ? ChannelCount(m) : pass.end, kMaxChannels);
}

bool ReadCommon(const ModelView& m, const ReadBackRow& row) {
    CommonBlock block(m.connection);
    for (const ReadBlock& b : row.common) {
        if (!block.AddReadBlock(b.address, b.bytes, 0)) {
            return false;
        }
    }
    const ReplyLayout layout(row.common, 1);
    std::vector<unsigned char> reply(static_cast<size_t>(std::max(layout.Size(), 1)));
    int received = 0;
    if (!block.GetResponse(reply.data(), received)) {
        return false;
    }
    DecodeCommon(m, row, Fields(layout, reply.data()));
    return true;
}

// One request per pass; a pass decoded stays in the active copy when a later one fails.
bool ReadChannels(const ModelView& m, const ReadBackRow& row) {
    for (const ChannelReadPass& pass : row.channels) {
        const ReplyLayout layout(pass.blocks, 2);
        const int first = std::max(pass.first, 0);
        const int end = PassEnd(m, pass);
        if (end <= first) {
            continue;
        }
        ConfigBlock block(m.connection);
        for (int c = first; c < end; ++c) {
            for (const ReadBlock& b : pass.blocks) {
                if (!block.AddReadBlock(b.address, b.bytes, c)) {
                    return false;
                }
            }
        }
        std::vector<unsigned char> reply(static_cast<size_t>(layout.Size()) * static_cast<size_t>(end - first));
        int received = 0;
        if (!block.GetResponse(reply.data(), received)) {
            return false;
        }
        for (int c = first; c < end; ++c) {
            const size_t offset = static_cast<size_t>(c - first) * static_cast<size_t>(layout.Size());
            DecodeChannel(m, row, pass, c, Fields(layout, reply.data() + offset));
        }
    }
    return true;
}

void RefreshAmplitudeRanges(const ModelView& m) {
    const IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    for (int c = 0; c < ChannelCount(m); ++c) {
        m.self->activeConfig.amplitudeRange[c] = m.self->GetAmplitudeRange(mode, c);
    }
}

const std::vector<ReadBlock> kNoBlocks;

} // namespace

ReplyLayout::ReplyLayout(const std::vector<ReadBlock>& blocks, int unitBytes) : blocks_(blocks), unitBytes_(unitBytes) {
    for (const ReadBlock& b : blocks_) {
        offsets_.push_back(size_);
        size_ += std::max(b.bytes, 0);
    }
}

int ReplyLayout::Offset(int address, int bytes) const {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const int begin = (address - blocks_[i].address) * unitBytes_;
        if (address >= blocks_[i].address && begin + bytes <= blocks_[i].bytes) {
            return offsets_[i] + begin;
        }
    }
    return -1;
}

bool ReplyLayout::Covers(int address, int bytes) const { return Offset(address, bytes) >= 0; }

const unsigned char* ReplyLayout::At(const unsigned char* reply, int address, int bytes) const {
    const int offset = Offset(address, bytes);
    return offset >= 0 ? reply + offset : nullptr;
}

const std::vector<ReadBlock>& CommonReadList(ModelId model) {
    const ReadBackRow* row = Traits(model).readBack;
    return row != nullptr ? row->common : kNoBlocks;
}

const std::vector<ReadBlock>& ChannelReadList(ModelId model, size_t request) {
    const ReadBackRow* row = Traits(model).readBack;
    return row != nullptr && request < row->channels.size() ? row->channels[request].blocks : kNoBlocks;
}

bool GetActiveConfigBody(const ModelView& m, ConfigurationSettings& settings, bool read) {
    m.Report(kStatusFailed);
    if (!m.self->GetInitializationStatus()) {
        return false;
    }
    if (read) {
        const ReadBackRow* row = m.traits.readBack;
        if (row == nullptr) {
            m.Report(kStatusNotSupported);
            return false;
        }
        // The common fields stay decoded even when a channel request then fails.
        if (!ReadCommon(m, *row) || !ReadChannels(m, *row)) {
            return false;
        }
        m.self->pendingConfig = m.self->activeConfig;
    }
    // Fresh ranges in the active copy only: the pending copy keeps what it had.
    RefreshAmplitudeRanges(m);
    settings = m.self->activeConfig;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
