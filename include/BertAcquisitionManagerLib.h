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

/* Parameters of ztbertmgr_initializeInstance. */
struct InstanceParams {
    char name[256];       /* NUL-terminated within the 256 bytes */
    char secondText[256];
    char thirdText[256];
    int64_t extraValue;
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

#endif /* ZTBERTMGR_PUBLIC_H */
