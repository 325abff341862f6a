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

/* ---- Configuration --------------------------------------------------------------------------
 * Whole configurations and apply-to-all-channel settings. The records are the host's: the
 * library reads or writes them during a call only and never keeps a pointer to one. */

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

/* 32-bit enumerations with the values of the instrument's own; they pass through unchanged.
 * Signal modulation: 0 PAM4, 1 NRZ. Clock source: 0 external, 1 internal. Clock mode: 0 monitor
 * clock of channels 0-3, 1 external, 2 reference clock, 3 monitor clock of channels 4-7, 4 CDR,
 * 5 CDR of channels 4-7, 6 clean clock. FEC mode: -1 off, 0-11, 20-26, 40-51. FEC pattern: -1 off,
 * 0 idle, 1 local fault, 2 remote fault. Taps mode: 0 three taps, 1 seven, 2 eleven,
 * 3 twenty-one, 4 ten. DSP mode: 0-15. AFE trim: 0-3. */
enum BERTMGR_SIGMODULATION : int32_t {};
enum BERTMGR_CLOCKSOURCE : int32_t {};
enum BERTMGR_CLOCKMODE : int32_t {};
enum BERTMGR_FECMODE : int32_t {};
enum BERTMGR_FECPATTERN : int32_t {};
enum BERTMGR_TAPSMODE : int32_t {};
enum BERTMGR_DSPMODE : int32_t {};
enum BERTMGR_AFETRIM_OPT : int32_t {};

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
