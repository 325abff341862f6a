#include "models/operations/ConfigurationWriter.h"

#include "core/Pacing.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/NoisePatternCode.h"
#include "models/operations/PatternCodes.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// What the whole apply does differently per model.
struct ApplyRow {
    ModelId model;
    bool threeWordTaps;  // taps mode 0 as one write of three words instead of three writes
    bool fecPattern;     // the record's FEC pattern reaches both copies (no register)
    bool noiseRegisters; // each channel's noise level, enable and pattern
};

const ApplyRow kApplyRows[] = {
    {ModelId::AlderB, false, false, false}, {ModelId::AlderD, false, false, false},
    {ModelId::AlderE, false, false, false}, {ModelId::AlderEN, false, false, true},
    {ModelId::BirchB, true, true, false},   {ModelId::MapleD, false, false, false},
    {ModelId::MapleE, true, false, false},
};

const ApplyRow& RowFor(ModelId model) {
    for (const ApplyRow& row : kApplyRows) {
        if (row.model == model) {
            return row;
        }
    }
    return kApplyRows[0];
}

// One request cannot carry eight channels' registers: the block goes out after this channel.
constexpr int kSplitAfterChannel = 4;
constexpr double kCalibratedRatio = 0.95;
constexpr int32_t kCalibratedScaling = 80;
constexpr int32_t kNoCalibrationMode = -1;

int ChannelCount(const ModelView& m) { return std::min(std::max(m.channels, 0), kMaxChannels); }

unsigned short Low16(int32_t value) { return static_cast<unsigned short>(value & 0xFFFF); }

void Word(ConfigBlock& block, int reg, int c, int32_t value) { QueueChannelWord(block, reg, c, value); }

// The fields the common configuration registers carry.
void CopyCommonRegisterFields(ConfigurationSettings& to, const ConfigurationSettings& from) {
    to.clockSource = from.clockSource;
    to.clockMode = from.clockMode;
    to.divider = from.divider;
    to.eyeMode = from.eyeMode;
    to.grayCoding = from.grayCoding;
    to.tapsMode = from.tapsMode;
}

// The taps fields the apply writes and keeps: the three taps in taps mode 0, the seven in mode 1,
// the eye levels in PAM4 and the scaling level always.
void CopyAppliedTaps(AdvancedAmplitude& to, const AdvancedAmplitude& from, IBERT_TAPSMODE taps,
                     IBERT_EYEMODE_POPLAR eye) {
    if (taps == _3TAPS) {
        to.preEmphasis = from.preEmphasis;
        to.postEmphasis = from.postEmphasis;
        to.mainTap = from.mainTap;
    } else if (taps == _7TAPS) {
        std::copy(from.taps, from.taps + 7, to.taps);
    }
    if (eye == PAM4) {
        to.innerLevel = from.innerLevel;
        to.outterLevel = from.outterLevel;
    }
    to.scalingLevel = from.scalingLevel;
}

void QueueTaps(const ApplyRow& row, ConfigurationSettings& p, const ConfigurationSettings& record, ConfigBlock& block,
               int c) {
    AdvancedAmplitude& to = p.advancedAmplitude[c];
    CopyAppliedTaps(to, record.advancedAmplitude[c], p.tapsMode, p.eyeMode);
    if (p.tapsMode == _3TAPS) {
        if (row.threeWordTaps) {
            block.AddWriteWords(Reg::kPreEmphasis, {Low16(to.preEmphasis), Low16(to.postEmphasis), Low16(to.mainTap)},
                                c);
        } else {
            Word(block, Reg::kPreEmphasis, c, to.preEmphasis);
            Word(block, Reg::kPostEmphasis, c, to.postEmphasis);
            Word(block, Reg::kMainTap, c, to.mainTap);
        }
    } else if (p.tapsMode == _7TAPS) {
        unsigned short taps[7];
        for (int i = 0; i < 7; ++i) {
            taps[i] = SignedToWord(to.taps[i]);
        }
        block.AddWriteBlock(Reg::kSevenTaps, taps, 7, c);
    }
    if (p.eyeMode == PAM4) {
        Word(block, Reg::kInnerEyeLevel, c, to.innerLevel);
        Word(block, Reg::kOuterEyeLevel, c, to.outterLevel);
    }
    Word(block, Reg::kScalingLevel, c, to.scalingLevel);
}

void QueueChannel(const ModelView& m, const ApplyRow& row, const ConfigurationSettings& record, ConfigBlock& block,
                  int c) {
    ConfigurationSettings& p = m.pending;
    const unsigned short generator = PatternCode(m, record.txPattern[c], true);
    if (generator != kNoPattern) {
        p.txPattern[c] = record.txPattern[c];
        Word(block, Reg::kTxPattern, c, generator);
    }
    const unsigned short checker = PatternCode(m, record.rxPattern[c], false);
    if (checker != kNoPattern) {
        p.rxPattern[c] = record.rxPattern[c];
        Word(block, Reg::kRxPattern, c, checker);
    }
    p.rxInvert[c] = record.rxInvert[c];
    Word(block, Reg::kRxInvert, c, p.rxInvert[c]);
    p.txEnable[c] = record.txEnable[c];
    Word(block, Reg::kTxEnable, c, p.txEnable[c]);
    QueueTaps(row, p, record, block, c);

    p.amplitude[c] = record.amplitude[c];
    Word(block, Reg::kApproximateAmplitude, c, p.amplitude[c]);
    p.errorInsertionIndex[c] = record.errorInsertionIndex[c];
    p.errorInsertionMode[c] = record.errorInsertionMode[c];
    p.errorInsertionLimit[c] = record.errorInsertionLimit[c];
    Word(block, Reg::kErrorInsertionMode, c, (p.errorInsertionIndex[c] << 8) | (p.errorInsertionMode[c] & 7));
    // Without the start bit: the channel's insertion is left stopped.
    Word(block, Reg::kErrorInsertionLimit, c, p.errorInsertionLimit[c] & ~Reg::kErrorInsertionOn);

    if (row.noiseRegisters) {
        p.noiseLevel[c] = record.noiseLevel[c];
        Word(block, Reg::kNoiseLevel, c, p.noiseLevel[c]);
        p.noiseEnable[c] = record.noiseEnable[c];
        Word(block, Reg::kNoiseEnable, c, p.noiseEnable[c]);
        const int32_t code = NoisePatternCode(m, record.noiseTxPattern[c]);
        if (code >= 0) {
            p.noiseTxPattern[c] = record.noiseTxPattern[c];
            Word(block, Reg::kNoisePattern, c, code);
        }
    }
}

void CommitChannel(const ModelView& m, const ApplyRow& row, int c) {
    const ConfigurationSettings& p = m.pending;
    ConfigurationSettings& a = m.active;
    a.txPattern[c] = p.txPattern[c];
    a.rxPattern[c] = p.rxPattern[c];
    a.txEnable[c] = p.txEnable[c];
    a.rxInvert[c] = p.rxInvert[c];
    CopyAppliedTaps(a.advancedAmplitude[c], p.advancedAmplitude[c], a.tapsMode, a.eyeMode);
    a.amplitude[c] = p.amplitude[c];
    a.errorInsertionIndex[c] = p.errorInsertionIndex[c];
    a.errorInsertionMode[c] = p.errorInsertionMode[c];
    a.errorInsertionLimit[c] = p.errorInsertionLimit[c];
    if (row.noiseRegisters) {
        a.noiseLevel[c] = p.noiseLevel[c];
        a.noiseEnable[c] = p.noiseEnable[c];
        a.noiseTxPattern[c] = p.noiseTxPattern[c];
    }
}

} // namespace

void QueueChannelWord(ConfigBlock& block, int reg, int c, int32_t value) {
    // Queuing only appends; the send reports what the instrument made of it.
    block.AddWriteWord(reg, Low16(value), c);
}

void StoreGlobalFields(ConfigurationSettings& p, const ConfigurationSettings& source, bool fecPattern) {
    p.fecMode = source.fecMode;
    p.fecLinkMask = source.fecLinkMask;
    if (fecPattern) {
        p.fecPattern = source.fecPattern;
    }
    CopyCommonRegisterFields(p, source);
}

uint16_t WholeModeWord(const ConfigurationSettings& s, double rateThreshold) {
    uint16_t word = Reg::kModeAlwaysSet;
    if (s.eyeMode == NRZ) {
        word |= Reg::kModeNrz;
    }
    if (s.lineRate > rateThreshold) {
        word |= Reg::kModeHighRate;
    }
    if (s.grayCoding) {
        word |= Reg::kModeGrayCoding;
    }
    if (s.fecMode != FEC_DISABLED) {
        word |= Reg::kModeFec;
    }
    if (s.tapsMode != _3TAPS) {
        word |= Reg::kModeTaps;
    }
    return word;
}

int32_t CalibratedMode(const CalibrationCheck& k) {
    if (k.computed == k.amplitude || k.tapsMode == _7TAPS || k.amplitude < k.minimum || k.amplitude > k.maximum ||
        k.scalingLevel != kCalibratedScaling) {
        return kNoCalibrationMode;
    }
    // The ratio has no upper bound; an amplitude of 0 gives an infinite one, spelled out so that no
    // division by zero happens.
    double ratio = 0.0;
    if (k.amplitude != 0) {
        ratio = static_cast<double>(k.computed) / static_cast<double>(k.amplitude);
    } else {
        ratio = k.computed > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    return ratio >= kCalibratedRatio ? k.mode : kNoCalibrationMode;
}

void DecideCalibrationMode(const ModelView& m, int c, int32_t minimum, int32_t maximum) {
    ConfigurationSettings& a = m.active;
    a.amplitudeRange[c].calibrationMode = kNoCalibrationMode;
    if (!m.calibrationLoaded || !m.calibrationValid) {
        return;
    }
    const IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    CalibrationCheck check{};
    check.mode = mode;
    check.computed = m.self.CalculateAmplitude(a.advancedAmplitude[c], c, mode);
    check.amplitude = a.amplitude[c];
    check.minimum = minimum;
    check.maximum = maximum;
    check.tapsMode = a.tapsMode;
    check.scalingLevel = a.advancedAmplitude[c].scalingLevel;
    a.amplitudeRange[c].calibrationMode = CalibratedMode(check);
}

bool WriteGlobalStage(const ModelView& m, CommonBlock& common, const ConfigurationSettings& source,
                      bool fecPattern) {
    ConfigurationSettings& p = m.pending;
    ConfigurationSettings& a = m.active;
    // Every global field reaches the pending copy, even when a request below fails.
    StoreGlobalFields(p, source, fecPattern);

    common.ClearBlocks();
    common.AddWriteByte(Reg::kFecMode, static_cast<unsigned char>(p.fecMode & 0xFF));
    common.AddWriteWord(Reg::kFecLinkMask, p.fecLinkMask);
    if (!common.Send()) {
        return false;
    }
    a.lineRate = p.lineRate;
    a.fecMode = p.fecMode;
    // The instrument holds the new mask now, so the active copy does too.
    a.fecLinkMask = p.fecLinkMask;
    if (fecPattern) {
        a.fecPattern = p.fecPattern;
    }

    common.ClearBlocks();
    Words4 rate = DoubleToWords(p.lineRate);
    common.AddWriteBlock(Reg::kLineRate, rate.data(), static_cast<int>(rate.size()), 0);
    if (!common.Send()) {
        return false;
    }

    const int channels = ChannelCount(m);
    ConfigBlock dsp(m.connection);
    for (int c = 0; c < channels; ++c) {
        p.dspMode[c] = source.dspMode[c];
        Word(dsp, Reg::kDspMode, c, p.dspMode[c]);
    }
    if (!dsp.Send()) {
        return false;
    }
    std::copy(p.dspMode, p.dspMode + channels, a.dspMode);

    const std::vector<WordWrite> writes = {
        {Reg::kClockSource, Low16(1 - static_cast<int32_t>(p.clockSource))},
        {Reg::kClockMode, Low16(static_cast<int32_t>(p.clockMode))},
        {Reg::kDivider, Low16(p.divider)},
        {Reg::kModeRegister, WholeModeWord(p, m.rateThreshold)},
        kApplyStrobe,
    };
    if (!WriteCommonWords(m, writes)) {
        return false;
    }
    CopyCommonRegisterFields(a, p);
    // The whole mode word cleared the AFE trim and shallow-loopback bits; both copies say so, or an
    // AlderEN re-apply would still skip the generator patterns.
    for (ConfigurationSettings* copy : {&p, &a}) {
        copy->afeTrim = IBERT_AFETRIM_OPT(0);
        copy->shallowLoopback = false;
    }
    return true;
}

bool WriteChannelStage(const ModelView& m, bool sendEachChannel, long pauseMs,
                       const std::function<void(ConfigBlock&, int)>& queue,
                       const std::function<void(int first, int last)>& accepted) {
    const int channels = ChannelCount(m);
    ConfigBlock block(m.connection);
    int first = 0;
    for (int c = 0; c < channels; ++c) {
        queue(block, c);
        const bool split = c == kSplitAfterChannel && c + 1 < channels;
        if (sendEachChannel || split || c + 1 == channels) {
            if (pauseMs > 0) {
                PauseMilliseconds(pauseMs);
            }
            if (!block.Send()) {
                return false;
            }
            if (accepted) {
                accepted(first, c);
            }
        }
        if (split) {
            block.ClearBlocks();
            first = c + 1;
        }
    }
    return true;
}

bool SetActiveConfigBody(const ModelView& m, const ConfigurationSettings& record) {
    const ApplyRow& row = RowFor(m.traits.id);
    m.Report(kStatusFailed);
    m.pending.lineRate = record.lineRate;
    double frequency = 0.0;
    if (!GetClockOutBody(m, frequency)) {
        return false;
    }
    CommonBlock common(m.connection);
    if (!common.SetSilab(frequency)) {
        m.Report(kStatusClockFailed);
        return false;
    }
    if (!WriteGlobalStage(m, common, record, row.fecPattern)) {
        return false;
    }
    const bool sent = WriteChannelStage(
        m, false, 0, [&](ConfigBlock& block, int c) { QueueChannel(m, row, record, block, c); },
        [&](int first, int last) {
            // The limit went out without its start bit: insertion is off on these channels.
            for (int c = first; c <= last; ++c) {
                m.pending.errorInsertionOn[c] = false;
                m.active.errorInsertionOn[c] = false;
            }
        });
    if (!sent) {
        return false;
    }
    for (int c = 0; c < ChannelCount(m); ++c) {
        CommitChannel(m, row, c);
        DecideCalibrationMode(m, c, m.active.amplitudeRange[c].minimum, m.active.amplitudeRange[c].maximum);
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
