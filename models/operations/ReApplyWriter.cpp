#include "models/operations/ReApplyWriter.h"

#include "core/Pacing.h"
#include "link/ConfigBlock.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/NoisePatternCode.h"
#include "models/operations/PatternCodes.h"

#include <algorithm>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// What the re-apply does differently per model.
struct ReApplyRow {
    ModelId model;
    long closingPauseMs; // after the writes, on every path; 0 for none
    bool noiseRegisters; // the noise generator's level, enable and pattern per channel
};

const ReApplyRow kReApplyRows[] = {
    {ModelId::AlderB, 2000, false}, {ModelId::AlderD, 2000, false}, {ModelId::AlderE, 0, false},
    {ModelId::AlderEN, 2000, true}, {ModelId::BirchB, 0, false},    {ModelId::MapleD, 0, false},
    {ModelId::MapleE, 4000, false},
};

constexpr long kSettleBeforeMs = 100;
// One request cannot carry eight channels' registers: the block goes out after this channel.
constexpr int kSendAfterChannel = 4;

const ReApplyRow& RowFor(ModelId model) {
    for (const ReApplyRow& row : kReApplyRows) {
        if (row.model == model) {
            return row;
        }
    }
    return kReApplyRows[0];
}

bool WriteClockRegisters(const ModelView& m) {
    const ConfigurationSettings& a = m.active;
    std::vector<WordWrite> writes{{Reg::kClockMode, static_cast<unsigned short>(a.clockMode)}};
    if (a.clockMode == IBERT_CLOCKMODE::MONITORCLK_CH0toCH3 || a.clockMode == IBERT_CLOCKMODE::MONITORCLK_CH4toCH7) {
        writes.push_back({Reg::kDivider, static_cast<unsigned short>(a.divider & 0xFFFF)});
    }
    return WriteCommonWords(m, writes);
}

// Queues the registers of one channel; false at the first block the builder refuses.
class ChannelWriter {
public:
    ChannelWriter(const ModelView& m, ConfigBlock& block) : m_(m), block_(block) {}

    bool Word(int reg, int channel, int32_t value) {
        unsigned short word = static_cast<unsigned short>(value & 0xFFFF);
        return block_.AddWriteBlock(reg, &word, 1, channel);
    }
    // A type the model cannot translate goes out as code 0.
    bool PatternCodeWord(int reg, int channel, IBERT_PATTERNTYPE type, bool generator) {
        const unsigned short code = PatternCode(m_, type, generator);
        return Word(reg, channel, code == kNoPattern ? 0 : code);
    }

    bool Channel(int c, uint16_t mask, bool noise) {
        const ConfigurationSettings& a = m_.active;
        const AdvancedAmplitude& amp = a.advancedAmplitude[c];
        if ((mask & 1u) != 0) {
            if (!PatternCodeWord(Reg::kTxPattern, c, a.txPattern[c], true)) {
                return false;
            }
            if (a.txPattern[c] == USERDEFINED && !QueueUserPattern(block_, c, a.userPattern[c])) {
                return false;
            }
        }
        if (!PatternCodeWord(Reg::kRxPattern, c, a.rxPattern[c], false) || !Word(Reg::kRxInvert, c, a.rxInvert[c])) {
            return false;
        }
        if (!QueueTapsRegisters(block_, c, amp, TapsLayoutOf(m_.traits.id, a.tapsMode), a.eyeMode)) {
            return false;
        }
        return !noise || NoiseChannel(c);
    }

private:
    bool NoiseChannel(int c) {
        const ConfigurationSettings& a = m_.active;
        if (!Word(Reg::kNoiseLevel, c, a.noiseLevel[c]) || !Word(Reg::kNoiseEnable, c, a.noiseEnable[c])) {
            return false;
        }
        if (!a.noiseEnable[c]) {
            return true;
        }
        const int32_t code = NoisePatternCode(m_, a.noiseTxPattern[c]);
        if (code >= 0 && !Word(Reg::kNoisePattern, c, code)) {
            return false;
        }
        return a.noiseTxPattern[c] != USERDEFINED ||
               QueueUserPattern(block_, c, a.noiseUserPattern[c], kNoiseUserPattern);
    }

    const ModelView& m_;
    ConfigBlock& block_;
};

bool WriteChannels(const ModelView& m, uint16_t mask, bool noise) {
    ConfigBlock block(m.connection);
    ChannelWriter writer(m, block);
    const int channels = std::min(std::max(m.channels, 0), kMaxChannels);
    for (int c = 0; c < channels; ++c) {
        if (!writer.Channel(c, mask, noise)) {
            return false;
        }
        if (c == kSendAfterChannel && c + 1 < channels) {
            if (!block.Send()) {
                return false;
            }
            block.ClearBlocks();
        }
    }
    return block.Send();
}

} // namespace

bool ReApplyActiveConfiguration(const ModelView& m, uint16_t mask, int32_t) {
    const ReApplyRow& row = RowFor(m.traits.id);
    m.Report(kStatusFailed);
    PauseMilliseconds(kSettleBeforeMs);
    const bool result = WriteClockRegisters(m) && WriteChannels(m, mask, row.noiseRegisters);
    if (row.closingPauseMs > 0) {
        PauseMilliseconds(row.closingPauseMs);
    }
    return result;
}

} // namespace BertAcquisitionManager
} // namespace ZT
