#ifndef ZT_API_CAPTURE_H
#define ZT_API_CAPTURE_H

#include "api/Instance.h"
#include "core/IMeasurementAccumulator.h"

#include <functional>
#include <memory>
#include <thread>

namespace ZT {
namespace api {

// Runs first on every capture thread that ztbertmgr_startBER launches, before the thread's first
// step; lets a test hold the thread there. Null: none. Returns the previous hook.
using CaptureThreadHook = void (*)(ztbertmgr* instance);
CaptureThreadHook SetCaptureThreadHook(CaptureThreadHook hook);

// Runs in ztbertmgr_getAvailableBERData once the snapshots are taken and both mutexes released,
// before they are converted; lets a test make the host's conversion slow. Null: none. Returns the
// previous hook.
using HandOffHook = void (*)(ztbertmgr* instance);
HandOffHook SetHandOffHook(HandOffHook hook);

// Starts the thread of a capture; throws std::system_error when the system cannot, as
// std::thread does. A test installs one that fails; null restores the standard start. Returns
// the previous starter.
using CaptureThreadStarter = std::thread (*)(std::function<void()> body);
CaptureThreadStarter SetCaptureThreadStarter(CaptureThreadStarter starter);

// Joins the record's capture thread if one was started and not yet joined. Safe against a
// concurrent start or join from another host thread.
void JoinCaptureThread(ztbertmgr& instance);

// Sets the stop request and wakes every waiter, under the queue mutex so no wake-up is lost.
void RequestStop(ztbertmgr& instance);

// Stops the record's capture and joins its thread, without a word to the instrument: the
// process is ending.
void EndCaptureForGood(ztbertmgr& instance);

// The accumulator of a capture run: BER with FEC off; the FEC emulator when the instrument
// measures no FEC itself (bit 0 of the FEC data-format word clear); FEC for modes up to 26 (the
// codeword time base on board 8122); Talon FEC above.
std::unique_ptr<BertAcquisitionManager::IMeasurementAccumulator>
ChooseAccumulator(BertAcquisitionManager::IBert& device, const BertAcquisitionManager::ConfigurationSettings& config,
                  const BertAcquisitionManager::FWOptionWords& words, uint16_t boardId);

} // namespace api
} // namespace ZT

#endif
