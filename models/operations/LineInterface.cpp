#include "models/operations/LineInterface.h"

#include "core/Pacing.h"
#include "link/Bytes.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"

#include <chrono>
#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Each switch, in LineSwitch order: its register, the configuration array that records it and
// its settling pause.
struct SwitchRow {
    int registerNumber;
    int32_t (ConfigurationSettings::*record)[kMaxChannels];
    long pauseMs;
};
constexpr SwitchRow kSwitches[] = {
    {Reg::kRxPrecoder, &ConfigurationSettings::rxPrecoder, 100},
    {Reg::kRxExtendedReach, &ConfigurationSettings::rxExtendedReach, 0},
    {Reg::kTxPrecoder, &ConfigurationSettings::txPrecoder, 100},
};
static_assert(sizeof(kSwitches) / sizeof(kSwitches[0]) == static_cast<size_t>(LineSwitch::TxPrecoder) + 1,
              "one row per switch");

// Training that has not finished within 5 s has failed.
constexpr std::chrono::nanoseconds kTrainingDeadline{4999999999};
constexpr int kResultWords = Reg::kLinkTrainingResultBytes / 2;
constexpr int kLastReportedStatus = 8;

// How a wait for the end of training ended.
enum class TrainingWait {
    Finished,   // the status byte reported finished; `status` holds what it reported
    Unreadable, // a status read failed: the link is gone, or the instrument lost the request
    TimedOut,   // the deadline passed with the byte still busy
};

// Polls the channel's status byte back to back while the instrument answers busy, until it
// reports finished or the deadline has passed since `start`. A read that fails ends the wait at
// once: once the connection is gone every read fails in microseconds, and polling on would spin
// a core under the API mutex until the deadline for nothing.
TrainingWait AwaitTraining(const ModelView& m, int channel, std::chrono::steady_clock::time_point start,
                           LINK_TRAINING_STATUS& status) {
    while (MonotonicNow() - start <= kTrainingDeadline) {
        uint16_t byte = 0;
        if (!ReadCommonWord(m, Reg::kLinkTrainingStatus + channel, byte, 1)) {
            return TrainingWait::Unreadable;
        }
        if ((byte >> 4) != 1) {
            continue;
        }
        const int reported = byte & 0x0F;
        status = static_cast<LINK_TRAINING_STATUS>(reported <= kLastReportedStatus ? reported : LINK_TRAINING_OTHER);
        return TrainingWait::Finished;
    }
    return TrainingWait::TimedOut;
}

} // namespace

bool SetLineSwitch(const ModelView& m, LineSwitch which, int channel, bool on) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    const SwitchRow& row = kSwitches[static_cast<size_t>(which)];
    const int32_t value = on ? 1 : 0;
    const bool sent = WriteChannelWord(m, row.registerNumber, channel, static_cast<unsigned short>(value));
    if (sent) {
        (m.self->pendingConfig.*row.record)[channel] = value;
        (m.self->activeConfig.*row.record)[channel] = value;
    }
    if (row.pauseMs > 0) {
        PauseMilliseconds(row.pauseMs);
    }
    return sent;
}

bool RunLinkTraining(const ModelView& m, int channel, int* results, LINK_TRAINING_STATUS& status) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (results == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    // A start that did not get through still leaves the poll to tell.
    WriteChannelWord(m, Reg::kLinkTrainingStart, channel, 1);
    const auto start = MonotonicNow();
    status = LINK_TRAINING_NONE;
    switch (AwaitTraining(m, channel, start, status)) {
    case TrainingWait::Finished:
        break;
    case TrainingWait::Unreadable:
        // A training never seen finished has no results to read.
        m.self->errorStatus = kStatusFailed;
        return false;
    case TrainingWait::TimedOut:
        return false;
    }
    unsigned char block[Reg::kLinkTrainingResultBytes] = {};
    if (!ReadCommonBytes(m, Reg::kLinkTrainingResults + Reg::kLinkTrainingResultBytes * channel, block,
                         Reg::kLinkTrainingResultBytes)) {
        return false;
    }
    for (int i = 0; i < kResultWords; ++i) {
        results[i] = WordToSigned(ReadU16BE(block + 2 * i));
    }
    WritePlainWord(m, Reg::kLinkTrainingStatus + channel, 0);
    return true;
}

bool WriteLineMode(const ModelView& m, int mode) {
    return WritePlainWord(m, Reg::kLineMode, static_cast<unsigned short>(mode & 0xFFFF));
}

} // namespace BertAcquisitionManager
} // namespace ZT
