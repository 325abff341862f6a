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
