/*
 * Simulates per-channel link-training runs by hooking instrument memory. A start-register write of
 * 1 opens a run, reads of the channel's status byte are answered from the channel's Script while
 * the run lasts, and a write over the status byte closes it. All per-channel bookkeeping lives in
 * a State that the hooks hold by shared_ptr, and every access to it, from a hook or an accessor,
 * goes through its mutex. The OnStatusRead callback is copied out under the lock and called only
 * after the lock is released.
 */
#include "sim/SimLinkTraining.h"

#include <algorithm>
#include <mutex>

namespace ztsim {

// Shared by the object and every hook lambda. The mutex guards both channels and onRead, and it is
// mutable so the const accessors can lock it.
struct SimLinkTraining::State {
    struct Channel {
        Script script;
        bool running = false;
        int starts = 0;
        // Counts status reads since the last start. A start resets it to 0, while starts keeps
        // growing.
        int reads = 0;
    };
    mutable std::mutex mutex;
    Channel channels[kChannels];
    std::function<void(int)> onRead;
};

namespace {

// The first data word of a block, high byte first.
uint16_t FirstWord(const RequestBlock& block) {
    // A one-byte block yields that byte alone as the word, so a single byte 1 also counts as a
    // start. An empty block gives 0 and starts nothing.
    if (block.data.size() < 2) {
        return block.data.empty() ? 0 : block.data[0];
    }
    return static_cast<uint16_t>((block.data[0] << 8) | block.data[1]);
}

} // namespace

SimLinkTraining::SimLinkTraining(SimInstrument& instrument)
    : instrument_(instrument), state_(std::make_shared<State>()) {
    // The hooks capture this shared_ptr rather than this object, so they keep the State alive on
    // their own.
    std::shared_ptr<State> state = state_;
    for (int channel = 0; channel < kChannels; ++channel) {
        const uint32_t start = ChannelRegisterAddress(kStartRegister, channel);
        // The hook spans the two bytes of the start word. Any value other than 1 leaves the
        // channel alone, and a repeated start while the channel is running resets its read count.
        instrument.AddWriteHook(WriteHook{start, start + 2, [state, channel](SimMemory&, const Request&,
                                                                             const RequestBlock& block) {
                                              if (FirstWord(block) != 1) {
                                                  return;
                                              }
                                              std::lock_guard<std::mutex> lock(state->mutex);
                                              State::Channel& c = state->channels[channel];
                                              c.running = true;
                                              c.reads = 0;
                                              ++c.starts;
                                          }});
    }
    // A write over a status byte ends that channel's run; the byte keeps what was written.
    instrument.AddWriteHook(WriteHook{kStatusBase, kStatusBase + kChannels,
                                      [state](SimMemory&, const Request&, const RequestBlock& block) {
                                          std::lock_guard<std::mutex> lock(state->mutex);
                                          // Clips the written range to the status bytes, so a
                                          // block that starts before kStatusBase or runs past the
                                          // last channel stops only the channels it covers. For
                                          // example, a 4-byte write at kStatusBase + 14 stops
                                          // channels 14 and 15.
                                          const uint32_t from = std::max(block.address, kStatusBase);
                                          const uint32_t to = std::min<uint32_t>(block.address + block.length,
                                                                                 kStatusBase + kChannels);
                                          for (uint32_t at = from; at < to; ++at) {
                                              state->channels[at - kStatusBase].running = false;
                                          }
                                      }});
    instrument.AddReadHook(ReadHook{
        kStatusBase, kStatusBase + kChannels,
        [state](SimMemory&, const Request&, const RequestBlock& block, uint8_t* out) {
            const uint32_t from = std::max(block.address, kStatusBase);
            const uint32_t to = std::min<uint32_t>(block.address + block.length, kStatusBase + kChannels);
            for (uint32_t at = from; at < to; ++at) {
                const int channel = static_cast<int>(at - kStatusBase);
                std::function<void(int)> onRead;
                uint8_t byte = 0;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    State::Channel& c = state->channels[channel];
                    if (!c.running) {
                        continue; // the memory's byte stands
                    }
                    // Post-increment: with busyReads 2, reads 0 and 1 give busyByte and read 2
                    // onward gives finishedByte. With busyReads -1 the first test is false for
                    // ever.
                    const int read = c.reads++;
                    const bool finished = c.script.busyReads >= 0 && read >= c.script.busyReads;
                    byte = finished ? c.script.finishedByte : c.script.busyByte;
                    // The callback is copied under the lock and called after the lock is released,
                    // so it may call Starts or StatusReads without deadlocking.
                    onRead = state->onRead;
                }
                if (onRead) {
                    onRead(channel);
                }
                // out is indexed from the block's own start, because the block may begin before
                // the status bytes.
                out[at - block.address] = byte;
            }
        }});
}

void SimLinkTraining::SetScript(int channel, const Script& script) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A new script takes effect at the next status read of a running channel. It does not reset
    // the read count.
    state_->channels[channel].script = script;
}

void SimLinkTraining::SetResults(int channel, const std::vector<uint8_t>& bytes) {
    // Results are written straight into instrument memory at kResultBase + 12 per channel; for
    // example, channel 2 starts at kResultBase + 24.
    instrument_.WriteMemory(kResultBase + static_cast<uint32_t>(kResultBytes * channel), bytes);
}

void SimLinkTraining::OnStatusRead(std::function<void(int channel)> hook) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->onRead = std::move(hook);
}

int SimLinkTraining::Starts(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->channels[channel].starts;
}

int SimLinkTraining::StatusReads(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->channels[channel].reads;
}

} // namespace ztsim
