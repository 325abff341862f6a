// FEC links with their lock wait, the module cage's host-side controls, the CDR lock, the monitor
// clock channel, the daughter-card type and the line controls: each export forwards one host
// call to one instrument operation.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "core/Pacing.h"

#include <algorithm>
#include <chrono>
#include <vector>

using ZT::api::ApiLock;
using ZT::api::CallDevice;
using ZT::api::CallNested;
using ZT::api::CallPlain;
using ZT::api::CallSite;
using ZT::api::IBert;
using ZT::api::IMonitor;
using ZT::api::LogInfo;
namespace bam = ZT::BertAcquisitionManager;

namespace {

// The links need a moment after programming; then their lock is read a few times.
constexpr auto kSettlePause = std::chrono::seconds(1);
constexpr auto kReadPause = std::chrono::milliseconds(500);
constexpr int kLockReads = 5;
constexpr int kLinkBits = 16;

// Every link of `mask` reports lock: word i is non-zero for each bit i. No links: locked.
bool LinksLocked(unsigned short mask, const std::vector<unsigned short>& words) {
    for (int link = 0; link < kLinkBits; ++link) {
        if ((mask >> link & 1) != 0 && words[static_cast<size_t>(link)] == 0) {
            return false;
        }
    }
    return true;
}

// One read of the FEC-link lock block under the API mutex. False when the record no longer has
// a monitor (closed during the wait), so there is nothing left to wait for.
bool ReadLinkLock(ztbertmgr& instance, const CallSite& site, unsigned short mask, bool& locked) {
    ApiLock lock(instance);
    IMonitor* monitor = instance.monitor;
    if (monitor == nullptr) {
        return false;
    }
    LogInfo(site, "SingleRead_Monitor started");
    // One word per link bit, or as many as the monitor delivers for its channel count if that is
    // more; words the read leaves alone stay 0 (not locked). The read's own answer is not needed.
    const int delivered = monitor->ValueCount(bam::MONITOR_FEC_LINK_LOCK, false);
    std::vector<unsigned short> words(static_cast<size_t>(std::max(kLinkBits, delivered)), 0);
    monitor->SingleRead_Monitor(bam::MONITOR_FEC_LINK_LOCK, words.data());
    LogInfo(site, "SingleRead_Monitor Finished");
    locked = LinksLocked(mask, words);
    return true;
}

// Waits without the API mutex, so other calls on the record run meanwhile; whether the links
// locked changes nothing for the caller, it only ends the wait early.
void WaitForLinkLock(ztbertmgr& instance, const CallSite& site, unsigned short mask) {
    ZT::Pause(kSettlePause);
    for (int attempt = 0; attempt < kLockReads; ++attempt) {
        bool locked = false;
        if (!ReadLinkLock(instance, site, mask, locked)) {
            return;
        }
        ZT::Pause(kReadPause);
        if (locked) {
            return;
        }
    }
}

// Configures the links, then waits for their lock when asked; the result is the configuration's.
BERTMGR_STATUS ConfigureLinks(ztbertmgr* instance, const ZT::api::Frame& frame, ushort mask, bool skipApply,
                              bool apply, bool wait) {
    return CallNested(
            instance, frame, "ConfigureFECLinks",
            [&](IBert& d) { return d.ConfigureFECLinks(mask, skipApply, apply); },
            [&](bool) {
                if (wait) {
                    WaitForLinkLock(*instance, frame.site, mask);
                }
            });
}

// The two exports that answer the operation's own bool.
template <typename Op>
bool CallBool(ztbertmgr* instance, const ZT::api::Frame& frame, Op&& op) noexcept {
    return CallPlain<IBert>(instance, frame, std::forward<Op>(op)) == BERTMGR_SUCCESS;
}

} // namespace

extern "C" {

// ---- FEC links -----------------------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_ConfigureFECLinks(ztbertmgr* instance, ushort mask, bool skipApply, bool wait) {
    return ConfigureLinks(instance, ZT_FRAME(), mask, skipApply, wait, wait);
}

BERTMGR_STATUS ztbertmgr_configureFECLinks(ztbertmgr* instance, ushort mask, bool wait) {
    return ConfigureLinks(instance, ZT_FRAME(), mask, wait, false, wait);
}

// ---- Module-cage host controls, counters and readings --------------------------------------------

BERTMGR_STATUS ztbertmgr_SetCMISMode(ztbertmgr* instance, int mode, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetCMISMode(mode, apply); });
}

BERTMGR_STATUS ztbertmgr_ReadLPModeandResetL(ztbertmgr* instance, bool& lpMode, bool& resetL, bool flag) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.ReadLPModeandResetL(lpMode, resetL, flag); });
}

BERTMGR_STATUS ztbertmgr_ReadLPModeandResetandModSelLQDD(ztbertmgr* instance, bool& lpMode, bool& resetL,
                                                         bool& modSelL, bool flag) {
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.ReadLPModeandResetandModSelLQDD(lpMode, resetL, modSelL, flag); });
}

BERTMGR_STATUS ztbertmgr_GetInsertionCounter(ztbertmgr* instance, int& counter, bool flag) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.GetInsertionCounter(counter, flag); });
}

BERTMGR_STATUS ztbertmgr_GetVGAgain(ztbertmgr* instance, int channel, int& gain, bool flag) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.GetVGAgain(channel, gain, flag); });
}

BERTMGR_STATUS ztbertmgr_SetVGAgain(ztbertmgr* instance, int channel, int first, int second, int third,
                                    bool apply) {
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.SetVGAgain(channel, first, second, third, apply); });
}

BERTMGR_STATUS ztbertmgr_SetALBPowerSpot(ztbertmgr* instance, int selector, int value, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetALBPowerSpot(selector, value, apply); });
}

BERTMGR_STATUS ztbertmgr_ReadALBPowerSpot(ztbertmgr* instance, int selector, int& value, bool flag) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.ReadALBPowerSpot(selector, value, flag); });
}

bool ztbertmgr_ReadEPPS(ztbertmgr* instance, int& first, int& second, int& third, int& fourth, bool flag) {
    return CallBool(instance, ZT_FRAME(), [&](IBert& d) { return d.ReadEPPS(first, second, third, fourth, flag); });
}

bool ztbertmgr_EnableEPPSMonitor(ztbertmgr* instance, int value, bool flag) {
    return CallBool(instance, ZT_FRAME(), [&](IBert& d) { return d.EnableEPPSMonitor(value, flag); });
}

BERTMGR_STATUS ztbertmgr_EnableCNAloopback(ztbertmgr* instance, int on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.EnableCNAloopback(on, apply); });
}

BERTMGR_STATUS ztbertmgr_ReadCurrent(ztbertmgr* instance, int& current, bool flag) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.ReadCurrent(current, flag); });
}

// ---- Clock, lock and daughter card ---------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_getCDRLock(ztbertmgr* instance, int channel, bool& locked) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.GetCDRLock(channel, locked, false); });
}

BERTMGR_STATUS ztbertmgr_setMonitorChannel(ztbertmgr* instance, int channel, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetMonitorClockChannel(channel, apply); });
}

BERTMGR_STATUS ztbertmgr_SetDaughterCardType(ztbertmgr* instance, DAUGHTERCARD_TYPE type, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) {
        return d.SetDaughterCardType(static_cast<bam::IBERT_DAUGHTERCARD_TYPE>(type), apply);
    });
}

// ---- Line controls -------------------------------------------------------------------------------

BERTMGR_STATUS ztbertmgr_RXautodetect(ztbertmgr* instance, int channel, bool apply) {
    return CallDevice(instance, ZT_FRAME(ZT::api::Finish::Upper, "RXautodetect"),
                      [&](IBert& d) { return d.RXautodetect(channel, apply); });
}

BERTMGR_STATUS ztbertmgr_RXPreCoder(ztbertmgr* instance, int channel, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.RXPreCoder(channel, on, apply); });
}

BERTMGR_STATUS ztbertmgr_RXExtendedReach(ztbertmgr* instance, int channel, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.RXExtendedReach(channel, on, apply); });
}

BERTMGR_STATUS ztbertmgr_TXPreCoder(ztbertmgr* instance, int channel, bool on, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.TXPreCoder(channel, on, apply); });
}

BERTMGR_STATUS ztbertmgr_SetLinkTraining(ztbertmgr* instance, int channel, int* results,
                                         bam::LINK_TRAINING_STATUS& status, bool apply) {
    return CallDevice(instance, ZT_FRAME(),
                      [&](IBert& d) { return d.SetLinkTraining(channel, results, status, apply); });
}

BERTMGR_STATUS ztbertmgr_SetLineMode(ztbertmgr* instance, int mode, bool apply) {
    return CallDevice(instance, ZT_FRAME(), [&](IBert& d) { return d.SetLineMode(mode, apply); });
}

} // extern "C"
