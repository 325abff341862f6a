#include "models/operations/NoiseGenerator.h"

#include "core/CalibrationMath.h"
#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/ConfigurationSetting.h"
#include "link/RegisterMap.h"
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

// The channels a noise enable or level reaches.
enum class NoiseChannels {
    One,
    Pair, // the channel and its pair (the index with bit 0 inverted), one request each, both made
};

// What a noise level passes before it is stored.
enum class NoiseLevelCheck {
    None,
    GeneratorAndRange, // the noise-generator capability word must be 1, then 0 to kLargestNoiseLevel
};

// What follows the noise status write (and, switching off, the channels' enables).
enum class NoiseStatusTail {
    None,
    StrobeAndReApply, // the apply strobe, then the channels again; the answer is theirs
};

} // namespace

// How the noise generator differs between the models that have one. Whether a model reports its
// failures and how it re-applies are its family's and row's in the model sheet.
struct NoiseRow {
    NoiseLineRateWrite lineRate;
    BurstRateSource burst;
    NoiseChannels channels = NoiseChannels::One;
    NoiseLevelCheck level = NoiseLevelCheck::None;
    // Pattern, burst and noise eye mode set status 1 on entry where the family reports failures.
    bool patternSettersReport = true;
    NoiseStatusTail statusTail = NoiseStatusTail::None;
};

const NoiseRow kNoiseRateBursts{NoiseLineRateWrite::Register, BurstRateSource::NoiseLineRate};
const NoiseRow kLineRateBursts{NoiseLineRateWrite::Register, BurstRateSource::LineRate};
const NoiseRow kUnwrittenNoiseRate{NoiseLineRateWrite::Nothing, BurstRateSource::LineRate};
const NoiseRow kPairedNoiseReApplied{NoiseLineRateWrite::Register, BurstRateSource::LineRate, NoiseChannels::Pair,
                                     NoiseLevelCheck::GeneratorAndRange, false, NoiseStatusTail::StrobeAndReApply};
const NoiseRow kPairedNoise{NoiseLineRateWrite::Register, BurstRateSource::LineRate, NoiseChannels::Pair,
                            NoiseLevelCheck::GeneratorAndRange, false, NoiseStatusTail::None};

namespace {

constexpr int32_t kLargestNoiseLevel = 1000;

const NoiseRow& NoiseRowOf(const ModelView& m) { return *m.traits.noise; }

// Status 1 on entry of the pattern, burst and noise eye mode setters, where the row keeps it.
void ReportPatternSetter(const ModelView& m) {
    if (NoiseRowOf(m).patternSettersReport) {
        m.Report(kStatusFailed);
    }
}

// The instrument's noise-generator capability word is 1 (the words read on first use).
bool NoiseGeneratorFitted(const ModelView& m) {
    unsigned long words[kFWOptionWordCount] = {};
    return m.self->ReadFWOptions(words, false) && words[FWOPT_NOISE_GENERATOR] == 1;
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

// A per-channel noise setting held in one register word, written as a request of its own for the
// channel (and its pair, where the row pairs them): the register takes the low 16 bits, the
// configuration the whole value. Every write is made; the active copies follow only when all
// succeeded.
template <typename Value>
bool SetChannelNoiseWord(const ModelView& m, int channel, CONFIG_ADDR reg,
                         Value (ConfigurationSettings::*field)[kMaxChannels], Value value) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const int reached[2] = {channel, channel ^ 1}; // a pair of valid channels stays within 0..15
    const int count = NoiseRowOf(m).channels == NoiseChannels::Pair ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        (m.self->pendingConfig.*field)[reached[i]] = value;
    }
    unsigned short word = static_cast<unsigned short>(static_cast<int32_t>(value) & 0xFFFF);
    bool written = true;
    for (int i = 0; i < count; ++i) {
        written = ConfigurationSetting(m.connection).SetConfiguration(reg, reached[i], &word, 1) && written;
    }
    if (!written) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        (m.self->activeConfig.*field)[reached[i]] = (m.self->pendingConfig.*field)[reached[i]];
    }
    return true;
}

int ChannelCount(const ModelView& m) { return std::clamp(m.self->numberOfChannels, 0, kMaxChannels); }

} // namespace

bool SetNoiseLinerateBody(const ModelView& m, const double* rate) {
    if (NoiseRowOf(m).lineRate == NoiseLineRateWrite::Nothing) {
        return true;
    }
    m.Report(kStatusFailed);
    if (rate == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    m.self->pendingConfig.noiseLineRate = *rate;
    const double pending = m.self->pendingConfig.noiseLineRate;
    // A NaN is not above the limit and clears the bit.
    const bool ok = ChangeNoiseMode(m, Reg::kNoiseModeHighRate, pending > kNoiseHighRate, [&] {
        CommonBlock block(m.connection);
        Words4 image = DoubleToWords(pending);
        return block.AddWriteBlock(Reg::kNoiseLineRate, image.data(), static_cast<int>(image.size()), 0) &&
               block.Send();
    });
    if (ok) {
        m.self->activeConfig.noiseLineRate = pending;
    }
    return ok;
}

bool EnableNoiseBody(const ModelView& m, int channel, bool enable) {
    m.Report(kStatusFailed);
    return SetChannelNoiseWord(m, channel, CONFIG_NOISE_ENABLE, &ConfigurationSettings::noiseEnable, enable);
}

bool SetNoiseLevelBody(const ModelView& m, int channel, int level) {
    m.Report(kStatusFailed);
    if (NoiseRowOf(m).level == NoiseLevelCheck::GeneratorAndRange) {
        if (!GuardChannel(m, channel)) {
            return false;
        }
        if (!NoiseGeneratorFitted(m)) {
            m.Report(kStatusNotSupported);
            return false;
        }
        // Compared unsigned: a negative level is out of range too.
        if (static_cast<uint32_t>(level) > static_cast<uint32_t>(kLargestNoiseLevel)) {
            m.self->errorStatus = kStatusOutOfRange;
            return false;
        }
    }
    return SetChannelNoiseWord<int32_t>(m, channel, CONFIG_NOISE_LEVEL, &ConfigurationSettings::noiseLevel, level);
}

bool SetNoiseTxPatternBody(const ModelView& m, int channel, const PatternConfig& pattern) {
    ReportPatternSetter(m);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const IBERT_PATTERNTYPE type = pattern.patternType;
    // Asked for is asked for: the pending copy holds the type even when it has no noise code.
    m.self->pendingConfig.noiseTxPattern[channel] = type;
    const int32_t code = NoisePatternCode(type);
    if (code < 0) {
        return false;
    }
    ConfigBlock block(m.connection);
    bool queued = block.AddWriteWord(Reg::kNoisePattern, static_cast<unsigned short>(code), channel);
    // The burst the instrument last accepted goes with it.
    if (type == USERDEFINED) {
        queued = queued && QueueUserPattern(block, channel, m.self->activeConfig.noiseUserPattern[channel], kNoiseUserPattern);
    }
    if (!queued || !block.Send()) {
        return false;
    }
    m.self->activeConfig.noiseTxPattern[channel] = m.self->pendingConfig.noiseTxPattern[channel];
    m.self->activeConfig.noiseUserPattern[channel] = m.self->pendingConfig.noiseUserPattern[channel];
    return true;
}

bool SetNoiseEyeModeBody(const ModelView& m, IBERT_EYEMODE_POPLAR mode) {
    ReportPatternSetter(m);
    m.self->pendingConfig.noiseEyeMode = mode;
    const bool nrz = (static_cast<int32_t>(mode) & 1) != 0;
    if (!ChangeNoiseMode(m, Reg::kNoiseModeNrz, nrz, [] { return true; })) {
        return false;
    }
    m.self->activeConfig.noiseEyeMode = m.self->pendingConfig.noiseEyeMode;
    return true;
}

bool SetNoiseStatusBody(const ModelView& m, bool on) {
    m.Report(kStatusFailed);
    m.self->pendingConfig.noiseStatus = on;
    {
        CommonBlock block(m.connection);
        if (!block.AddWriteByte(Reg::kNoiseStatus, on ? 1 : 0) || !block.Send()) {
            return false;
        }
    }
    // A generator switched off leaves no channel with noise on.
    const int channels = on ? 0 : ChannelCount(m);
    if (!on) {
        ConfigBlock block(m.connection);
        for (int c = 0; c < channels; ++c) {
            m.self->pendingConfig.noiseEnable[c] = false;
            if (!block.AddWriteWord(Reg::kNoiseEnable, 0, c)) {
                return false;
            }
        }
        if (!block.Send()) {
            return false;
        }
    }
    if (NoiseRowOf(m).statusTail == NoiseStatusTail::StrobeAndReApply &&
        !(WriteCommonWords(m, {kApplyStrobe}) && ReApplyNow(m))) {
        return false;
    }
    m.self->activeConfig.noiseStatus = m.self->pendingConfig.noiseStatus;
    for (int c = 0; c < channels; ++c) {
        m.self->activeConfig.noiseEnable[c] = false;
    }
    return true;
}

bool SetNoiseBurstRateBody(const ModelView& m, int channel, double rate, double& obtained) {
    // Copied before anything is checked: the noise then runs at the line rate whatever follows.
    if (NoiseRowOf(m).burst == BurstRateSource::LineRate) {
        m.self->activeConfig.noiseLineRate = m.self->activeConfig.lineRate;
    }
    ReportPatternSetter(m);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const std::optional<NoiseBurst> burst = PlanNoiseBurst(m.self->activeConfig.noiseLineRate, rate);
    if (!burst) {
        return false;
    }
    UserDefinedPatternDefinition& pattern = m.self->pendingConfig.noiseUserPattern[channel];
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
    m.self->activeConfig.noiseUserPattern[channel] = pattern;
    obtained = burst->obtained;
    return true;
}

bool SetNoiseAmplitudeMvBody(const ModelView& m, int channel, int millivolts, bool apply) {
    m.Report(kStatusFailed);
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (!NoiseGeneratorFitted(m)) {
        m.Report(kStatusNotSupported);
        return false;
    }
    const bool loaded = m.self->InitializeNoiseCalibrations(false);
    const double minimum = m.self->noiseCalibration[channel][0];
    const double maximum = m.self->noiseCalibration[channel][1];
    int32_t lowest = 0;
    int32_t highest = 0;
    // The level spans the whole millivolts between the limits: limits that are no numbers, or leave
    // no span, are no calibration to convert with.
    if (!m.self->noiseCalibrationValid || !TruncateToInt32(minimum, lowest) || !TruncateToInt32(maximum, highest) ||
        lowest >= highest) {
        m.Report(kStatusInvalidCalibration);
        return false;
    }
    if (!loaded) {
        return false;
    }
    if (millivolts < minimum || millivolts > maximum) {
        m.self->errorStatus = kStatusOutOfRange;
        return false;
    }
    const int64_t level = (static_cast<int64_t>(millivolts) - lowest) * kLargestNoiseLevel /
                          (static_cast<int64_t>(highest) - lowest);
    const int pair = channel ^ 1;
    // Each call writes both channels of the pair.
    return BothCalls(
        m, [&] { return m.self->SetNoiseLevel(channel, static_cast<int>(level), apply); },
        [&] { return m.self->SetNoiseLevel(pair, static_cast<int>(level), apply); });
}

} // namespace BertAcquisitionManager
} // namespace ZT
