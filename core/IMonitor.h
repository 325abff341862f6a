#ifndef ZT_CORE_IMONITOR_H
#define ZT_CORE_IMONITOR_H

#include "BertAcquisitionManagerLib.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Monitor flags: one bit of the instrument's monitor enable mask per monitor block.
enum MonitorFlags : int32_t {
    MONITOR_LOS = 0x1,
    MONITOR_FLAG_0x2 = 0x2,
    MONITOR_FLAG_0x4 = 0x4,
    MONITOR_FLAG_0x8 = 0x8,
    MONITOR_FEC_LINK_LOCK = 0x10,
    MONITOR_FLAG_0x20 = 0x20,
    MONITOR_FLAG_0x40 = 0x40,
    MONITOR_FLAG_0x80 = 0x80,
    MONITOR_FLAG_0x100 = 0x100,
    MONITOR_FLAG_0x200 = 0x200,
    MONITOR_FLAG_0x800 = 0x800,
    MONITOR_MODULE_PINS_1 = 0x1000,
    MONITOR_MODULE_PINS_2 = 0x2000,
    MONITOR_FLAG_0x4000 = 0x4000,
};

// Block address of a flag's monitor block; 0 for anything that is not a known flag.
int getFlagAddress(MonitorFlags flag);

// Reads the instrument's monitor blocks and switches flags in its enable mask. Every operation
// is one exchange (EnableFlag: two); nothing is cached.
class IMonitor {
public:
    IMonitor(ztconnection* connection, bool elnStatus, bool nrzMode);

    bool EnableMonitor(int mask);
    bool EnableFlag(MonitorFlags flag, bool on);
    bool ReadLOS(unsigned short& los);
    int GetErrorStatus() const { return errorStatus; }
    // `values` must hold as many values as the flag(s) return (see ValueCount).
    bool SingleRead_Monitor(MonitorFlags flag, unsigned short* values);
    bool MultiRead_Monitor(int mask, unsigned short* values);

    // Number of values a single read (or, with `multiple`, a multiple read) of `flag` returns.
    int ValueCount(MonitorFlags flag, bool multiple) const;

    int32_t channelCount = 4;
    int32_t wordsPerChannel = 16;

private:
    ztconnection* connection;
    int32_t errorStatus = 1;
    bool elnStatus;
    bool nrzMode;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
