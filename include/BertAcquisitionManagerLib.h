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
