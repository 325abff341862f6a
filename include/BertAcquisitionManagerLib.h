/*
 * Public interface of the ztbertmgr library: C-linkage functions through which a host drives
 * networked bit-error-rate test instruments.
 *
 * The header is compiled as C++ (some out-parameters are references); every function has
 * C linkage and an unmangled name.
 */
#ifndef ZTBERTMGR_PUBLIC_H
#define ZTBERTMGR_PUBLIC_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(ZTBERT_BUILDING_LIBRARY)
#define ZTBERT_API __attribute__((visibility("default")))
#else
#define ZTBERT_API
#endif

typedef unsigned short ushort;

namespace korvex {

/* Kind of a register access. */
enum REGACCESS : int32_t { REG_READ = 0, REG_WRITE = 1 };

/* Register selector: bits 16-31 the 16-bit register address, bits 0-15 a device select. */
typedef uint32_t RegisterInfo;

} // namespace korvex

namespace ZT {
namespace BertAcquisitionManager {

/* One block of a block-stream request: a 24-bit instrument byte address and a length in bytes. */
struct Block_Info {
    int32_t address;
    int32_t length;
};

} // namespace BertAcquisitionManager
} // namespace ZT

namespace ZT {
namespace BertAcquisitionManager {

/* Value records with one layout on both sides of the boundary. */

/* Transmitter taps and eye levels of one channel. */
struct AdvancedAmplitude {
    int32_t mainTap = 0;
    int32_t postEmphasis = 0;
    int32_t preEmphasis = 0;
    int32_t innerLevel = 0;
    int32_t outterLevel = 0;
    int32_t scalingLevel = 0;
    int32_t taps[21] = {};
};

/* Amplitude limits of one channel in one calibration mode (-1: none). */
struct AmplitudeRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t calibrationMode = -1;
};

/* A user-defined pattern: two 64-bit pattern words, each with its byte. */
struct UserDefinedPatternDefinition {
    uint64_t firstWord = 0;
    uint8_t firstByte = 0;
    uint64_t secondWord = 0;
    uint8_t secondByte = 0;
};

/* A double-length user pattern: two 128-bit pattern words, each 16 bytes laid out as two 64-bit
 * words and followed by its byte; 48 bytes in all. */
struct alignas(8) UserDefinedDoublePatternDefinition {
    uint8_t firstWord[16] = {};
    uint8_t firstByte = 0;
    alignas(8) uint8_t secondWord[16] = {};
    uint8_t secondByte = 0;
};

} // namespace BertAcquisitionManager
} // namespace ZT

using ZT::BertAcquisitionManager::AdvancedAmplitude;
using ZT::BertAcquisitionManager::AmplitudeRange;
using ZT::BertAcquisitionManager::UserDefinedDoublePatternDefinition;
using ZT::BertAcquisitionManager::UserDefinedPatternDefinition;

/* Result of the exported functions. 2 is reserved and never produced. */
enum BERTMGR_STATUS : int32_t {
    BERTMGR_SUCCESS = 0,
    BERTMGR_FAILED = 1,
    BERTMGR_NOT_CONNECTED = 3,        /* the instance has no instrument object */
    BERTMGR_OUT_OF_RANGE = 4,
    BERTMGR_NULL_INSTANCE = 5,
    BERTMGR_INVALID_CALIBRATION = 6,
    BERTMGR_NOT_ENABLED = 7,
    BERTMGR_NOT_SUPPORTED = 8,        /* also: a module call without a module */
    BERTMGR_CLOCK_FAILED = 9,
};

/* The library's interface version. */
struct ztbertmgr_api_version {
    int32_t major;
    int32_t minor;
    int32_t patch;
};

/* Opaque instance record: one per instrument connection. */
struct ztbertmgr;

/* Parameters of ztbertmgr_initializeInstance. */
struct InstanceParams {
    char name[256];       /* NUL-terminated within the 256 bytes */
    char secondText[256];
    char thirdText[256];
    int64_t extraValue;
};

namespace ZT {
namespace BertAcquisitionManager {
class ITransceiver;                 /* a module object, opaque to the host */
enum DAUGHTERCARDTYPE : int32_t;
enum COMMON_ADDR : int32_t;
} // namespace BertAcquisitionManager
} // namespace ZT

/* ---- Measurement records --------------------------------------------------------------------
 * One snapshot per record, for 16 channels (or channel groups, or FEC links, as each section
 * says). The library writes only the fields a snapshot carries; the rest of each record keeps
 * what the host's buffer held, so a host that reuses its buffers clears them first. */

/* One FEC error histogram: binCount bins in use. */
struct FECBinBlock {
    int32_t binCount;
    uint32_t bins[31];
    uint64_t cumBins[31];
};

struct MeasurementsBerSection {
    bool berValid;
    bool present[16];
    bool locked[16];
    double elapsedMs[16];
    uint64_t bits[16];
    uint32_t counterA[16];
    uint32_t counterB[16];
    uint64_t errors[16];
    uint64_t cumCounterA[16];
    double ratioA[16];
    double cumRatioA[16];
    uint64_t cumCounterB[16];
    double ratioB[16];
    double cumRatioB[16];
    uint64_t cumErrors[16];
    double ber[16];          /* halved in PAM4 */
    double cumBer[16];       /* halved in PAM4 */
    uint64_t displayBits[16]; /* bits, doubled in PAM4 */
};

struct MeasurementsFecSymbolSection {
    bool fecValid;
    bool present[16];
    bool locked[16];
    double elapsedMs[16];
    uint64_t fecBits[16];
    uint32_t reserved[16];
    uint32_t countA[16];
    uint32_t countB[16];
    uint64_t countC[16];
    uint32_t countD[16];
    uint32_t codewordBits[16];
    double rateA[16];
    double rateB[16];
    double rateC[16];
    uint32_t countE[16];
    uint32_t countF[16];
    uint32_t codewords[16];
    double codewordRatio[16];
    uint64_t cumCountA[16];
    uint64_t cumCountB[16];
    uint64_t cumCountC[16];
    uint64_t cumCountD[16];
    uint64_t cumCodewordBits[16];
    double avgRateA[16];
    double avgRateB[16];
    double avgRateC[16];
    uint64_t cumCountE[16];
    uint64_t cumCountF[16];
    uint64_t cumCodewords[16];
    double cumCodewordRatio[16];
    FECBinBlock histogram[16];
    uint64_t displayFecBits[16]; /* fecBits, doubled in PAM4 */
};

/* Entries indexed by FEC link. */
struct MeasurementsExtendedFecSection {
    bool extendedFecValid;
    bool present[16];
    bool locked[16];
    uint32_t linkCountA[16];
    uint32_t linkCountB[16];
    uint32_t linkCountC[16];
    uint64_t cumLinkCountA[16];
    uint64_t cumLinkCountB[16];
    uint64_t cumLinkCountC[16];
    FECBinBlock histogram[16];
};

/* Entries indexed by FEC link. */
struct MeasurementsTalonFecSection {
    bool talonFecValid;
    bool present[16];
    bool locked[16];
    double elapsedMs[16];
    uint64_t fecBits[16];
    uint32_t codewordBits[16];
    uint32_t countE[16];
    uint32_t countF[16];
    uint32_t codewords[16];
    double codewordRatio[16];
    uint64_t cumCountE[16];
    uint64_t cumCountF[16];
    uint64_t cumCodewords[16];
    double cumCodewordRatio[16];
    FECBinBlock histogram[16];
    uint64_t displayFecBits[16];
};

struct MeasurementsNimbusView1 {
    bool viewValid;
    bool present[16];
    bool reserved[16];
    double elapsedMs[16];
    uint64_t aux1[16];
    uint64_t aux2[16];
    uint64_t aux3[16];
    uint64_t aux4[16];
};

struct MeasurementsNimbusView2 {
    bool viewValid;
    bool present[16];
    bool reserved[16];
    double elapsedMs[16];
    uint64_t aux1[16];
    uint64_t aux2[16];
};

struct MeasurementsData {
    MeasurementsBerSection berSection;
    MeasurementsFecSymbolSection fecSymbolSection;
    MeasurementsExtendedFecSection extendedFecSection;
    MeasurementsTalonFecSection talonFecSection;
    MeasurementsNimbusView1 nimbusView1;
    MeasurementsNimbusView2 nimbusView2;
};

/* Opaque transport handle to one instrument. */
struct ztconnection;

/* Opaque handle of a Si5346 register-list calculator. */
namespace ZTBERT {
class SI5346;
} // namespace ZTBERT

/* The longest Si5346 register program ztpll_Calculate produces: the address and value arrays
 * handed to it must hold at least this many entries each. */
constexpr int32_t ZTPLL_MAX_PROGRAM_ENTRIES = 554;

extern "C" {

/* ---- Transport ------------------------------------------------------------------------------
 * Probing, opening and closing one connection, register access and block-stream requests.
 * None of these functions locks: one handle serves one caller at a time. Reply buffers of the
 * stream and register functions must hold 1024 bytes. */

/* Probes the instrument at a dotted IPv4 address (port 6653, then port 7) and returns a new,
 * unconnected handle of the kind found, or null when neither port accepts. */
ZTBERT_API ztconnection* ztconnection_createInstance(const char* address);
/* Frees the handle; close it first. Null is ignored. */
ZTBERT_API void ztconnection_destroyInstance(ztconnection* connection);
ZTBERT_API bool ztconnection_openConnection(ztconnection* connection);
ZTBERT_API bool ztconnection_closeConnection(ztconnection* connection);
/* Block-stream handle: `data` receives the raw reply as it arrives, up to 1024 bytes, so it must
 * point to a buffer of 1024 bytes whatever the access (a read's value is in bytes 1 and 2, low
 * byte first). Register-bridge handle: `data` receives the value read, or supplies the value
 * written. */
ZTBERT_API bool ztconnection_accessRegister(ztconnection* connection, korvex::REGACCESS access,
                                            korvex::RegisterInfo reg, unsigned short* data);
/* Reads the 16-bit board identifier; 0 when the read fails. */
ZTBERT_API bool ztconnection_readBoardID(ztconnection* connection, unsigned short* id);
/* One write request of `count` blocks whose data bytes follow each other in `data`. A negative
 * `sequence` lets the connection assign the next sequence number and stores it back. */
ZTBERT_API bool ztconnection_streamWrite(ztconnection* connection, unsigned char mode, int count,
                                         ZT::BertAcquisitionManager::Block_Info* blocks,
                                         unsigned char* data, int& sequence);
/* One read request of `count` blocks; `reply` (1024 bytes) receives their bytes in block order. */
ZTBERT_API bool ztconnection_streamRead(ztconnection* connection, unsigned char mode, int count,
                                        ZT::BertAcquisitionManager::Block_Info* blocks,
                                        unsigned char* reply, int& sequence);
/* One further receive of at most 1024 bytes, without sending. */
ZTBERT_API bool ztconnection_streamReceive(ztconnection* connection, unsigned char* reply);

/* ---- Instance lifecycle and connection ---------------------------------------------------- */

ZTBERT_API ztbertmgr* ztbertmgr_createInstance();
/* Closes the connection if it is open, joins the capture thread and frees the record. */
ZTBERT_API void ztbertmgr_destroyInstance(ztbertmgr* instance);
ZTBERT_API const ztbertmgr_api_version* ztbertmgr_APIVersion();
/* The module object at `index` in detection order (opaque); null when there is none. */
ZTBERT_API ZT::BertAcquisitionManager::ITransceiver* ztbertmgr_getTransPtr(ztbertmgr* instance, int index);
/* Connects to the instrument at a dotted IPv4 address and picks its model: 0 or 1. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_openConnection(ztbertmgr* instance, const char* address);
/* Stops any acquisition, then closes and frees the connection: 0, 1, 3 (never connected) or 5. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_closeConnection(ztbertmgr* instance);

/* ---- Acquisition -------------------------------------------------------------------------- */

/* Starts a capture thread for the channels of `channelMask` (bit n: channel n), stopping and
 * joining a previous one first. With `keepBacklog` false, snapshots no consumer waits for are
 * discarded. */
ZTBERT_API void ztbertmgr_startBER(ztbertmgr* instance, ushort channelMask, bool keepBacklog);
/* The capture thread's body; a host may run a whole acquisition on its own thread with it. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_startBERCaptureLoopDataManager(ztbertmgr* instance, ushort channelMask,
                                                                   bool keepBacklog);
ZTBERT_API BERTMGR_STATUS ztbertmgr_stopBER(ztbertmgr* instance);
/* Waits for snapshots and writes up to 1024 of them into `data` (room for 1024 records):
 * 0 with `count` records; 1 with count -1 once the capture has ended (or none was started). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getAvailableBERData(ztbertmgr* instance, MeasurementsData* data, int& count);
/* ---- Process-wide measurement flags --------------------------------------------------------
 * Shared by every instance. A BER acquisition marks in `unlockChannel` each channel it saw
 * unlocked (16 entries) and sets all 16 entries of `resetAccumulateBerRealTime` when it starts;
 * the library never clears either. */
ZTBERT_API extern std::vector<bool> unlockChannel;
ZTBERT_API extern bool resetAccumulateBerRealTime[16];
/* ---- Si5346 register-list calculator --------------------------------------------------------
 * Computes the register program of the Si5346 clock synthesizer for a board without an
 * instrument: ztpll_CreateInstance, any number of ztpll_Calculate, ztpll_DestroyInstance.
 * A calculator keeps nothing between calculations. */

/* A new calculator, or null when none could be made. */
ZTBERT_API ZTBERT::SI5346* ztpll_CreateInstance();
/* Frequencies in MHz, in the order reference A, output A, reference B, output B: read, then
 * overwritten with the values the calculation leaves (fixed references, achieved outputs).
 * Writes the program's register addresses and values (low byte) from index 0 and their number
 * into `count`. Both arrays must hold ZTPLL_MAX_PROGRAM_ENTRIES entries. `variant` is -1 for
 * none. `count` is 0, and the arrays untouched, when the frequencies lie outside what the
 * board's plan can reach, and when the handle or any pointer is null. */
ZTBERT_API void ztpll_Calculate(ZTBERT::SI5346* calculator, double* referenceA, double* outputA,
                                double* referenceB, double* outputB, uint16_t* addresses,
                                uint16_t* values, int32_t* count, int32_t boardId, int32_t variant);
/* Frees the calculator; null is ignored. */
ZTBERT_API void ztpll_DestroyInstance(ZTBERT::SI5346* calculator);

} // extern "C"

/* ---- Monitor, histograms and modules -------------------------------------------------------
 * Monitor flags and loss of signal, per-channel histograms, and the pluggable transceiver
 * modules (adapter and daughter-card detection, lane controls, module memory, control pins).
 * Out-arrays belong to the host and must hold what the call delivers; nothing is written
 * through them on failure. */

typedef unsigned char byte;

/* Monitor flags: one bit of the instrument's monitor enable mask per monitor block. */
enum BERTMGR_MONITOR_FLAGS : int32_t {
    BERTMGR_MONITOR_LOS = 0x1,              /* loss of signal: 3 values, bit 0 of each byte */
    BERTMGR_MONITOR_FLAG_0x2 = 0x2,
    BERTMGR_MONITOR_FLAG_0x4 = 0x4,
    BERTMGR_MONITOR_FLAG_0x8 = 0x8,
    BERTMGR_MONITOR_FEC_LINK_LOCK = 0x10,
    BERTMGR_MONITOR_FLAG_0x20 = 0x20,
    BERTMGR_MONITOR_FLAG_0x40 = 0x40,       /* gated by the capability words */
    BERTMGR_MONITOR_FLAG_0x80 = 0x80,
    BERTMGR_MONITOR_FLAG_0x100 = 0x100,
    BERTMGR_MONITOR_FLAG_0x200 = 0x200,     /* gated by the capability words */
    BERTMGR_MONITOR_FLAG_0x800 = 0x800,
    BERTMGR_MONITOR_MODULE_PINS_1 = 0x1000,
    BERTMGR_MONITOR_MODULE_PINS_2 = 0x2000,
    BERTMGR_MONITOR_FLAG_0x4000 = 0x4000,
};

/* The histogram of one channel. */
struct HistogramData {
    uint32_t bins[160];
};

/* The adapter type the instrument reports. 0, 2 and unnamed values below 3 are driven as OSFP,
 * everything from 4 up as SFP-DD. */
enum ADAPTER_TYPE : int32_t {
    ADAPTER_TYPE_OSFP = 0,
    ADAPTER_TYPE_QSFP_DD = 1,
    ADAPTER_TYPE_QSFP = 3,
    ADAPTER_TYPE_SFP_DD = 4,
};

/* How the modules of the daughter cards are driven; -1 for a card type not recognised. */
enum DAUGHTERCARD_TYPE : int32_t {
    DAUGHTERCARD_TYPE_UNKNOWN = -1,
    DAUGHTERCARD_TYPE_OSFP = 0,
    DAUGHTERCARD_TYPE_QSFP_DD = 1,
};

/* One 128-byte window of the module memory map. */
enum TXVR_MSA_PAGE : int32_t {
    TXVR_MSA_PAGE_00_LOWER = 0, /* page 00h, bytes 0-127 */
    TXVR_MSA_PAGE_00 = 1,       /* page 00h, bytes 128-255 */
    TXVR_MSA_PAGE_01 = 2,
    TXVR_MSA_PAGE_02 = 3,
    TXVR_MSA_PAGE_03 = 4,
    TXVR_MSA_PAGE_10 = 5,
    TXVR_MSA_PAGE_11 = 6,
};

/* One hardware control signal of a module: 0-4 for QSFP-DD modules (2 is active low), 10-13
 * for OSFP modules. */
enum ADAPTER_HWSIGNAL_CNTRL : int32_t {
    ADAPTER_HWSIGNAL_QSFP_DD_0 = 0,
    ADAPTER_HWSIGNAL_QSFP_DD_1 = 1,
    ADAPTER_HWSIGNAL_QSFP_DD_2 = 2,
    ADAPTER_HWSIGNAL_QSFP_DD_3 = 3,
    ADAPTER_HWSIGNAL_QSFP_DD_4 = 4,
    ADAPTER_HWSIGNAL_OSFP_10 = 10,
    ADAPTER_HWSIGNAL_OSFP_11 = 11,
    ADAPTER_HWSIGNAL_OSFP_12 = 12,
    ADAPTER_HWSIGNAL_OSFP_13 = 13,
};

/* Receiver output amplitude code; only the low four bits reach the module. */
enum TXVR_RX_AMPLITUDE : int32_t {
    TXVR_RX_AMPLITUDE_0 = 0,
    TXVR_RX_AMPLITUDE_1 = 1,
    TXVR_RX_AMPLITUDE_2 = 2,
    TXVR_RX_AMPLITUDE_3 = 3,
    TXVR_RX_AMPLITUDE_MAX = 15,
};

/* The per-lane control state of a module (page 10h). The bool fields are read for the module's
 * lanes, the code fields for lanes 0-7; entries the module does not have keep the host's
 * values. */
struct TXVR_ConfigurationSettings {
    bool dataPathDeInit[16];
    bool txOutputDisable[16];
    bool txPolarityFlip[16];
    bool txSquelchDisable[16];
    bool txForceSquelch[16];
    uint8_t txInputEqualization[16];
    bool rxOutputDisable[16];
    bool rxPolarityFlip[16];
    bool rxSquelchDisable[16];
    TXVR_RX_AMPLITUDE rxAmplitude[16];
    uint8_t rxPreCursor[16];
    uint8_t rxPostCursor[16];
};

extern "C" {

/* Switching monitor flags: 0 or 1. The bits 0x40 (needs bit 0 of capability word 1 and a
 * readable active configuration) and 0x200 (needs a non-zero capability word 11) are refused
 * without their capability, whether switched on or off. ztbertmgr_enableMonitor tests them in
 * any mask that contains them; ztbertmgr_enableMonitorFlag tests only a flag that is exactly
 * 0x40 or 0x200, and passes a combination of bits untested. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_enableMonitor(ztbertmgr* instance, int mask);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enableMonitorFlag(ztbertmgr* instance, BERTMGR_MONITOR_FLAGS flag, bool on);
/* Monitor reads; they need the monitor only. `values` must hold what the flag(s) return. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_singleReadMonitor(ztbertmgr* instance, BERTMGR_MONITOR_FLAGS flag,
                                                      ushort* values);
ZTBERT_API BERTMGR_STATUS ztbertmgr_multiReadMonitor(ztbertmgr* instance, int mask, ushort* values);
/* Loss of signal: bits 0-2. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_readLOS(ztbertmgr* instance, ushort& los);
/* Captures the histograms of the channels in `mask` and reads each into data[channel] (16
 * entries always suffice); takes at least 300 ms. Mask 0 does nothing. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getHistogramData(ztbertmgr* instance, ushort mask, HistogramData* data);
/* Captures a histogram snapshot; mask 0 means every channel. `captured` receives the channels
 * captured. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_captureHistogramData(ztbertmgr* instance, ushort mask, ushort* captured);
ZTBERT_API BERTMGR_STATUS ztbertmgr_readHistogramData(ztbertmgr* instance, int channel, HistogramData* data);

/* Detection: the adapter type (0 or 1) and the daughter-card type. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_detectAdapter(ztbertmgr* instance, ADAPTER_TYPE* type);
ZTBERT_API BERTMGR_STATUS ztbertmgr_DetectDaughterCard(ztbertmgr* instance, DAUGHTERCARD_TYPE* type);

/* The current module (the adapter's, or the last daughter card's): 8 without one. Lanes count
 * from 0. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setExternalAdapterMode(ztbertmgr* instance, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxOutputDisable(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxDataPathDeInit(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxForceSquelch(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxSquelchDisable(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxPolarityFlip(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setTxInputEqualization(ztbertmgr* instance, int lane, int code);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxPolarityFlip(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxSquelchDisable(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxOutputDisable(ztbertmgr* instance, int lane, bool on);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxPreCursor(ztbertmgr* instance, int lane, int code);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxPostCursor(ztbertmgr* instance, int lane, int code);
ZTBERT_API BERTMGR_STATUS zttxvr_setRxAmplitude(ztbertmgr* instance, int lane, TXVR_RX_AMPLITUDE code);
/* Reads the current module's lane controls into the host's record. */
ZTBERT_API BERTMGR_STATUS zttxvr_getActiveConfig(ztbertmgr* instance, TXVR_ConfigurationSettings* settings);

/* The module at `index` in detection order (8 when there is none there). The buffers hold one
 * ushort per module byte: `length` of them, or 128 per page code for zttxvr_getMSAValues. */
ZTBERT_API BERTMGR_STATUS zttxvr_sequentialRead(ztbertmgr* instance, ushort page, ushort address, ushort length,
                                                ushort* buffer, int index, ushort bank);
ZTBERT_API BERTMGR_STATUS zttxvr_sequentialWrite(ztbertmgr* instance, ushort page, ushort address, ushort length,
                                                 ushort* buffer, int index, ushort bank);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setControlPin(ztbertmgr* instance, ADAPTER_HWSIGNAL_CNTRL pin, bool on,
                                                  int index);
ZTBERT_API BERTMGR_STATUS zttxvr_getMSAValues(ztbertmgr* instance, TXVR_MSA_PAGE* pages, ushort* values, byte count,
                                              int index);

} // extern "C"

/* ---- Noise, jitter, FEC links, module-cage controls and line controls ----------------------
 * Each function forwards one call to the connected instrument; a model without the feature
 * answers 8 (BERTMGR_NOT_SUPPORTED). The trailing bool of a setter asks the instrument to apply
 * the change at once. */

/* A transmitter or receiver pattern: an IBERT pattern type code (0 PRBS7 ... 19) and whether the
 * pattern is inverted. `carried` is copied through and read by no operation. */
struct PatternConfig {
    int32_t patternType;
    bool invert;
    uint64_t carried;
};

/* Daughter-card type: 0 modules driven as OSFP, 1 as QSFP-DD, -1 not recognised. */
enum DAUGHTERCARD_TYPE : int32_t;
/* Divider codes of the monitor clock output and of the CDR, passed on as plain 32-bit values. */
enum BERTMGR_MONITORDIVIDER : int32_t;
enum BERTMGR_CDRDIVIDER : int32_t;

namespace ZT {
namespace BertAcquisitionManager {
/* Link-training result, the instrument's own type: -1 no result yet, 0 to 8 the status the
 * instrument reports, 9 any other status. */
enum LINK_TRAINING_STATUS : int16_t;
} // namespace BertAcquisitionManager
} // namespace ZT

extern "C" {

/* Noise generator. ztbertmgr_setNoiseLinerate and ztbertmgr_setShallowLoopback answer 1 and
 * change nothing while an acquisition runs. ztbertmgr_setNoiseBurstRate stores the rate obtained
 * in `obtained` on success only (null: not stored). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseLinerate(ztbertmgr* instance, double* rate, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enableNoise(ztbertmgr* instance, int channel, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseLevel(ztbertmgr* instance, int channel, int level, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseTxPattern(ztbertmgr* instance, int channel, PatternConfig pattern,
                                                      bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setShallowLoopback(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseStatus(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseBurstRate(ztbertmgr* instance, int channel, double rate,
                                                      double* obtained, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setNoiseAmplitude_mV(ztbertmgr* instance, int channel, int millivolts,
                                                         bool apply);

/* Phase-modulation jitter. The 16-bit values are the model's codes, passed on unchecked;
 * ztbertmgr_enablePMSJ is ztbertmgr_EnablePM with the value 1. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_EnablePM(ztbertmgr* instance, bool on, ushort value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enablePMSJ(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMAmplitude(ztbertmgr* instance, ushort amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMFrequency(ztbertmgr* instance, ushort frequency, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enablePMRJ(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMRJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMPhaseShift(ztbertmgr* instance, ushort shift, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMBUJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMDataSwing(ztbertmgr* instance, ushort swing, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMDataPattern(ztbertmgr* instance, ushort pattern, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetPMAmplitudeUI(ztbertmgr* instance, int value, double frequency,
                                                     double amplitudeUI, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMAmplitudeUI(ztbertmgr* instance, int value, double frequency,
                                                     double amplitudeUI, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPMSJAmplitude_ps(ztbertmgr* instance, int picoseconds, bool apply);

/* Frequency-modulation jitter. ztbertmgr_enableFMSJ passes 0 as the instrument's on argument and
 * the host's flag (0 or 1) as its 16-bit value. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_EnableFM(ztbertmgr* instance, int on, ushort value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enableFMSJ(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFMAmplitude(ztbertmgr* instance, ushort amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFMFrequency(ztbertmgr* instance, ushort frequency, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_enableFMRJ(ztbertmgr* instance, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFMRJAmplitude(ztbertmgr* instance, ushort amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFMPhaseShift(ztbertmgr* instance, ushort shift, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFMSJAmplitude_ps(ztbertmgr* instance, int picoseconds, bool apply);

/* Rate deviation (accepted without a change on every instrument) and transmitter-tap
 * optimisation: `taps` holds 16 values; the first seven are rewritten with the normalised
 * window. A null `taps` answers 1. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetRateDeviation(ztbertmgr* instance, int first, int second, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setRateDeviation(ztbertmgr* instance, int first, int second, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetTXOptimization(ztbertmgr* instance, short int* taps);

/* FEC links. With `wait` (the second flag of ztbertmgr_ConfigureFECLinks, the only one of
 * ztbertmgr_configureFECLinks) the call then watches the links' lock for 1.5 to 3.5 s; other
 * calls on the instance may run meanwhile. The result is that of the configuration. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_ConfigureFECLinks(ztbertmgr* instance, ushort mask, bool skipApply, bool wait);
ZTBERT_API BERTMGR_STATUS ztbertmgr_configureFECLinks(ztbertmgr* instance, ushort mask, bool wait);

/* Module-cage host controls, counters and readings; reference arguments receive readings. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetCMISMode(ztbertmgr* instance, int mode, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ReadLPModeandResetL(ztbertmgr* instance, bool& lpMode, bool& resetL, bool flag);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ReadLPModeandResetandModSelLQDD(ztbertmgr* instance, bool& lpMode,
                                                                    bool& resetL, bool& modSelL, bool flag);
ZTBERT_API BERTMGR_STATUS ztbertmgr_GetInsertionCounter(ztbertmgr* instance, int& counter, bool flag);
ZTBERT_API BERTMGR_STATUS ztbertmgr_GetVGAgain(ztbertmgr* instance, int channel, int& gain, bool flag);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetVGAgain(ztbertmgr* instance, int channel, int first, int second, int third,
                                               bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetALBPowerSpot(ztbertmgr* instance, int selector, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ReadALBPowerSpot(ztbertmgr* instance, int selector, int& value, bool flag);
/* These two answer the operation's own result: false also for a null or unconnected instance. */
ZTBERT_API bool ztbertmgr_ReadEPPS(ztbertmgr* instance, int& first, int& second, int& third, int& fourth, bool flag);
ZTBERT_API bool ztbertmgr_EnableEPPSMonitor(ztbertmgr* instance, int value, bool flag);
ZTBERT_API BERTMGR_STATUS ztbertmgr_EnableCNAloopback(ztbertmgr* instance, int on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ReadCurrent(ztbertmgr* instance, int& current, bool flag);

/* CDR lock of a channel, the channel routed to the monitor clock output, the daughter-card type. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getCDRLock(ztbertmgr* instance, int channel, bool& locked);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setMonitorChannel(ztbertmgr* instance, int channel, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetDaughterCardType(ztbertmgr* instance, DAUGHTERCARD_TYPE type, bool apply);

/* Line controls. `results` of ztbertmgr_SetLinkTraining holds at least six ints. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_RXautodetect(ztbertmgr* instance, int channel, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_RXPreCoder(ztbertmgr* instance, int channel, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_RXExtendedReach(ztbertmgr* instance, int channel, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_TXPreCoder(ztbertmgr* instance, int channel, bool on, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetLinkTraining(ztbertmgr* instance, int channel, int* results,
                                                    ZT::BertAcquisitionManager::LINK_TRAINING_STATUS& status,
                                                    bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetLineMode(ztbertmgr* instance, int mode, bool apply);

} // extern "C"

/* ---- Initialisation, board information, calibration and signal path ---------------------- */

typedef unsigned long ulong;

/* Signal settings; each carries the instrument's own value unchanged. */
enum BERTMGR_SIGMODULATION : int32_t { BERTMGR_SIGMODULATION_PAM4 = 0, BERTMGR_SIGMODULATION_NRZ = 1 };
enum BERTMGR_CLOCKSOURCE : int32_t { BERTMGR_CLOCKSOURCE_EXTERNAL = 0, BERTMGR_CLOCKSOURCE_INTERNAL = 1 };
enum BERTMGR_CLOCKMODE : int32_t {
    BERTMGR_CLOCKMODE_MONITORCLK_CH0toCH3 = 0,
    BERTMGR_CLOCKMODE_EXTERNAL = 1,
    BERTMGR_CLOCKMODE_REFCLK = 2,
    BERTMGR_CLOCKMODE_MONITORCLK_CH4toCH7 = 3,
    BERTMGR_CLOCKMODE_CDR = 4,
    BERTMGR_CLOCKMODE_CDR_CH4toCH7 = 5,
    BERTMGR_CLOCKMODE_CleanCLK = 6,
};
enum BERTMGR_FECMODE : int32_t { BERTMGR_FECMODE_DISABLED = -1 }; /* other values: the instrument's FEC modes */
enum BERTMGR_FECPATTERN : int32_t {
    BERTMGR_FECPATTERN_DISABLED = -1,
    BERTMGR_FECPATTERN_IDLE = 0,
    BERTMGR_FECPATTERN_LOCAL_FAULT = 1,
    BERTMGR_FECPATTERN_REMOTE_FAULT = 2,
};
enum BERTMGR_TAPSMODE : int32_t {
    BERTMGR_TAPSMODE_3TAPS = 0,
    BERTMGR_TAPSMODE_7TAPS = 1,
    BERTMGR_TAPSMODE_11TAPS = 2,
    BERTMGR_TAPSMODE_21TAPS = 3,
    BERTMGR_TAPSMODE_10TAPS = 4,
};
enum BERTMGR_DSPMODE : int32_t {};        /* 0 to 15 */
enum BERTMGR_AFETRIM_OPT : int32_t {};    /* 0 to 3 */
enum BERTMGR_MONITORDIVIDER : int32_t {}; /* the divider itself */
enum BERTMGR_CDRDIVIDER : int32_t {};     /* the divider itself */

/* Error insertion of one channel. */
struct ErrorStruct {
    int32_t mode;
    uint8_t index;
    uint8_t limit;
};

/* The instrument's board identity. */
struct Board_Info {
    uint16_t boardId;
    uint16_t hardwareRevision;
    uint32_t firmwareVersion; /* 24 bits */
    uint16_t infoWord;
    uint32_t infoLong[3];
    uint64_t hardwareAddress;
    uint8_t identBytes[10];
    bool adapterPresent;
    uint32_t adapterType;
};

/* Calibration summary. */
struct BERTMGR_CalibrationInfo {
    char date[20];       /* "YYYY-MM-DD hh:mm:ss", or empty */
    bool calValid;       /* amplitude calibration */
    bool noiseCalValid;
    bool jitterCalValid;
};

extern "C" {

/* Initialisation and identity. A null out-parameter gives 1 (BERTMGR_FAILED). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_initializeInstance(ztbertmgr* instance, InstanceParams params);
ZTBERT_API BERTMGR_STATUS ztbertmgr_boardIdReader(ztbertmgr* instance, ushort* boardId);
/* `info` is written only on success. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getInfo(ztbertmgr* instance, Board_Info* info);
/* `words` must hold 65 capability words; `force` reads them from the instrument again. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_ReadFWOptions(ztbertmgr* instance, ulong* words, bool force);
ZTBERT_API BERTMGR_STATUS ztbertmgr_readFWOptions(ztbertmgr* instance, ulong* words, bool force);

/* Calibration. The loads write the array and its count on success only; the arrays must hold
 * 120 (jitter), 2 (noise) and 10 (frequencies) values. The saves take `count` values; a
 * negative count gives 4 (BERTMGR_OUT_OF_RANGE). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getCalibrationInfo(ztbertmgr* instance, BERTMGR_CalibrationInfo* info);
ZTBERT_API BERTMGR_STATUS ztbertmgr_get_calIsValid(ztbertmgr* instance);
ZTBERT_API BERTMGR_STATUS ztbertmgr_LoadSJCalibrationValues(ztbertmgr* instance, int channel, double* values,
                                                            int* count, bool secondTable, bool forceRead);
ZTBERT_API BERTMGR_STATUS ztbertmgr_LoadNoiseCalibrationValues(ztbertmgr* instance, int channel, double* values,
                                                               int* count, bool forceRead);
ZTBERT_API BERTMGR_STATUS ztbertmgr_loadJitterCalibrationFrequencies(ztbertmgr* instance, ushort* frequencies,
                                                                     int* count);
ZTBERT_API BERTMGR_STATUS ztbertmgr_saveCalibrationValues(ztbertmgr* instance, int channel, int calibrationMode,
                                                          double* values, int count, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_saveOptimalSettings(ztbertmgr* instance, int channel, int calibrationMode,
                                                        int* values, int count, bool apply);

/* Line rate, clocks, patterns, coding, FEC and taps mode. The setters marked "guarded" give 1
 * while an acquisition runs and change nothing. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setLinerate(ztbertmgr* instance, double* rate, bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setEyeMode(ztbertmgr* instance, BERTMGR_SIGMODULATION mode,
                                               bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setClockSource(ztbertmgr* instance, BERTMGR_CLOCKSOURCE source, bool apply,
                                                   double frequency); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setClockMode(ztbertmgr* instance, BERTMGR_CLOCKMODE mode, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setMonitorDivider(ztbertmgr* instance, BERTMGR_MONITORDIVIDER divider,
                                                      bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setDivider(ztbertmgr* instance, int divider, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_getClockOut(ztbertmgr* instance, double* frequency);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setTxPattern(ztbertmgr* instance, int channel, PatternConfig pattern, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setRxPattern(ztbertmgr* instance, int channel, PatternConfig pattern, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setGrayCoding(ztbertmgr* instance, bool enable, bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getGrayCoding(ztbertmgr* instance, bool* enabled);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setFECMode(ztbertmgr* instance, BERTMGR_FECMODE mode, BERTMGR_FECPATTERN pattern,
                                               bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setTapsMode(ztbertmgr* instance, BERTMGR_TAPSMODE mode, bool apply); /* guarded */

/* Amplitude, FFE taps, eye levels and CTLE of one channel. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setAmplitude(ztbertmgr* instance, int channel, int amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setMainTap(ztbertmgr* instance, int channel, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPostEmphasis(ztbertmgr* instance, int channel, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setPreEmphasis(ztbertmgr* instance, int channel, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setInnerEyeLevel(ztbertmgr* instance, int channel, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setOuterEyeLevel(ztbertmgr* instance, int channel, int value, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setScalingLevel(ztbertmgr* instance, int channel, int value, bool apply);
/* `amplitude` receives the amplitude of the new taps, on success only. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setAdvancedAmplitude(ztbertmgr* instance, int channel, AdvancedAmplitude taps,
                                                         int* amplitude, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setCTLE(ztbertmgr* instance, int channel, int value, bool apply);

/* Enables. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_RxEnable(ztbertmgr* instance, int channel, bool enable);
ZTBERT_API BERTMGR_STATUS ztbertmgr_TxEnable(ztbertmgr* instance, int channel, bool enable);
ZTBERT_API BERTMGR_STATUS ztbertmgr_getRxStatus(ztbertmgr* instance, int channel, bool* enabled);
ZTBERT_API BERTMGR_STATUS ztbertmgr_getTxStatus(ztbertmgr* instance, int channel, bool* enabled);

/* Error insertion. `obtained` receives the rate set, on success only. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setErrorRate(ztbertmgr* instance, int channel, double rate, double* obtained,
                                                 bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setErrorPattern(ztbertmgr* instance, int channel, ErrorStruct error, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_stopErrorInsertion(ztbertmgr* instance, int channel, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_StopErrorInsertion(ztbertmgr* instance, int channel, bool apply);

/* Receiver DSP, AFE trim and CDR. The CDR functions ignore their flag. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setDSPMode(ztbertmgr* instance, int channel, BERTMGR_DSPMODE mode,
                                               bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setDSPmode(ztbertmgr* instance, int channel, BERTMGR_DSPMODE mode,
                                               bool apply); /* guarded */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setAFETrim(ztbertmgr* instance, BERTMGR_AFETRIM_OPT option, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setCDRChannelSource(ztbertmgr* instance, int channel, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setCDRDivider(ztbertmgr* instance, BERTMGR_CDRDIVIDER divider, bool apply);

/* Calibration loads (array and count on success only; arrays of 10 frequencies, 9 calibration
 * values, 6 optimal settings), emulation taps (7) and raw writes. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_LoadFrequenciesofCalibration(ztbertmgr* instance, int channel,
                                                                 ushort* frequencies, int* count, bool forceRead);
ZTBERT_API BERTMGR_STATUS ztbertmgr_loadCalibrationValues(ztbertmgr* instance, int channel, int calibrationMode,
                                                          double* values, int* count, bool forceRead);
ZTBERT_API BERTMGR_STATUS ztbertmgr_loadOptimalSettings(ztbertmgr* instance, int channel, int calibrationMode,
                                                        int* values, int* count, bool forceRead);
ZTBERT_API BERTMGR_STATUS ztbertmgr_getTxEmulationTapsFromLossAtNyquist(ztbertmgr* instance, int* taps, double loss);
ZTBERT_API BERTMGR_STATUS ztbertmgr_getTxEmulationTapsFromSParams(ztbertmgr* instance, int* taps, char* path);
/* A coarse |S21| per channel from two captured 16-sample responses: channel c reads
 * first[16c .. 16c+15] and second[16c .. 16c+15] and writes nine (frequency, |S21|) pairs at
 * out[18c], the frequencies k * rate / 16 for k = 0 .. 8 in the unit of `rate`. A channel whose
 * response sums to 0 is skipped and its entries are left alone. 0 when a channel was computed,
 * otherwise the instrument's error status; 1 for a null array with channels > 0. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_GetS21(ztbertmgr* instance, int channels, ushort* first, ushort* second,
                                           double* out, double rate);
/* A negative count gives 4 (BERTMGR_OUT_OF_RANGE). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_writeAddress(ztbertmgr* instance, int address, ushort* words, int count);
/* Two words each. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setTXKP1(ztbertmgr* instance, ushort* words);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setRXKP1(ztbertmgr* instance, ushort* words);

} // extern "C"

/* ---- Configuration --------------------------------------------------------------------------
 * Whole configurations and apply-to-all-channel settings. The records are the host's: the
 * library reads or writes them during a call only and never keeps a pointer to one. */



/* A whole instrument configuration. Arrays of 16 are indexed by channel; a model with fewer
 * channels leaves the upper entries without meaning. Pattern fields hold pattern-type values
 * (0 PRBS7 ... 10 user-defined ... 19). */
struct ConfigurationSettings {
    double lineRate; /* Gb/s */
    BERTMGR_SIGMODULATION eyeMode;
    bool grayCoding;
    bool preCoding;
    bool chipMode;
    BERTMGR_CLOCKSOURCE clockSource;
    BERTMGR_CLOCKMODE clockMode;
    int32_t divider;
    bool fecEnabled;
    BERTMGR_FECMODE fecMode;
    BERTMGR_FECPATTERN fecPattern;
    BERTMGR_TAPSMODE tapsMode;
    bool ieeeMode;
    bool allTaps[16];
    int32_t txPattern[16];
    int32_t rxPattern[16];
    bool txInvert[16];
    bool rxInvert[16];
    bool txEnable[16];
    bool rxEnable[16];
    int32_t amplitude[16];
    AdvancedAmplitude advancedAmplitude[16];
    AmplitudeRange amplitudeRange[16];
    int32_t errorInsertionMode[16];
    uint8_t errorInsertionLimit[16];
    uint8_t errorInsertionIndex[16];
    bool errorInsertionOn[16];
    BERTMGR_DSPMODE dspMode[16];
    bool calIsValid; /* the amplitude calibration is valid; written by the read exports only */
    double noiseLineRate;
    bool noiseStatus;
    bool noiseEnable[16];
    int32_t noiseLevel[16];
    int32_t noiseTxPattern[16];
    BERTMGR_SIGMODULATION noiseEyeMode;
    UserDefinedPatternDefinition noiseUserPattern[16];
    bool shallowLoopback;
    uint16_t fecLinkMask;
    UserDefinedPatternDefinition userPattern[16];
    UserDefinedDoublePatternDefinition userDoublePattern[16]; /* never read or written */
    BERTMGR_AFETRIM_OPT afeTrim;
    bool statusFlag;
    int32_t cdrDivider;
    int32_t auxiliaryWord;
    int32_t ctle[16];
    bool pmEnable;
    bool pmRjEnable;
    uint16_t pmAmplitude;
    uint64_t pmFrequency;
    uint16_t pmRjAmplitude;
    uint16_t pmPhaseShift;
    uint16_t pmPrbsAmplitude;
    uint16_t pmDataSwing;
    uint16_t pmDataPattern;
    bool fmEnable;
    bool fmRjEnable;
    uint16_t fmAmplitude;
    uint64_t fmFrequency;
    uint16_t fmRjAmplitude;
    uint16_t fmShift;
    bool modelFlags[4];
    int32_t txPrecoder[16];
    int32_t rxPrecoder[16];
    int32_t rxExtendedReach[16];
    double inputFrequency;
    uint8_t lineMode;
};

/* One receiver setting applied to every channel. */
struct ConfigurationSettingForAllRX {
    int32_t patternType;
    bool invert;
    bool rxEnable;
    BERTMGR_DSPMODE dspMode;
    int32_t ctle;
    int32_t vgaGain;
};

/* One transmitter setting applied to every channel. The two result fields are never written
 * back to the host's record. */
struct ConfigurationSettingForAllTX {
    int32_t patternType; /* 10 (user-defined) also sends userPattern */
    bool invert;
    bool txEnable;
    AdvancedAmplitude advancedAmplitude; /* used when useAdvancedAmplitude is true */
    int32_t amplitudeResult;
    int32_t errorInsertionMode;
    uint8_t errorInsertionLimit;
    uint8_t errorInsertionIndex;
    bool errorInsertionOn; /* true starts, false stops error insertion */
    uint64_t carriedWord;
    uint8_t carriedByte;
    bool noiseEnable;
    int32_t noiseLevel;
    double noiseBurstRateResult;
    double noiseBurstRate;
    int32_t noisePatternType;
    bool noiseInvert;
    UserDefinedPatternDefinition noiseUserPattern;
    UserDefinedPatternDefinition userPattern;
    bool useAdvancedAmplitude;
    uint64_t carriedValue;
    int32_t amplitude; /* used when useAdvancedAmplitude is false */
};

extern "C" {

/* The configuration the instrument object holds, with calIsValid. The record is written only
 * when the read succeeds, and even then allTaps, the double patterns, the precoder and
 * extended-reach arrays and the last two model flags are left as they are. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_getActiveConfig(ztbertmgr* instance, ConfigurationSettings* config);
/* The same, re-read from the instrument first; it also writes the precoder and extended-reach
 * arrays and all four model flags. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_GetActiveConfig(ztbertmgr* instance, ConfigurationSettings* config);
/* Applies a whole configuration; 1 while an acquisition runs. Fields the instrument does not
 * take from this record keep its active values; of each advancedAmplitude only the first six
 * fields and seven taps are taken. The trailing flag is not used. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setActiveConfig(ztbertmgr* instance, ConfigurationSettings config, bool apply);
/* Reads an XML configuration file and applies it, on the instruments that read configuration
 * files. Fields the file does not name keep the instrument's active values. On success `config`
 * receives the result with calIsValid (but for allTaps, the double patterns, the precoder and
 * extended-reach arrays, the last two model flags, taps 8 to 21, the input frequency and the line
 * mode); otherwise it is left as it was. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_LoadConfigurationFromFile(ztbertmgr* instance, const char* path,
                                                              ConfigurationSettings* config, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ApplyToAllRxChannels(ztbertmgr* instance, ConfigurationSettingForAllRX* settings,
                                                         bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ApplyToAllTxChannels(ztbertmgr* instance, ConfigurationSettingForAllTX* settings,
                                                         bool apply);
/* Strobes the apply register, re-applies every channel and re-reads the configuration. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_applyConfiguration(ztbertmgr* instance);
/* The same as ztbertmgr_applyConfiguration. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_commitConfig(ztbertmgr* instance);
ZTBERT_API BERTMGR_STATUS ztbertmgr_ResetConfigToDefault(ztbertmgr* instance, bool apply);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setUserDefinedPattern(ztbertmgr* instance, int channel,
                                                          UserDefinedPatternDefinition pattern, bool apply);
/* Only instruments with double-length patterns accept it; every other answers 8. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_SetUserDefinedDoublePattern(ztbertmgr* instance, int channel,
                                                                UserDefinedDoublePatternDefinition pattern, bool apply);

} // extern "C"

/* ---- Process-wide objects (C++ linkage) ----------------------------------------------------- */

namespace el {
namespace base {
class Storage;
} // namespace base
} // namespace el

/* The logging storage shared by every instance. */
ZTBERT_API extern std::shared_ptr<el::base::Storage> storage;
ZTBERT_API std::shared_ptr<el::base::Storage> GetStorage();
/* Directory of the running executable; the logging configuration is read from its
 * "utilities/log-conf.conf". */
ZTBERT_API std::string getExecutableDir();

/* Register bases of the modules on each kind of daughter card, in address-map key order. */
typedef std::map<ZT::BertAcquisitionManager::DAUGHTERCARDTYPE, std::vector<ZT::BertAcquisitionManager::COMMON_ADDR>>
    DaughterCardAddressMap;
ZTBERT_API DaughterCardAddressMap createMap();
ZTBERT_API extern DaughterCardAddressMap mp;

#endif /* ZTBERTMGR_PUBLIC_H */
