#ifndef ZT_MODELS_REGISTERMAP_H
#define ZT_MODELS_REGISTERMAP_H

// The register vocabulary the instrument models share: common addresses, the bits of the mode
// register and the per-channel register numbers. Later model families add their own addresses
// here beside these; the algorithms use the names, never bare numbers.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {
namespace Reg {

// ---- Common addresses (24-bit byte addresses) ---------------------------------------------
constexpr int kLineRate = 0x9E;             // double, four words
constexpr int kCalibrationChecksum = 0xB2;  // unsigned 64-bit, big-endian
constexpr int kNoiseLineRate = 0xBA;        // double, four words
constexpr int kNoiseStatus = 0xC2;          // one byte
constexpr int kReady = 0xC8;                // one byte, 1 when ready
constexpr int kClockSource = 0x1400;        // 1 - IBERT_CLOCKSOURCE, on the Si5346-only models
constexpr int kJitterOn = 0x1400;           // the same word on the LMX2582 models: 1 while PM or FM is on
constexpr int kModeRegister = 0x1402;
constexpr int kClockMode = 0x1404;
constexpr int kDivider = 0x140E;
constexpr int kNoiseModeRegister = 0x1410;
constexpr int kCdrChannelSource = 0x1412;
constexpr int kCdrDivider = 0x1414;
constexpr int kRateBandCode = 0x1416;
constexpr int kClockSourceLmx = 0x1418;     // 1 - IBERT_CLOCKSOURCE, on the models with an LMX2582
constexpr int kMonitorClockChannel = 0x1422;
constexpr int kCleanClockDivider = 0x1426;  // the divider of clock mode CleanCLK
constexpr int kModelFlagWord = 0x1428;      // non-zero: model flag 2
constexpr int kInputFrequency = 0x7A;       // whole MHz, then a word of 0
constexpr int kBerReady = 0x24D5;           // one byte, bit c: channel c ready to start BER
constexpr int kBerSetupFinished = 0x24D7;   // one byte, read as a completion query
constexpr int kBerChannelMask = 0x13000;    // one word, its low byte the mask of channels 0 to 7
constexpr int kStatusWord = 0x138A;
constexpr int kApplyStrobe = 0x1500;
constexpr int kNoiseApplyStrobe = 0x150C;
constexpr int kTxKp1Word0 = 0x150E;
constexpr int kTxKp1Word1 = 0x1510;
constexpr int kRxKp1Word0 = 0x1516;
constexpr int kRxKp1Word1 = 0x1518;
constexpr int kFecMode = 0x13005;           // one byte, 0xFF = FEC off
constexpr int kFecLinkMask = 0x13006;
constexpr int kFecLaneMaskLow = 0x13007;    // one byte, the low byte of the link mask
constexpr int kFecPattern = 0x1300A;        // one byte
constexpr int kVgaControl = 0x14001;        // bit 13 switches the gain read-out on
constexpr int kCdrLock = 0x14060;           // + channel, one byte
constexpr int kVgaGain = 0x16BF4;           // + 2 x channel

// ---- PM and FM jitter registers (common configuration) -------------------------------------
constexpr int kPmEnable = 0x2802;
constexpr int kPmFrequency = 0x2804;        // two words, high word first: 1000 x the frequency
constexpr int kPmAmplitude = 0x2808;
constexpr int kPmPhaseShift = 0x280A;
constexpr int kPmRjEnable = 0x280C;
constexpr int kPmRjAmplitude = 0x280E;
constexpr int kPmPrbsAmplitude = 0x2894;
constexpr int kPmDataPattern = 0x2896;
constexpr int kPmDataSwing = 0x2898;
constexpr int kPmSinusoidal = 0x2840;       // the PM enable's value word
constexpr int kFmEnable = 0x281A;          // also the FM enable's value word
constexpr int kFmFrequency = 0x281C;        // as kPmFrequency
constexpr int kFmAmplitude = 0x2820;
constexpr int kFmShift = 0x2826;
constexpr int kFmRjEnable = 0x282A;
constexpr int kFmRjAmplitude = 0x282C;

// ---- Mode register bits --------------------------------------------------------------------
constexpr uint16_t kModeNrz = 1u << 0;
constexpr uint16_t kModeHighRate = 1u << 1;     // pending line rate above the rate threshold
constexpr uint16_t kModeBit2 = 1u << 2;         // cleared by the D models' rate change
constexpr uint16_t kModeGrayCoding = 1u << 3;
constexpr uint16_t kModeFec = 1u << 5;
constexpr int kModeAfeTrimShift = 6;            // bits 6-7
constexpr uint16_t kModeAfeTrim = 3u << kModeAfeTrimShift;
constexpr uint16_t kModeAlwaysSet = 0x0900;     // bits 8 and 11, in every family-one write
constexpr uint16_t kModeTaps = 1u << 9;         // taps mode other than _3TAPS
constexpr uint16_t kModeTapsHigh = 1u << 10;    // the second taps bit of the models with more taps modes
constexpr uint16_t kModeShallowLoopback = 1u << 12;
constexpr uint16_t kModeVgaGain = 1u << 13;

// ---- Noise mode register bits --------------------------------------------------------------
constexpr uint16_t kNoiseModeNrz = 1u << 0;
constexpr uint16_t kNoiseModeHighRate = 1u << 1; // noise line rate above 30.0

// ---- Per-channel registers (register N of channel c) ---------------------------------------
constexpr int kPreEmphasis = 0x200;
constexpr int kPostEmphasis = 0x201;
constexpr int kMainTap = 0x202;
constexpr int kInnerEyeLevel = 0x203;
constexpr int kOuterEyeLevel = 0x204;
constexpr int kTxEnable = 0x205;
constexpr int kTxPattern = 0x206;
constexpr int kScalingLevel = 0x207;
constexpr int kRxEnable = 0x208;
constexpr int kRxPattern = 0x209;
constexpr int kTxInvert = 0x20A;
constexpr int kRxInvert = 0x20B;
constexpr int kSevenTaps = 0x20F;           // seven words, tap 0 first
constexpr int kUpperTaps = 0x255;           // taps 7 to 20, one word each, tap 7 first
constexpr int kCtle = 0x21A;
constexpr int kDspMode = 0x21B;
constexpr int kErrorInsertionMode = 0x22A;  // bits 15-8 step index, bits 2-0 mode
constexpr int kErrorInsertionLimit = 0x22B; // bit 15 on, bits 7-0 limit; 0 stops
constexpr int kUserPatternWord0 = 0x22C;    // four words, most significant first
constexpr int kUserPatternWord1 = 0x230;
constexpr int kUserPatternWord2 = 0x234;    // double-length patterns: the third and fourth words
constexpr int kUserPatternWord3 = 0x238;
constexpr int kUserPatternByte0 = 0x24C;
constexpr int kUserPatternByte1 = 0x24D;
constexpr int kRxAutodetect = 0x265;        // 1 starts the receiver pattern detection
constexpr int kBerPerChannel = 0x266;       // channel 0 only: 1 selects the per-channel BER read
constexpr int kApproximateAmplitude = 0x400;
constexpr int kNoiseEnable = 0x41C;
constexpr int kNoisePattern = 0x41D;
constexpr int kNoiseLevel = 0x421;
constexpr int kNoiseUserPatternWord0 = 0x422;
constexpr int kNoiseUserPatternWord1 = 0x426;
constexpr int kNoiseUserPatternByte0 = 0x442;
constexpr int kNoiseUserPatternByte1 = 0x443;

constexpr uint16_t kErrorInsertionOn = 0x8000;
constexpr uint16_t kVgaReadout = 1u << 13;

// ---- Module sideband (common addresses; a pin reads set when its low byte is not 0) ----------
constexpr int kQsfpDdModSelL = 0x18000;     // the QSFP-DD pins' base
constexpr int kQsfpDdResetL = 0x18002;
constexpr int kQsfpDdLpMode = 0x18004;
constexpr int kOsfpResetL = 0x1801A;        // the OSFP pins' base
constexpr int kOsfpLpMode = 0x1801C;
constexpr int kCnaLoopback = 0x1802C;
constexpr int kInsertionCounter = 0x1820A;
constexpr int kCmisMode = 0x0A11;           // mirrored at kCmisModeMirror
constexpr int kCmisModeMirror = 0x1422;     // the monitor-clock channel register
constexpr int kAlbPowerSpot1 = 0xCA;        // spots 1 to 3, one word each
constexpr int kCurrent = 0x140B0;
constexpr int kEppsBlock = 0x16C34;         // 10 bytes: a word, a signed 32-bit value, two words
constexpr uint16_t kEppsMonitorOn = 0x0104; // in the sideband control word (kVgaControl)

// ---- Line interface --------------------------------------------------------------------------
constexpr int kLineMode = 0x142A;               // plain common address, one word
constexpr int kLinkTrainingStatus = 0x16CAF;    // + channel, one byte: high nibble 1 when finished
constexpr int kLinkTrainingResults = 0x16C3E;   // + 12 x channel, six signed words
constexpr int kLinkTrainingResultBytes = 12;
constexpr int kLinkTrainingStart = 0x21C;       // per channel: 1 starts training
constexpr int kTxPrecoder = 0x267;              // per channel
constexpr int kRxPrecoder = 0x268;              // per channel
constexpr int kRxExtendedReach = 0x269;         // per channel

// ---- Line rate and clocks of the LMX2582 models ---------------------------------------------
constexpr int kReferenceBypass = 0x142A;    // 1 while the line rate runs straight from the internal reference

// ---- Calibration store ---------------------------------------------------------------------
constexpr int kOptimalSettingsPerMode = 6;     // pre, main, post, inner, outer, scaling
constexpr int kOptimalSettingsBase = 0x600;
constexpr uint16_t kNotStored = 0xFFFF;

// Beside the store (per-channel registers; doubles in four registers as the table entries):
constexpr int kSjTables[2] = {0x5000, 0x5800};  // 120 doubles each
constexpr int kSjTableValues = 120;
constexpr int kNoiseCalibration[2] = {0xC4, 0xC8}; // minimum, maximum
constexpr int kCalibrationFrequencies = 0x50F1;   // ten words
constexpr int kCalibrationFrequencyCount = 10;
constexpr int kBandTable = 0x78;                  // channel 0 only: 40 doubles
constexpr int kBandTableValues = 40;

// Calibration table entry i of calibration mode t: four registers, least significant word first.
constexpr int CalibrationEntry(int mode, int index) { return mode * 32 + 4 * index; }
// Optimal setting i of calibration mode t: one word.
constexpr int OptimalSetting(int mode, int index) { return kOptimalSettingsBase + mode * 32 + index; }

} // namespace Reg
} // namespace BertAcquisitionManager
} // namespace ZT

#endif
