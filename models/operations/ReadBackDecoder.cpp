#include "models/operations/ReadBackDecoder.h"

#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "models/RegisterMap.h"
#include "models/WireCodec.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/NoisePatternCode.h"

#include <algorithm>
#include <cmath>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// How a monitor-clock divider register that reads as not set is taken.
enum class DividerFallback {
    LowByteWithFecOff, // 128 when its low byte and the FEC mode byte both read all ones
    WholeWord,         // 128 when the whole word reads all ones
};

constexpr int32_t kDividerNotSet = 128;
constexpr double kNoiseLineRateNotSet = 29.0;

// What each model decodes differently. Which optional fields are decoded at all (status word, FEC
// pattern, noise generator, CTLE) follows from the blocks of its read lists.
struct ReadBackRow {
    ModelId model;
    std::vector<ReadBlock> common;
    std::vector<ReadBlock> channelTail; // after the per-channel blocks every model reads
    IBERT_CLOCKMODE clockModeNotSet;
    int32_t refclkBelow;                // reference-clock divider below the rate threshold
    int32_t refclkAtOrAbove;
    DividerFallback dividerFallback;
    bool dividerInMode3;                // MONITORCLK_CH4toCH7 reads the divider register too
    bool cdrClock;                      // CDR mode keeps `divider` and reads the CDR divider
    bool cdrSource;                     // the CDR channel source word is read back
    bool afeTrim;                       // mode-register bits 6-7
    bool shallowLoopback;               // mode-register bit 12
    bool keepsJitterEnables;            // PM and FM enables stay as they are
};

const std::vector<ReadBlock> kCommonD = {
    {Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}, {Reg::kFecLinkMask, 2}};
const std::vector<ReadBlock> kCommonE = {
    {Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}, {Reg::kFecLinkMask, 2}, {Reg::kStatusWord, 2}};

const std::vector<ReadBlock> kUserPatternBlocks = {
    {Reg::kUserPatternWord0, 8}, {Reg::kUserPatternWord1, 8}, {Reg::kUserPatternByte0, 2}, {Reg::kUserPatternByte1, 2}};
const std::vector<ReadBlock> kUserPatternAndCtle = {{Reg::kUserPatternWord0, 8}, {Reg::kUserPatternWord1, 8},
                                                    {Reg::kUserPatternByte0, 2}, {Reg::kUserPatternByte1, 2},
                                                    {Reg::kCtle, 2}};

using CM = IBERT_CLOCKMODE;
constexpr auto kLowByte = DividerFallback::LowByteWithFecOff;
constexpr auto kWord = DividerFallback::WholeWord;

const ReadBackRow kReadBackRows[] = {
    // AlderB reads its CDR words after the status word, so that CDR mode has its divider to decode.
    {ModelId::AlderB,
     {{Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}, {Reg::kFecLinkMask, 2},
      {Reg::kStatusWord, 2}, {Reg::kCdrChannelSource, 4}},
     kUserPatternAndCtle, CM::REFCLK, 170, 340, kLowByte, false, true, false, false, false, true},
    {ModelId::AlderD, kCommonD, kUserPatternBlocks, CM::REFCLK, 66, 165, kLowByte, false, false, false, true, false,
     false},
    {ModelId::AlderE, kCommonE, kUserPatternBlocks, CM::REFCLK, 170, 340, kLowByte, false, false, false, false, false,
     false},
    {ModelId::AlderEN,
     {{Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}, {Reg::kNoiseLineRate, 8},
      {Reg::kNoiseStatus, 1}, {Reg::kFecLinkMask, 2}, {Reg::kStatusWord, 2}, {Reg::kNoiseModeRegister, 2}},
     {{Reg::kNoiseLevel, 2}, {Reg::kNoiseEnable, 2}, {Reg::kNoisePattern, 2}, {Reg::kUserPatternWord0, 8},
      {Reg::kUserPatternWord1, 8}, {Reg::kUserPatternByte0, 2}, {Reg::kUserPatternByte1, 2},
      {Reg::kNoiseUserPatternWord0, 8}, {Reg::kNoiseUserPatternWord1, 8}, {Reg::kNoiseUserPatternByte0, 2},
      {Reg::kNoiseUserPatternByte1, 2}},
     CM::REFCLK, 170, 340, kWord, false, false, false, false, true, false},
    {ModelId::BirchB,
     {{Reg::kLineRate, 8}, {Reg::kClockSource, 16}, {Reg::kFecMode, 1}, {Reg::kFecLinkMask, 2},
      {Reg::kCdrChannelSource, 4}, {Reg::kFecPattern, 1}, {Reg::kStatusWord, 2}},
     kUserPatternAndCtle, CM::REFCLK, 170, 340, kWord, false, true, true, false, false, false},
    {ModelId::MapleD, kCommonD, kUserPatternBlocks, CM::REFCLK, 66, 165, kWord, true, false, false, true, false,
     false},
    {ModelId::MapleE, kCommonE, kUserPatternBlocks, CM::MONITORCLK_CH0toCH3, 66, 165, kWord, true, false, false,
     false, false, false},
};

const ReadBackRow& RowFor(ModelId model) {
    for (const ReadBackRow& row : kReadBackRows) {
        if (row.model == model) {
            return row;
        }
    }
    return kReadBackRows[0];
}

// Every model's channel record starts with these blocks.
const std::vector<ReadBlock> kChannelHead = {
    {Reg::kPreEmphasis, 2}, {Reg::kPostEmphasis, 2}, {Reg::kMainTap, 2},       {Reg::kInnerEyeLevel, 2},
    {Reg::kOuterEyeLevel, 2}, {Reg::kTxEnable, 2},   {Reg::kTxPattern, 2},     {Reg::kScalingLevel, 2},
    {Reg::kRxEnable, 2},    {Reg::kRxPattern, 2},    {Reg::kTxInvert, 2},      {Reg::kRxInvert, 2},
    {Reg::kSevenTaps, 14},  {Reg::kErrorInsertionMode, 2}, {Reg::kErrorInsertionLimit, 2},
    {Reg::kApproximateAmplitude, 2}, {Reg::kDspMode, 2},
};

// The fields of one reply, found through its layout. Every field asked for lies in the list; one
// that does not reads as all zeros rather than as bytes of another block.
class Fields {
public:
    Fields(const ReplyLayout& layout, const unsigned char* reply) : layout_(layout), reply_(reply) {}

    bool Has(int address, int bytes) const { return layout_.Covers(address, bytes); }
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
    UserDefinedPatternDefinition UserPattern(const int (&registers)[4]) const {
        UserDefinedPatternDefinition pattern;
        pattern.firstWord = Pattern(registers[0]);
        pattern.secondWord = Pattern(registers[1]);
        pattern.firstByte = ByteField(registers[2]);
        pattern.secondByte = ByteField(registers[3]);
        return pattern;
    }

private:
    const ReplyLayout& layout_;
    const unsigned char* reply_;
};

constexpr int kGeneratorUserPattern[4] = {Reg::kUserPatternWord0, Reg::kUserPatternWord1, Reg::kUserPatternByte0,
                                          Reg::kUserPatternByte1};
constexpr int kNoiseUserPattern[4] = {Reg::kNoiseUserPatternWord0, Reg::kNoiseUserPatternWord1,
                                      Reg::kNoiseUserPatternByte0, Reg::kNoiseUserPatternByte1};

// The pattern type of a noise pattern code: the inverse of the code the setters write, PRBS31 for
// every code they never write.
IBERT_PATTERNTYPE NoisePatternType(const ModelView& m, uint16_t code) {
    for (int type = PRBS7; type <= SSPRQ; ++type) {
        if (NoisePatternCode(m, static_cast<IBERT_PATTERNTYPE>(type)) == code) {
            return static_cast<IBERT_PATTERNTYPE>(type);
        }
    }
    return PRBS31;
}

int32_t MonitorDivider(const ReadBackRow& row, uint16_t word, uint8_t fecByte) {
    if (row.dividerFallback == DividerFallback::LowByteWithFecOff) {
        return fecByte == kNotSetByte && (word & 0xFF) == 0xFF ? kDividerNotSet : word;
    }
    return IsNotSet(word) ? kDividerNotSet : word;
}

void DecodeCommon(const ModelView& m, const ReadBackRow& row, const Fields& f) {
    ConfigurationSettings& a = m.active;
    a.lineRate = f.Double(Reg::kLineRate);

    const uint16_t source = f.Word(Reg::kClockSource);
    a.clockSource = IsNotSet(source) ? IBERT_CLOCKSOURCE::INTERNAL : static_cast<IBERT_CLOCKSOURCE>(1 - source);

    // A mode register that reads as not set counts as NRZ with every option off.
    const uint16_t mode = f.Word(Reg::kModeRegister);
    const uint16_t bits = IsNotSet(mode) ? Reg::kModeNrz : mode;
    a.eyeMode = (bits & Reg::kModeNrz) != 0 ? NRZ : PAM4;
    a.tapsMode = (bits & Reg::kModeTaps) != 0 ? _7TAPS : _3TAPS;
    a.grayCoding = (bits & Reg::kModeGrayCoding) != 0;
    a.fecEnabled = (bits & Reg::kModeFec) != 0;
    a.afeTrim = static_cast<IBERT_AFETRIM_OPT>(row.afeTrim ? (bits & Reg::kModeAfeTrim) >> Reg::kModeAfeTrimShift : 0);
    a.shallowLoopback = row.shallowLoopback && (bits & Reg::kModeShallowLoopback) != 0;

    a.fecMode = FEC_DISABLED;
    a.fecPattern = FEC_Disabled;
    const uint16_t clock = f.Word(Reg::kClockMode);
    a.clockMode = IsNotSet(clock) ? row.clockModeNotSet : static_cast<IBERT_CLOCKMODE>(clock);

    const uint8_t fecByte = f.Byte(Reg::kFecMode);
    if (fecByte == kNotSetByte) {
        a.fecEnabled = false;
    } else if (a.fecEnabled) {
        a.fecMode = static_cast<IBERT_FECMODE>(fecByte);
        a.fecLinkMask = f.Word(Reg::kFecLinkMask);
        if (f.Has(Reg::kFecPattern, 1)) {
            a.fecPattern = static_cast<IBERT_FECPATTERN>(f.Byte(Reg::kFecPattern));
        }
    }

    const uint16_t divider = f.Word(Reg::kDivider);
    switch (a.clockMode) {
    case IBERT_CLOCKMODE::MONITORCLK_CH0toCH3:
        a.divider = MonitorDivider(row, divider, fecByte);
        break;
    case IBERT_CLOCKMODE::REFCLK:
        a.divider = a.lineRate < m.rateThreshold ? row.refclkBelow : row.refclkAtOrAbove;
        break;
    case IBERT_CLOCKMODE::MONITORCLK_CH4toCH7:
        a.divider = row.dividerInMode3 ? MonitorDivider(row, divider, fecByte) : 1;
        break;
    case IBERT_CLOCKMODE::CDR:
        if (row.cdrClock) {
            a.cdrDivider = f.Word(Reg::kCdrDivider);
        } else {
            a.divider = 1;
        }
        break;
    default:
        a.divider = 1;
        break;
    }

    if (!row.keepsJitterEnables) {
        a.pmEnable = false;
        a.fmEnable = false;
    }
    if (f.Has(Reg::kStatusWord, 2)) {
        a.statusFlag = f.Word(Reg::kStatusWord) != 0;
    }
    if (row.cdrSource) {
        a.auxiliaryWord = f.Word(Reg::kCdrChannelSource);
    }
    if (f.Has(Reg::kNoiseLineRate, 8)) {
        const double noiseRate = f.Double(Reg::kNoiseLineRate);
        a.noiseLineRate = std::isnan(noiseRate) ? kNoiseLineRateNotSet : noiseRate;
        a.noiseStatus = f.Byte(Reg::kNoiseStatus) == 1;
        // Bit 0, where the noise eye-mode setter writes it.
        a.noiseEyeMode = (f.Word(Reg::kNoiseModeRegister) & Reg::kNoiseModeNrz) != 0 ? NRZ : PAM4;
    }
}

void DecodeChannel(const ModelView& m, int c, const Fields& f) {
    ConfigurationSettings& a = m.active;
    AdvancedAmplitude& amp = a.advancedAmplitude[c];
    amp.preEmphasis = f.Signed(Reg::kPreEmphasis);
    amp.postEmphasis = f.Signed(Reg::kPostEmphasis);
    amp.mainTap = f.Signed(Reg::kMainTap);
    amp.innerLevel = f.Signed(Reg::kInnerEyeLevel);
    amp.outterLevel = f.Signed(Reg::kOuterEyeLevel);
    amp.scalingLevel = f.Word(Reg::kScalingLevel);
    for (int i = 0; i < 7; ++i) {
        amp.taps[i] = f.Signed(Reg::kSevenTaps + i);
    }
    a.txEnable[c] = f.Word(Reg::kTxEnable) != 0;
    a.rxEnable[c] = f.Word(Reg::kRxEnable) != 0;
    a.txPattern[c] = m.self.GetPatternType(f.Word(Reg::kTxPattern), true);
    a.rxPattern[c] = m.self.GetPatternType(f.Word(Reg::kRxPattern), false);
    a.txInvert[c] = f.Flag(Reg::kTxInvert);
    a.rxInvert[c] = f.Flag(Reg::kRxInvert);

    const uint16_t insertion = f.Word(Reg::kErrorInsertionMode);
    const uint16_t limit = f.Word(Reg::kErrorInsertionLimit);
    a.errorInsertionMode[c] = insertion & 7;
    a.errorInsertionIndex[c] = static_cast<uint8_t>(insertion >> 8);
    a.errorInsertionLimit[c] = static_cast<uint8_t>(limit & 0xFF);
    a.errorInsertionOn[c] = (limit & Reg::kErrorInsertionOn) != 0;

    a.amplitude[c] = f.Word(Reg::kApproximateAmplitude);
    const uint16_t dsp = f.Word(Reg::kDspMode);
    a.dspMode[c] = static_cast<IBERT_DSPMODE>(IsNotSet(dsp) ? 0 : dsp);
    a.userPattern[c] = f.UserPattern(kGeneratorUserPattern);

    if (f.Has(Reg::kNoiseLevel, 2)) {
        a.noiseLevel[c] = f.Signed(Reg::kNoiseLevel);
        a.noiseEnable[c] = f.Word(Reg::kNoiseEnable) != 0;
        a.noiseTxPattern[c] = NoisePatternType(m, f.Word(Reg::kNoisePattern));
        a.noiseUserPattern[c] = f.UserPattern(kNoiseUserPattern);
    } else {
        a.noiseEnable[c] = false;
        a.noiseLevel[c] = 0;
        a.noiseTxPattern[c] = PRBS7;
    }
    if (f.Has(Reg::kCtle, 2)) {
        a.ctle[c] = f.ByteField(Reg::kCtle);
    }
}

int ChannelCount(const ModelView& m) { return std::min(std::max(m.channels, 0), kMaxChannels); }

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

bool ReadChannels(const ModelView& m, ModelId model) {
    const std::vector<ReadBlock> blocks = ChannelReadList(model);
    const ReplyLayout layout(blocks, 2);
    const int channels = ChannelCount(m);
    ConfigBlock block(m.connection);
    for (int c = 0; c < channels; ++c) {
        for (const ReadBlock& b : blocks) {
            if (!block.AddReadBlock(b.address, b.bytes, c)) {
                return false;
            }
        }
    }
    std::vector<unsigned char> reply(static_cast<size_t>(std::max(layout.Size() * channels, 1)));
    int received = 0;
    if (!block.GetResponse(reply.data(), received)) {
        return false;
    }
    for (int c = 0; c < channels; ++c) {
        DecodeChannel(m, c, Fields(layout, reply.data() + static_cast<size_t>(c) * layout.Size()));
    }
    return true;
}

void RefreshAmplitudeRanges(const ModelView& m) {
    const IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    for (int c = 0; c < ChannelCount(m); ++c) {
        m.active.amplitudeRange[c] = m.self.GetAmplitudeRange(mode, c);
    }
}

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

const std::vector<ReadBlock>& CommonReadList(ModelId model) { return RowFor(model).common; }

std::vector<ReadBlock> ChannelReadList(ModelId model) {
    std::vector<ReadBlock> blocks = kChannelHead;
    const std::vector<ReadBlock>& tail = RowFor(model).channelTail;
    blocks.insert(blocks.end(), tail.begin(), tail.end());
    return blocks;
}

bool GetActiveConfigBody(const ModelView& m, ConfigurationSettings& settings, bool read) {
    m.Report(kStatusFailed);
    if (!m.self.GetInitializationStatus()) {
        return false;
    }
    if (read) {
        const ReadBackRow& row = RowFor(m.traits.id);
        // The common fields stay decoded even when the channel request then fails.
        if (!ReadCommon(m, row) || !ReadChannels(m, row.model)) {
            return false;
        }
        if (!ReplyLayout(row.common, 1).Covers(Reg::kNoiseLineRate, 8)) {
            // No noise generator: its fields read as switched off.
            m.active.noiseLineRate = kNoiseLineRateNotSet;
            m.active.noiseStatus = false;
            m.active.shallowLoopback = false;
            m.active.noiseEyeMode = NRZ;
        }
        m.pending = m.active;
    }
    // Fresh ranges in the active copy only: the pending copy keeps what it had.
    RefreshAmplitudeRanges(m);
    settings = m.active;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
