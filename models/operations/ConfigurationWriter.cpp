#include "models/operations/ConfigurationWriter.h"

#include "link/ConfigCommonBlock.h"

#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelPass.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ErrorInsertionCodec.h"
#include "models/operations/LineRatePlan.h"
#include "models/operations/NoisePatternCode.h"
#include "models/operations/PatternCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// What programs the clock before the record is written.
enum class Synthesizer {
    None,           // the synthesizers keep the program of the last line-rate change
    Si5346ClockOut, // the Si5346 for the model's clock output of the rate (status 4 or 9 on failure)
    Si5346LineRate, // the Si5346 for the rate itself; a failure still stores the global fields
};

// How the noise generator's registers of a channel are written.
enum class NoiseOrder {
    LevelFirst,  // level, enable, pattern
    EnableFirst, // enable; the level and pattern only while the noise is on
};

struct NoiseApply {
    bool registers;    // the model has a noise generator
    NoiseOrder order;
    bool uncodedFails; // a pattern type without a noise code fails the apply; otherwise it is skipped
    bool precoders;    // the precoders and the extended reach follow the noise
};

using Passes = ShortList<ChannelPass, 2>;

} // namespace

// What the whole apply does differently per model.
struct ApplyRow {
    Synthesizer synthesizer;
    GlobalStage stage;
    bool threeTapsAsRun; // taps mode 0 as one write of three words at the pre-emphasis register
    Passes firstPasses;  // patterns, enables, taps, levels, amplitude
    Passes secondPasses; // error insertion and noise; none: they close the first
    NoiseApply noise;
    CalibratedModeRule calibration;
    // Whatever became of the record, the instrument-wide request goes out once more, after a
    // full success with the clock mode written again at its end.
    bool closingClockMode = false;
};

namespace {

constexpr ChannelPass Pass(int first, int end, ShortList<int, 4> splitAfter = {}) {
    ChannelPass pass;
    pass.first = first;
    pass.end = end;
    pass.splitAfter = splitAfter;
    return pass;
}

// One request cannot carry eight channels' registers: the block goes out after channel 4.
constexpr Passes kSplitAtFour = {Pass(0, kToChannelCount, {4})};
constexpr Passes kWholePass = {Pass(0, kToChannelCount)};
constexpr Passes kNoPass = {};

constexpr GlobalStage kSiStage{false, true, {Reg::kClockSource}, false, false, 0, true};
constexpr GlobalStage kLmxStage{false, true, {Reg::kClockSourceLmx}, false, false, 0, true};
constexpr GlobalStage kFamilyThreeStage{false, true, {Reg::kClockSourceLmx}, false, false, 0, true, false};

constexpr NoiseApply kNoNoise{false, NoiseOrder::LevelFirst, false, false};
constexpr NoiseApply kEveryNoiseRegister{true, NoiseOrder::LevelFirst, false, false};
constexpr NoiseApply kNoiseWhenOn{true, NoiseOrder::EnableFirst, false, false};

constexpr IBERT_TAPSMODE kTapsMode5 = static_cast<IBERT_TAPSMODE>(5);
constexpr CalibratedModeRule kRecordedRange{0.0, TapsModeBit(_7TAPS), 80, -1};

constexpr bool kOneEach = false;
constexpr bool kOneBlock = true;

} // namespace

// synthesizer, instrument-wide stage, three-tap writes, first passes, second passes, noise
// registers, calibration rule
const ApplyRow kFamilyOneApply{Synthesizer::Si5346ClockOut, kSiStage, kOneEach, kSplitAtFour, kNoPass, kNoNoise,
                               kRecordedRange};
const ApplyRow kFamilyOneNoiseApply{Synthesizer::Si5346ClockOut, kSiStage, kOneEach, kSplitAtFour, kNoPass,
                                    kEveryNoiseRegister, kRecordedRange};
// The record's FEC pattern kept in both copies.
const ApplyRow kFecPatternKeptApply{Synthesizer::Si5346ClockOut, {true, true, {Reg::kClockSource}, false, false, 0, true},
                                    kOneBlock, kSplitAtFour, kNoPass, kNoNoise, kRecordedRange};
const ApplyRow kThreeTapsBlockApply{Synthesizer::Si5346ClockOut, kSiStage, kOneBlock, kSplitAtFour, kNoPass, kNoNoise,
                                    kRecordedRange};
const ApplyRow kLmxApply{Synthesizer::None, kLmxStage, kOneEach, kSplitAtFour, kWholePass, kEveryNoiseRegister,
                         kRecordedRange};
const ApplyRow kLineRateSynthesizerApply{Synthesizer::Si5346LineRate, kSiStage, kOneBlock, kWholePass, kNoPass,
                                         kNoNoise, kRecordedRange};
const ApplyRow kSplitTwiceApply{Synthesizer::None, kLmxStage, kOneEach, {Pass(0, kToChannelCount, {4, 8})},
                                kWholePass, kNoiseWhenOn, kRecordedRange};
const ApplyRow kUncodedNoiseFailsApply{Synthesizer::None, kLmxStage, kOneEach, kSplitAtFour, kWholePass,
                                       {true, NoiseOrder::EnableFirst, true, false}, kRecordedRange};
// Sixteen channels whatever the channel count, in groups of eight.
const ApplyRow kSixteenChannelApply{Synthesizer::None, {false, false, {Reg::kClockSourceLmx}, true, true, 0, true},
                                    kOneEach, {Pass(0, 8, {4}), Pass(8, kMaxChannels)}, {Pass(0, kMaxChannels, {7})},
                                    {true, NoiseOrder::EnableFirst, false, true},
                                    {0.0, TapsModeBit(_7TAPS) | TapsModeBit(kTapsMode5), 80, -1}};
const ApplyRow kFixedSwitchApply{Synthesizer::None, kLmxStage, kOneEach, kSplitAtFour, kWholePass,
                                 {true, NoiseOrder::LevelFirst, true, false}, {60.0, TapsModeBit(_7TAPS), 80, -1}};
// Family three: the clock source where SetClockSource writes it; the active copy keeps its clock
// source and FEC link mask.
const ApplyRow kFamilyThreeClosingApply{Synthesizer::None, kFamilyThreeStage, kOneEach, kSplitAtFour, kWholePass,
                                        kNoiseWhenOn, kRecordedRange, true};
const ApplyRow kFamilyThreeApply{Synthesizer::None, kFamilyThreeStage, kOneEach, kSplitAtFour, kWholePass,
                                 kNoiseWhenOn, kRecordedRange};

namespace {

constexpr double kCalibratedRatio = 0.95;
constexpr int32_t kNoCalibrationMode = -1;
// The input-frequency register holds whole MHz in one word.
constexpr double kLargestInputFrequency = 65535.0;

int ChannelCount(const ModelView& m) { return std::min(std::max(m.self->numberOfChannels, 0), kMaxChannels); }

unsigned short Low16(int32_t value) { return static_cast<unsigned short>(value & 0xFFFF); }

void Word(ConfigBlock& block, int reg, int c, int32_t value) { block.AddWriteWord(reg, Low16(value), c); }

// The fields the common configuration registers carry.
void CopyCommonRegisterFields(ConfigurationSettings& to, const ConfigurationSettings& from, const GlobalStage& stage) {
    to.clockSource = from.clockSource;
    to.clockMode = from.clockMode;
    to.divider = from.divider;
    to.eyeMode = from.eyeMode;
    to.grayCoding = from.grayCoding;
    to.tapsMode = from.tapsMode;
    if (stage.inputFrequency) {
        to.inputFrequency = from.inputFrequency;
    }
}

// The taps fields the apply writes and keeps: those of the taps mode's registers, the eye levels
// in PAM4 and the scaling level always.
void CopyAppliedTaps(AdvancedAmplitude& to, const AdvancedAmplitude& from, const TapsLayout* layout,
                     IBERT_EYEMODE_POPLAR eye) {
    CopyLayoutTaps(to, from, layout);
    if (eye == PAM4) {
        to.innerLevel = from.innerLevel;
        to.outterLevel = from.outterLevel;
    }
    to.scalingLevel = from.scalingLevel;
}

// Patterns, enables, taps, levels and amplitude of one channel.
void QueueFirstPass(const ModelView& m, const ApplyRow& row, const ConfigurationSettings& record, ConfigBlock& block,
                    int c) {
    ConfigurationSettings& p = m.self->pendingConfig;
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
    const TapsLayout* layout = TapsLayoutOf(m.traits.id, p.tapsMode);
    CopyAppliedTaps(p.advancedAmplitude[c], record.advancedAmplitude[c], layout, p.eyeMode);
    TapsFraming framing;
    framing.threeTapsAsRun = row.threeTapsAsRun;
    QueueTapsRegisters(block, c, p.advancedAmplitude[c], layout, p.eyeMode, framing);
    p.amplitude[c] = record.amplitude[c];
    Word(block, Reg::kApproximateAmplitude, c, p.amplitude[c]);
}

// The noise pattern of a channel; false when the type has no code and the model fails on that.
bool QueueNoisePattern(const ApplyRow& row, const ConfigurationSettings& record, ConfigBlock& block, int c,
                       ConfigurationSettings& p) {
    const int32_t code = NoisePatternCode(record.noiseTxPattern[c]);
    if (code < 0) {
        return !row.noise.uncodedFails;
    }
    p.noiseTxPattern[c] = record.noiseTxPattern[c];
    Word(block, Reg::kNoisePattern, c, code);
    return true;
}

// Error insertion (left stopped) and the noise generator of one channel; false when the apply
// fails on an uncoded noise pattern.
bool QueueInsertionAndNoise(const ApplyRow& row, const ConfigurationSettings& record, ConfigurationSettings& p,
                            ConfigBlock& block, int c) {
    p.errorInsertionIndex[c] = record.errorInsertionIndex[c];
    p.errorInsertionMode[c] = record.errorInsertionMode[c];
    p.errorInsertionLimit[c] = record.errorInsertionLimit[c];
    // Without the start bit: the channel's insertion is left stopped.
    const InsertionWords insertion = EncodeInsertion(
        InsertionEncoding::IndexAndMode,
        {p.errorInsertionMode[c], p.errorInsertionIndex[c], p.errorInsertionLimit[c]}, false);
    Word(block, Reg::kErrorInsertionMode, c, insertion.control);
    Word(block, Reg::kErrorInsertionLimit, c, insertion.run);
    if (!row.noise.registers) {
        return true;
    }
    bool queued = true;
    if (row.noise.order == NoiseOrder::LevelFirst) {
        p.noiseLevel[c] = record.noiseLevel[c];
        Word(block, Reg::kNoiseLevel, c, p.noiseLevel[c]);
        p.noiseEnable[c] = record.noiseEnable[c];
        Word(block, Reg::kNoiseEnable, c, p.noiseEnable[c]);
        queued = QueueNoisePattern(row, record, block, c, p);
    } else {
        p.noiseEnable[c] = record.noiseEnable[c];
        Word(block, Reg::kNoiseEnable, c, p.noiseEnable[c]);
        if (p.noiseEnable[c]) {
            p.noiseLevel[c] = record.noiseLevel[c];
            Word(block, Reg::kNoiseLevel, c, p.noiseLevel[c]);
            queued = QueueNoisePattern(row, record, block, c, p);
        }
    }
    if (queued && row.noise.precoders) {
        p.txPrecoder[c] = record.txPrecoder[c];
        p.rxPrecoder[c] = record.rxPrecoder[c];
        p.rxExtendedReach[c] = record.rxExtendedReach[c];
        Word(block, Reg::kTxPrecoder, c, p.txPrecoder[c]);
        Word(block, Reg::kRxPrecoder, c, p.rxPrecoder[c]);
        Word(block, Reg::kRxExtendedReach, c, p.rxExtendedReach[c]);
    }
    return queued;
}

void CommitChannel(const ModelView& m, const ApplyRow& row, int c) {
    const ConfigurationSettings& p = m.self->pendingConfig;
    ConfigurationSettings& a = m.self->activeConfig;
    a.txPattern[c] = p.txPattern[c];
    a.rxPattern[c] = p.rxPattern[c];
    a.txEnable[c] = p.txEnable[c];
    a.rxInvert[c] = p.rxInvert[c];
    CopyAppliedTaps(a.advancedAmplitude[c], p.advancedAmplitude[c], TapsLayoutOf(m.traits.id, a.tapsMode), a.eyeMode);
    a.amplitude[c] = p.amplitude[c];
    a.errorInsertionIndex[c] = p.errorInsertionIndex[c];
    a.errorInsertionMode[c] = p.errorInsertionMode[c];
    a.errorInsertionLimit[c] = p.errorInsertionLimit[c];
    if (row.noise.registers) {
        a.noiseLevel[c] = p.noiseLevel[c];
        a.noiseEnable[c] = p.noiseEnable[c];
        a.noiseTxPattern[c] = p.noiseTxPattern[c];
    }
    if (row.noise.precoders) {
        a.txPrecoder[c] = p.txPrecoder[c];
        a.rxPrecoder[c] = p.rxPrecoder[c];
        a.rxExtendedReach[c] = p.rxExtendedReach[c];
    }
}

// Runs the passes in order on `block`; false at the first that fails.
bool WritePasses(const ModelView& m, ConfigBlock& block, const Passes& passes,
                 const QueueChannel& queue, const ChannelsAccepted& accepted) {
    for (const ChannelPass& pass : passes) {
        if (!WriteChannelPass(m, block, pass, queue, accepted)) {
            return false;
        }
    }
    return true;
}

// Programs the synthesizer where the model does; false when that failed.
bool ProgramSynthesizer(const ModelView& m, const ApplyRow& row, const ConfigurationSettings& record) {
    switch (row.synthesizer) {
    case Synthesizer::None:
        return true;
    case Synthesizer::Si5346LineRate: {
        CommonBlock block(m.connection);
        return block.SetSilab(record.lineRate);
    }
    case Synthesizer::Si5346ClockOut: {
        CommonBlock block(m.connection);
        const ClockOutProgram program = ProgramClockOut(m, block);
        if (program == ClockOutProgram::Refused) {
            return ClockFailed(m);
        }
        return program == ClockOutProgram::Programmed;
    }
    }
    return false;
}

// The stages after the synthesizer: the instrument-wide requests on `common` and `wide`, then the
// channel passes; false at the first refused request.
bool WriteRecord(const ModelView& m, const ApplyRow& row, const ConfigurationSettings& record, CommonBlock& common,
                 ConfigCommonBlock& wide);

} // namespace

void StoreGlobalFields(ConfigurationSettings& p, const ConfigurationSettings& source, const GlobalStage& stage) {
    p.fecMode = source.fecMode;
    p.fecLinkMask = source.fecLinkMask;
    if (stage.fecPattern) {
        p.fecPattern = source.fecPattern;
    }
    if (stage.lineMode) {
        p.lineMode = source.lineMode;
    }
    CopyCommonRegisterFields(p, source, stage);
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
    const int taps = static_cast<int>(k.tapsMode);
    const bool excluded = taps >= 0 && taps < 32 && (k.excludedTapsModes & (1u << taps)) != 0;
    if (k.computed == k.amplitude || excluded || k.amplitude < k.minimum || k.amplitude > k.maximum ||
        k.scalingLevel != k.calibratedScaling) {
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

void DecideCalibrationMode(const ModelView& m, int c, const CalibratedModeRule& rule) {
    ConfigurationSettings& a = m.self->activeConfig;
    a.amplitudeRange[c].calibrationMode = kNoCalibrationMode;
    if (!m.self->calibrationLoaded || !m.self->calibrationValid) {
        return;
    }
    IBERT_CALIBRATION_MODES mode = CalibrationModeInForce(m);
    if (rule.modeLimit > 0.0) {
        const bool high = rule.modeLimit <= a.lineRate;
        mode = static_cast<IBERT_CALIBRATION_MODES>(high ? m.traits.highCalibrationMode : m.traits.lowCalibrationMode);
    }
    CalibrationCheck check{};
    check.mode = mode;
    check.computed = m.self->CalculateAmplitude(a.advancedAmplitude[c], c, mode);
    check.amplitude = a.amplitude[c];
    check.minimum = rule.fixedMaximum >= 0 ? 0 : a.amplitudeRange[c].minimum;
    check.maximum = rule.fixedMaximum >= 0 ? rule.fixedMaximum : a.amplitudeRange[c].maximum;
    check.tapsMode = a.tapsMode;
    check.scalingLevel = a.advancedAmplitude[c].scalingLevel;
    check.excludedTapsModes = rule.excludedTapsModes;
    check.calibratedScaling = rule.calibratedScaling;
    a.amplitudeRange[c].calibrationMode = CalibratedMode(check);
}

bool WriteGlobalStage(const ModelView& m, CommonBlock& common, ConfigBlock& channels, ConfigCommonBlock& block,
                      const ConfigurationSettings& source, const GlobalStage& stage) {
    ConfigurationSettings& p = m.self->pendingConfig;
    ConfigurationSettings& a = m.self->activeConfig;
    // Every global field reaches the pending copy, even when a request below fails.
    StoreGlobalFields(p, source, stage);

    const auto firstRequests = [&] {
        common.ClearBlocks();
        common.AddWriteByte(Reg::kFecMode, static_cast<unsigned char>(p.fecMode & 0xFF));
        common.AddWriteWord(Reg::kFecLinkMask, p.fecLinkMask);
        if (!common.Send()) {
            return false;
        }
        a.lineRate = source.lineRate;
        a.fecMode = p.fecMode;
        // The instrument holds the new mask now, so the active copy does too (where the model says so).
        if (stage.activeSourceAndMask) {
            a.fecLinkMask = p.fecLinkMask;
        }
        if (stage.fecPattern) {
            a.fecPattern = p.fecPattern;
        }

        common.ClearBlocks();
        Words4 rate = DoubleToWords(source.lineRate);
        common.AddWriteBlock(Reg::kLineRate, rate.data(), static_cast<int>(rate.size()), 0);
        if (!common.Send()) {
            return false;
        }
        if (!stage.dspModes) {
            return true;
        }
        const int count = ChannelCount(m);
        for (int c = 0; c < count; ++c) {
            p.dspMode[c] = source.dspMode[c];
            Word(channels, Reg::kDspMode, c, p.dspMode[c]);
        }
        if (!channels.Send()) {
            return false;
        }
        std::copy(p.dspMode, p.dspMode + count, a.dspMode);
        return true;
    };
    const bool accepted = firstRequests();
    // The line mode goes by its own operation, whatever became of the requests before it.
    if (stage.lineMode) {
        m.self->SetLineMode(p.lineMode, true);
    }
    if (!accepted) {
        return false;
    }

    for (int reg : stage.clockSourceRegisters) {
        block.AddWriteWord(reg, ClockSourceWord(p.clockSource));
    }
    block.AddWriteWord(Reg::kClockMode, Low16(static_cast<int32_t>(p.clockMode)));
    block.AddWriteWord(Reg::kDivider, Low16(p.divider));
    if (stage.inputFrequency) {
        // Whole MHz (the caller refused what one word cannot hold), then a word of 0.
        block.AddWriteWords(Reg::kInputFrequency, {Low16(static_cast<int32_t>(std::trunc(p.inputFrequency))), 0});
    }
    block.AddWriteWord(Reg::kModeRegister, static_cast<uint16_t>(WholeModeWord(p, m.self->rateThreshold) | stage.extraModeBits));
    if (stage.applyStrobe) {
        block.AddWriteWord(kApplyStrobe.address, kApplyStrobe.value);
    }
    if (!block.Send()) {
        return false;
    }
    const IBERT_CLOCKSOURCE activeSource = a.clockSource;
    CopyCommonRegisterFields(a, p, stage);
    if (!stage.activeSourceAndMask) {
        a.clockSource = activeSource;
    }
    // The whole mode word cleared the AFE trim and shallow-loopback bits; both copies say so, or a
    // re-apply would still skip the generator patterns.
    for (ConfigurationSettings* copy : {&p, &a}) {
        copy->afeTrim = IBERT_AFETRIM_OPT(0);
        copy->shallowLoopback = false;
    }
    return true;
}

bool SetActiveConfigBody(const ModelView& m, const ConfigurationSettings& record) {
    const ApplyRow* found = m.traits.apply;
    if (found == nullptr) {
        m.Report(kStatusNotSupported);
        return false;
    }
    const ApplyRow& row = *found;
    m.Report(kStatusFailed);
    // The register holds whole MHz in one word: anything else would be an undefined conversion.
    if (row.stage.inputFrequency &&
        !(record.inputFrequency >= 0.0 && record.inputFrequency <= kLargestInputFrequency)) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    // The record's clock source passes the setter's checks before anything is sent.
    if (!ClockSourceApplicable(m, record.clockSource)) {
        return false;
    }
    m.self->pendingConfig.lineRate = record.lineRate;
    if (!ProgramSynthesizer(m, row, record)) {
        if (row.synthesizer == Synthesizer::Si5346LineRate) {
            StoreGlobalFields(m.self->pendingConfig, record, row.stage);
        }
        return false;
    }
    CommonBlock common(m.connection);
    ConfigCommonBlock wide(m.connection);
    const bool written = WriteRecord(m, row, record, common, wide);
    if (row.closingClockMode) {
        if (written) {
            m.self->pendingConfig.clockMode = record.clockMode;
            wide.AddWriteWord(Reg::kClockMode, Low16(static_cast<int32_t>(m.self->pendingConfig.clockMode)));
        }
        // Its answer changes nothing.
        wide.Send();
    }
    return written;
}

namespace {

bool WriteRecord(const ModelView& m, const ApplyRow& row, const ConfigurationSettings& record, CommonBlock& common,
                 ConfigCommonBlock& wide) {
    ConfigBlock block(m.connection);
    if (!WriteGlobalStage(m, common, block, wide, record, row.stage)) {
        return false;
    }
    block.ClearBlocks();

    const bool twoPasses = !row.secondPasses.empty();
    const auto stopInsertion = [&](int first, int last) {
        // The limit went out without its start bit: insertion is off on these channels.
        for (int c = first; c <= last; ++c) {
            m.self->pendingConfig.errorInsertionOn[c] = false;
            m.self->activeConfig.errorInsertionOn[c] = false;
        }
    };
    const auto first = [&](ConfigBlock& queue, int c) {
        QueueFirstPass(m, row, record, queue, c);
        return twoPasses || QueueInsertionAndNoise(row, record, m.self->pendingConfig, queue, c);
    };
    const auto second = [&](ConfigBlock& queue, int c) {
        return QueueInsertionAndNoise(row, record, m.self->pendingConfig, queue, c);
    };
    if (!WritePasses(m, block, row.firstPasses, first, twoPasses ? ChannelsAccepted() : stopInsertion) ||
        !WritePasses(m, block, row.secondPasses, second, stopInsertion)) {
        return false;
    }
    for (const ChannelPass& pass : row.firstPasses) {
        for (int c = std::max(pass.first, 0); c < PassEnd(m, pass); ++c) {
            CommitChannel(m, row, c);
            DecideCalibrationMode(m, c, row.calibration);
        }
    }
    return true;
}

} // namespace

} // namespace BertAcquisitionManager
} // namespace ZT
