#ifndef ZT_MODELS_OPERATIONS_CHANNELPASS_H
#define ZT_MODELS_OPERATIONS_CHANNELPASS_H

// One pass over a range of channels on one per-channel builder: the caller queues each channel's
// writes, the pass decides when the queue goes out. The re-apply, the whole-configuration apply
// and the default configuration all write their channels through it; what differs between models
// and operations (the range, the split points, the pauses) is data.

#include "link/ConfigBlock.h"
#include "models/ModelView.h"
#include "models/ShortList.h"

#include <functional>

namespace ZT {
namespace BertAcquisitionManager {

// A pass whose range ends at the model's channel count.
constexpr int kToChannelCount = -1;

struct ChannelPass {
    int first = 0;
    int end = kToChannelCount;   // one past the last channel, never beyond the records' 16
    ShortList<int, 4> splitAfter; // the queue goes out and is emptied after these channels, when more follow
    bool sendEachChannel = false; // every channel goes out; the queue is emptied only at the splits
    long pauseEachChannelMs = 0;  // once a channel's writes are queued
    long pauseBeforeSendMs = 0;   // before every send
    long pauseAfterSplitMs = 0;   // after each send at a split
};

// Queues the writes of channel `c`; false refuses the channel, and the pass ends there unsent.
using QueueChannel = std::function<bool(ConfigBlock& block, int c)>;
// Hears the channels whose writes an accepted send carried.
using ChannelsAccepted = std::function<void(int first, int last)>;

// The channels a pass runs over on this model: [first, end).
int PassEnd(const ModelView& m, const ChannelPass& pass);

// Runs the pass on `block`, which may already hold writes of the caller's: they go out with the
// first send. A channel whose writes would not fit the frame beside those queued before it goes
// out in a request of its own (the earlier ones are sent first). The last send empties the queue.
// False at the first failed send or refused channel; nothing after it is queued or sent.
bool WriteChannelPass(const ModelView& m, ConfigBlock& block, const ChannelPass& pass, const QueueChannel& queue,
                      const ChannelsAccepted& accepted = nullptr);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
