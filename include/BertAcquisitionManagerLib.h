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

/* Opaque transport handle to one instrument. */
struct ztconnection;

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
/* Block-stream handle: `data` receives the raw reply (up to 1024 bytes). Register-bridge handle:
 * `data` receives the value read, or supplies the value written. */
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

ZTBERT_API BERTMGR_STATUS ztbertmgr_stopBER(ztbertmgr* instance);
/* ---- Process-wide measurement flags --------------------------------------------------------
 * Shared by every instance. A BER acquisition marks in `unlockChannel` each channel it saw
 * unlocked (16 entries) and sets all 16 entries of `resetAccumulateBerRealTime` when it starts;
 * the library never clears either. */
ZTBERT_API extern std::vector<bool> unlockChannel;
ZTBERT_API extern bool resetAccumulateBerRealTime[16];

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

/* Pattern of a generator or checker. */
struct PatternConfig {
    int32_t patternType; /* pattern number: PRBS7 = 0, ... */
    bool invert;
    uint64_t carried;    /* copied through unchanged */
};

/* Transmitter taps and eye levels of one channel. */
struct AdvancedAmplitude {
    int32_t mainTap;
    int32_t postEmphasis;
    int32_t preEmphasis;
    int32_t innerLevel;
    int32_t outerLevel;
    int32_t scalingLevel;
    int32_t taps[21];
};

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
/* A negative count gives 4 (BERTMGR_OUT_OF_RANGE). */
ZTBERT_API BERTMGR_STATUS ztbertmgr_writeAddress(ztbertmgr* instance, int address, ushort* words, int count);
/* Two words each. */
ZTBERT_API BERTMGR_STATUS ztbertmgr_setTXKP1(ztbertmgr* instance, ushort* words);
ZTBERT_API BERTMGR_STATUS ztbertmgr_setRXKP1(ztbertmgr* instance, ushort* words);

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
