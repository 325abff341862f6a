/*
 * Runs one pass over a range of channels. Each channel's writes are queued into a shared
 * ConfigBlock, and the pass decides when that block is sent: when the next channel would not fit,
 * at a split point, after every channel if asked, and after the last channel. The send lambda
 * pauses, sends, and tells the accepted callback which channels it carried, from `unsent` through
 * the last one sent. `unsent` moves past a channel only when the block is cleared.
 */
#include "models/operations/ChannelPass.h"

#include "core/Pacing.h"

#include <algorithm>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

void Pause(long ms) {
    if (ms > 0) {
        PauseMilliseconds(ms);
    }
}

} // namespace

int PassEnd(const ModelView& m, const ChannelPass& pass) {
    // The end is clamped into [0, kMaxChannels], so a channel count above the records is cut down
    // to them and any other negative end gives an empty pass.
    const int end = pass.end == kToChannelCount ? m.self->numberOfChannels : pass.end;
    return std::min(std::max(end, 0), kMaxChannels);
}

bool WriteChannelPass(const ModelView& m, ConfigBlock& block, const ChannelPass& pass, const QueueChannel& queue,
                      const ChannelsAccepted& accepted) {
    const int end = PassEnd(m, pass);
    const int first = std::max(pass.first, 0);
    int unsent = first; // the first channel whose writes are queued and not yet accepted
    const auto send = [&](int last) {
        Pause(pass.pauseBeforeSendMs);
        if (!block.Send()) {
            return false;
        }
        // When sendEachChannel is set without a split, the block is not cleared, so a later send
        // reports again from the same unsent channel. The check last >= unsent skips the report
        // for a send that carried only the caller's earlier writes: at c == first, c - 1 is below
        // unsent.
        if (accepted && last >= unsent) {
            accepted(unsent, last);
        }
        return true;
    };
    for (int c = first; c < end; ++c) {
        ConfigBlock next(m.connection);
        if (!queue(next, c)) {
            return false;
        }
        Pause(pass.pauseEachChannelMs);
        if (block.BlockCount() > 0 && !block.FitsWith(next)) {
            // The instrument refuses a frame over its size: what is queued goes first.
            if (!send(c - 1)) {
                return false;
            }
            block.ClearBlocks();
            unsent = c;
        }
        block.TakeBlocks(next);
        const bool last = c + 1 == end;
        const bool split = !last && std::find(pass.splitAfter.begin(), pass.splitAfter.end(), c) != pass.splitAfter.end();
        if (!pass.sendEachChannel && !split && !last) {
            continue;
        }
        if (!send(c)) {
            return false;
        }
        if (split || last) {
            block.ClearBlocks();
            unsent = c + 1;
        }
        if (split) {
            Pause(pass.pauseAfterSplitMs);
        }
    }
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
