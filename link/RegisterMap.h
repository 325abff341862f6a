#ifndef ZT_LINK_REGISTERMAP_H
#define ZT_LINK_REGISTERMAP_H

// Every instrument address the library uses, each written as a number once, grouped by block:
// the common space (24-bit byte addresses), the per-channel space, BER and FEC, the monitor
// blocks, the pluggable modules and the calibration store. Every layer names registers from
// here. A few numbers carry two names: different model families read the same word with
// different meanings, and each name says which reading it is.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {
namespace Reg {

// ---- Common block: identification -------------------------------------------------------
constexpr int kBoardId = 0x0000;
constexpr int kBoardRevision = 0x0002;
constexpr int kBoardVersion = 0x0004;
constexpr int kBoardInfoWord = 0x0006;
constexpr int kBoardVersionLow = 0x0008;    // one byte
constexpr int kBoardInfoLongA = 0x0051;     // three 32-bit values, one after the other
constexpr int kHardwareAddress = 0x005D;    // six bytes
constexpr int kBoardIdent = 0x0063;         // ten bytes
constexpr int kBoardInfoLongB = 0x006D;     // three 32-bit values, one after the other
constexpr int kInfoSelector = 0x1424;       // 1: the second set of identification words
// The board identifier over the register bridge: register 0x14, device select 0.
constexpr uint32_t kBridgeBoardId = 0x00140000;
constexpr int kCapabilityBlock = 0x1200;    // the capability words, one block

// ---- Common block: line rate, clocks and strobes ----------------------------------------
constexpr int kInputFrequency = 0x7A;       // whole MHz, then a word of 0
constexpr int kLineRate = 0x9E;             // double, four words
constexpr int kNoiseLineRate = 0xBA;        // double, four words
constexpr int kNoiseStatus = 0xC2;          // one byte
constexpr int kReady = 0xC8;                // one byte, 1 when ready
// One word read two ways: the Si5346-only models keep 1 - IBERT_CLOCKSOURCE in it, the LMX2582
// models 1 while PM or FM jitter is on.
constexpr int kClockSource = 0x1400, kJitterOn = kClockSource;
constexpr int kModeRegister = 0x1402;
constexpr int kClockMode = 0x1404;
constexpr int kDivider = 0x140E;
constexpr int kNoiseModeRegister = 0x1410;
constexpr int kCdrChannelSource = 0x1412;
constexpr int kCdrDivider = 0x1414;
constexpr int kRateBandCode = 0x1416;
constexpr int kClockSourceLmx = 0x1418;     // 1 - IBERT_CLOCKSOURCE, on the models with an LMX2582
// One word read two ways: the channel whose clock the monitor follows, and on the module models
// the mirror of the CMIS mode (kCmisMode).
constexpr int kMonitorClockChannel = 0x1422, kCmisModeMirror = kMonitorClockChannel;
constexpr int kCleanClockDivider = 0x1426;  // the divider of clock mode CleanCLK
constexpr int kModelFlagWord = 0x1428;      // non-zero: model flag 2
// One word read two ways: the line mode of the model with line modes, and on the LMX2582 models
// 1 while the line rate runs straight from the internal reference.
constexpr int kLineMode = 0x142A, kReferenceBypass = kLineMode;
constexpr int kStatusWord = 0x138A;
constexpr int kApplyStrobe = 0x1500;        // the apply (chip reset) register
constexpr int kNoiseApplyStrobe = 0x150C;
constexpr int kTxKp1Word0 = 0x150E;
constexpr int kTxKp1Word1 = 0x1510;
constexpr int kRxKp1Word0 = 0x1516;
constexpr int kRxKp1Word1 = 0x1518;

// ---- Common block: synthesizer programs -------------------------------------------------
// The Si5346 program: its register addresses as big-endian words at one address, its values as
// bytes at the other. (Per-channel register 0x200 is another address space.)
constexpr int kSi5346AddressBlock = 0x200;
constexpr int kSi5346ValueBlock = 0xCAA;
constexpr int kLmxRegisters = 0x1092;       // LMX2582 register numbers and values
constexpr int kLmxValues = 0x110C;
constexpr int kLmx3Registers = 0x100;       // the second LMX2582 of two-synthesizer boards
constexpr int kLmx3Values = 0x180;

// ---- Common block: PM and FM jitter -----------------------------------------------------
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
constexpr int kFmEnable = 0x281A;           // also the FM enable's value word
constexpr int kFmFrequency = 0x281C;        // as kPmFrequency
constexpr int kFmAmplitude = 0x2820;
constexpr int kFmShift = 0x2826;
constexpr int kFmRjEnable = 0x282A;
constexpr int kFmRjAmplitude = 0x282C;

// ---- Mode register bits -----------------------------------------------------------------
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

// ---- Noise mode register bits -----------------------------------------------------------
constexpr uint16_t kNoiseModeNrz = 1u << 0;
constexpr uint16_t kNoiseModeHighRate = 1u << 1; // noise line rate above 30.0

// ---- Channel block: register N of channel c lies at kChannelBase + 2N + kChannelStride x c --
constexpr int kChannelBase = 0x2000;
constexpr int kChannelStride = 0x1000;
constexpr int ChannelAddress(int registerNumber, int channel) {
    return kChannelBase + 2 * registerNumber + kChannelStride * channel;
}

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
constexpr int kCtle = 0x21A;
constexpr int kDspMode = 0x21B;
constexpr int kLinkTrainingStart = 0x21C;   // 1 starts training
constexpr int kErrorInsertionMode = 0x22A;  // bits 15-8 step index, bits 2-0 mode
constexpr int kErrorInsertionLimit = 0x22B; // bit 15 on, bits 7-0 limit; 0 stops
constexpr int kUserPatternWord0 = 0x22C;    // four words, most significant first
constexpr int kUserPatternWord1 = 0x230;
constexpr int kUserPatternWord2 = 0x234;    // double-length patterns: the third and fourth words
constexpr int kUserPatternWord3 = 0x238;
constexpr int kUserPatternByte0 = 0x24C;
constexpr int kUserPatternByte1 = 0x24D;
constexpr int kVgaGainSetting = 0x254;
constexpr int kUpperTaps = 0x255;           // taps 7 to 20, one word each, tap 7 first
constexpr int kRxAutodetect = 0x265;        // 1 starts the receiver pattern detection
constexpr int kBerPerChannel = 0x266;       // channel 0 only: 1 selects the per-channel BER read
constexpr int kTxPrecoder = 0x267;
constexpr int kRxPrecoder = 0x268;
constexpr int kRxExtendedReach = 0x269;
constexpr int kApproximateAmplitude = 0x400;
constexpr int kNoiseEnable = 0x41C;
constexpr int kNoisePattern = 0x41D;
constexpr int kNoiseLevel = 0x421;
constexpr int kNoiseUserPatternWord0 = 0x422;
constexpr int kNoiseUserPatternWord1 = 0x426;
constexpr int kNoiseUserPatternByte0 = 0x442;
constexpr int kNoiseUserPatternByte1 = 0x443;

constexpr uint16_t kErrorInsertionOn = 0x8000;

// ---- BER and FEC block (common addresses) -----------------------------------------------
constexpr int kHistogramMask = 0xB0;
constexpr int kBerReady = 0x24D5;           // one byte, bit c: channel c ready to start BER
constexpr int kBerSetupFinished = 0x24D7;   // one byte, read as a completion query
constexpr int kBerChannelMask = 0x13000;    // one word: bit n for channel n
constexpr int kBerStart = 0x13004;          // one byte: 1 starts BER counting, 0 stops it
constexpr int kFecMode = 0x13005;           // one byte, 0xFF = FEC off
constexpr int kFecLinkMask = 0x13006;
constexpr int kFecLaneMaskLow = 0x13007;    // one byte, the low byte of the link mask
constexpr int kFecPattern = 0x1300A;        // one byte
constexpr int kBerPacket = 0x13A00;         // the 1024-byte measurement packet
constexpr int kHistogramBase = 0x140D0;     // channel c's bins a channel area further up

// ---- Monitor block (common addresses) ---------------------------------------------------
constexpr int kMonitorEnable = 0x14000;     // the enable mask, little-endian
constexpr int kVgaControl = 0x14001;        // bit 13 switches the gain read-out on
constexpr int kLossOfSignal = kMonitorEnable + 0x08;
constexpr int kMonitorBlock0x2 = kMonitorEnable + 0x10;
constexpr int kMonitorBlock0x4 = kMonitorEnable + 0x20;
constexpr int kMonitorBlock0x8 = kMonitorEnable + 0x30;
constexpr int kFecLinkLock = kMonitorEnable + 0x40;
constexpr int kMonitorBlock0x20 = kMonitorEnable + 0x50;
constexpr int kMonitorBlock0x40 = kMonitorEnable + 0x70;
constexpr int kMonitorBlock0x80 = kMonitorEnable + 0x90;
constexpr int kCurrent = kMonitorEnable + 0xB0; // monitor flag 0x100's block
constexpr int kCdrLock = 0x14060;           // + channel, one byte
constexpr int kMonitorBlock0x200 = 0x168D0;
constexpr int kMonitorBlock0x800 = 0x16AF0;
constexpr int kModulePins1 = 0x16B54;
constexpr int kModulePins2 = 0x16E32;
constexpr int kMonitorBlock0x4000 = 0x16C9F;
constexpr int kVgaGain = 0x16BF4;           // + 2 x channel
constexpr int kEppsBlock = 0x16C34;         // 10 bytes: a word, a signed 32-bit value, two words
constexpr uint16_t kEppsMonitorOn = 0x0104; // in the sideband control word (kVgaControl)
constexpr uint16_t kVgaReadout = 1u << 13;
constexpr int kLinkTrainingStatus = 0x16CAF;    // + channel, one byte: high nibble 1 when finished
constexpr int kLinkTrainingResults = 0x16C3E;   // + 12 x channel, six signed words
constexpr int kLinkTrainingResultBytes = 12;

// ---- Modules block (common addresses; a pin reads set when its low byte is not 0) -------
// Each further module port has its registers one stride above the first one's.
constexpr int kModulePortStride = 0x250;
constexpr int kModulePortCount = 0x129E;
constexpr int kDaughterCardType = 0x142C;
constexpr int kQsfpDdPins = 0x18000;        // the QSFP-DD pins' base: ModSelL, ResetL, LPMode
constexpr int kQsfpDdModSelL = kQsfpDdPins;
constexpr int kQsfpDdResetL = kQsfpDdPins + 2;
constexpr int kQsfpDdLpMode = kQsfpDdPins + 4;
constexpr int kOsfpPins = 0x1801A;          // the OSFP pins' base: ResetL, LPMode
constexpr int kOsfpResetL = kOsfpPins;
constexpr int kOsfpLpMode = kOsfpPins + 2;
// The pin words the monitor's module-pin flags read, as offsets from kQsfpDdPins.
constexpr int kMonitorPinOffsets[] = {0x0, 0x2, 0x4, 0x6, 0x8, 0xC, 0xE, 0x10, 0x12, 0x14, 0x1A, 0x1C, 0x1E, 0x20};
static_assert(kQsfpDdPins + kMonitorPinOffsets[10] == kOsfpPins, "the OSFP pins follow the QSFP-DD ones");
constexpr int kAdapterType = 0x18028;
constexpr int kExternalAdapterMode = 0x1802A;
constexpr int kCnaLoopback = 0x1802C;
constexpr int kModuleMailbox = 0x18100;
constexpr int kInsertionCounter = 0x1820A;
constexpr int kCmisMode = 0x0A11;           // mirrored at kCmisModeMirror
constexpr int kAlbPowerSpot1 = 0xCA;        // spots 1 to 3, one word each

// ---- Calibration store --------------------------------------------------------------------
constexpr int kCalibrationChecksum = 0xB2;  // unsigned 64-bit, big-endian
constexpr int kCalibrationDate = 0xD0;      // ten bytes
constexpr int kOptimalSettingsPerMode = 6;  // pre, main, post, inner, outer, scaling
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
