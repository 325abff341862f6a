#include "models/operations/NoiseGenerator.h"

#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/ConfigurationSetting.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/ChannelPatterns.h"
#include "models/operations/NoiseBurstPlan.h"
#include "models/operations/NoisePatternCode.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Above this noise line rate the noise mode register's rate bit is set. Fixed: the model's own
// rate threshold plays no part.
constexpr double kNoiseHighRate = 30.0;

// What the noise line rate setter does on a model.
enum class NoiseLineRateWrite {
    Register, // the noise mode register's rate bit, the rate register, the re-application
    Nothing,  // a board whose noise follows the line rate: true, nothing changes
};

// The line rate the burst period is measured against.
enum class BurstRateSource {
    NoiseLineRate, // the active noise line rate as it stands
    LineRate,      // the active line rate, first copied into the active noise line rate
};

// How the noise generator differs between the models that have one. Whether a model reports its
// failures and how it re-applies are its family's and row's in the model table.
struct NoiseRow {
    ModelId model;
    NoiseLineRateWrite lineRate;
    BurstRateSource burst;
};

const NoiseRow kNoiseRows[] = {
    {ModelId::AlderEN, NoiseLineRateWrite::Register, BurstRateSource::NoiseLineRate},
    {ModelId::BirchE, NoiseLineRateWrite::Register, BurstRateSource::LineRate},
    {ModelId::HazelEL, NoiseLineRateWrite::Register, BurstRateSource::LineRate},
    {ModelId::MapleELN, NoiseLineRateWrite::Nothing, BurstRateSource::LineRate},
    {ModelId::SpruceFX, NoiseLineRateWrite::Nothing, BurstRateSource::LineRate},
    {ModelId::AlderXF, NoiseLineRateWrite::Register, BurstRateSource::LineRate},
};

// The model's row; a model the table does not name keeps the first row's behaviour.
const NoiseRow& NoiseRowOf(const ModelView& m) {
    for (const NoiseRow& row : kNoiseRows) {
        if (row.model == m.traits.id) {
            return row;
        }
    }
    return kNoiseRows[0];
}

uint16_t WithBit(uint16_t word, uint16_t bit, bool set) {
    return static_cast<uint16_t>(set ? (word | bit) : (word & ~bit));
}

// The noise mode register's bit in one read-modify-write with the noise apply strobe, then the
// channels again. The caller commits its value only when every step succeeded.
bool ChangeNoiseMode(const ModelView& m, uint16_t bit, bool set, const std::function<bool()>& beforeReApply) {
    const bool written = ReadModifyWrite(
        m, Reg::kNoiseModeRegister, [&](uint16_t word) { return WithBit(word, bit, set); }, {kNoiseApplyStrobe});
    return written && beforeReApply() && ReApplyNow(m);
}

// A per-channel noise setting held in one register word, written as a request of its own: the
// register takes the low 16 bits, the configuration the whole value.
template <typename Value>
bool SetChannelNoiseWord(const ModelView& m, int channel, CONFIG_ADDR reg,
                         Value (ConfigurationSettings::*field)[kMaxChannels], Value value) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    (m.pending.*field)[channel] = value;
    unsigned short word = static_cast<unsigned short>(static_cast<int32_t>(value) & 0xFFFF);
    if (!ConfigurationSetting(m.connection).SetConfiguration(reg, channel, &word, 1)) {
        return false;
    }
    (m.active.*field)[channel] = (m.pending.*field)[channel];
    return true;
}

int ChannelCount(const ModelView& m) { return std::clamp(m.channels, 0, kMaxChannels); }

} // namespace

bool SetNoiseLinerateBody(const ModelView& m, const double* rate) {
    if (NoiseRowOf(m).lineRate == NoiseLineRateWrite::Nothing) {
        return true;
    }
    m.Report(kStatusFailed);
    if (rate == nullptr) {
        m.errorStatus = kStatusFailed;
        return false;
    }
    m.pending.noiseLineRate = *rate;
    const double pending = m.pending.noiseLineRate;
    // A NaN is not above the limit and clears the bit.
    const bool ok = ChangeNoiseMode(m, Reg::kNoiseModeHighRate, pending > kNoiseHighRate, [&] {
        CommonBlock block(m.connection);
        Words4 image = DoubleToWords(pending);
        return block.AddWriteBlock(Reg::kNoiseLineRate, image.data(), static_cast<int>(image.size()), 0) &&
               block.Send();
    });
    if (ok) {
        m.active.noiseLineRate = pending;
    }
    return ok;
}

bool EnableNoiseBody(const ModelView& m, int channel, bool enable) {
    return SetChannelNoiseWord(m, channel, CONFIG_NOISE_ENABLE, &ConfigurationSettings::noiseEnable, enable);
}

bool SetNoiseLevelBody(const ModelView& m, int channel, int level) {
    return SetChannelNoiseWord<int32_t>(m, channel, CONFIG_NOISE_LEVEL, &ConfigurationSettings::noiseLevel, level);
}

bool SetNoiseTxPatternBody(const ModelView& m, int channel, const PatternConfig& pattern) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const IBERT_PATTERNTYPE type = pattern.patternType;
    // Asked for is asked for: the pending copy holds the type even when it has no noise code.
    m.pending.noiseTxPattern[channel] = type;
    const int32_t code = NoisePatternCode(type);
    if (code < 0) {
        return false;
    }
    ConfigBlock block(m.connection);
    bool queued = block.AddWriteWord(Reg::kNoisePattern, static_cast<unsigned short>(code), channel);
    // The burst the instrument last accepted goes with it.
    if (type == USERDEFINED) {
        queued = queued && QueueUserPattern(block, channel, m.active.noiseUserPattern[channel], kNoiseUserPattern);
    }
    if (!queued || !block.Send()) {
        return false;
    }
    m.active.noiseTxPattern[channel] = m.pending.noiseTxPattern[channel];
    m.active.noiseUserPattern[channel] = m.pending.noiseUserPattern[channel];
    return true;
}

bool SetNoiseEyeModeBody(const ModelView& m, IBERT_EYEMODE_POPLAR mode) {
    m.Report(kStatusFailed);
    m.pending.noiseEyeMode = mode;
    const bool nrz = (static_cast<int32_t>(mode) & 1) != 0;
    if (!ChangeNoiseMode(m, Reg::kNoiseModeNrz, nrz, [] { return true; })) {
        return false;
    }
    m.active.noiseEyeMode = m.pending.noiseEyeMode;
    return true;
}

bool SetNoiseStatusBody(const ModelView& m, bool on) {
    m.Report(kStatusFailed);
    m.pending.noiseStatus = on;
    {
        CommonBlock block(m.connection);
        if (!block.AddWriteByte(Reg::kNoiseStatus, on ? 1 : 0) || !block.Send()) {
            return false;
        }
    }
    if (on) {
        m.active.noiseStatus = true;
        return true;
    }
    // A generator switched off leaves no channel with noise on.
    const int channels = ChannelCount(m);
    ConfigBlock block(m.connection);
    for (int c = 0; c < channels; ++c) {
        m.pending.noiseEnable[c] = false;
        if (!block.AddWriteWord(Reg::kNoiseEnable, 0, c)) {
            return false;
        }
    }
    if (!block.Send()) {
        return false;
    }
    m.active.noiseStatus = false;
    for (int c = 0; c < channels; ++c) {
        m.active.noiseEnable[c] = false;
    }
    return true;
}

bool SetNoiseBurstRateBody(const ModelView& m, int channel, double rate, double& obtained) {
    // Copied before anything is checked: the noise then runs at the line rate whatever follows.
    if (NoiseRowOf(m).burst == BurstRateSource::LineRate) {
        m.active.noiseLineRate = m.active.lineRate;
    }
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const std::optional<NoiseBurst> burst = PlanNoiseBurst(m.active.noiseLineRate, rate);
    if (!burst) {
        return false;
    }
    UserDefinedPatternDefinition& pattern = m.pending.noiseUserPattern[channel];
    pattern.firstWord = burst->firstWord;
    pattern.firstByte = kNoiseBurstFirstByte;
    pattern.secondWord = 0;
    pattern.secondByte = burst->secondByte;
    ConfigBlock block(m.connection);
    if (!QueueUserPattern(block, channel, pattern, kNoiseUserPattern) || !block.Send()) {
        return false;
    }
    // The pattern code and the enable stay: the burst plays once the channel's noise pattern is
    // the user pattern.
    m.active.noiseUserPattern[channel] = pattern;
    obtained = burst->obtained;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
