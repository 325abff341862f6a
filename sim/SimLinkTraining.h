#ifndef ZTSIM_SIMLINKTRAINING_H
#define ZTSIM_SIMLINKTRAINING_H

#include "sim/SimInstrument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ztsim {

// Link training on the boards with a line interface. Writing 1 to a channel's start register
// begins a run: the channel's status byte then reads busy for the script's number of reads and
// then the finished byte (or busy for ever); a write over the status byte ends the run, and the
// byte reads what was written from then on. The six result words are plain memory.
class SimLinkTraining {
public:
    static constexpr uint32_t kStatusBase = 0x16CAF;  // + channel, one byte
    static constexpr uint32_t kResultBase = 0x16C3E;  // + 12 x channel
    static constexpr int kResultBytes = 12;
    static constexpr int kStartRegister = 0x21C;      // per channel
    static constexpr int kChannels = 16;

    struct Script {
        int busyReads = 0;          // reads before the finished byte; -1: it never finishes
        uint8_t busyByte = 0x03;    // high nibble not 1
        uint8_t finishedByte = 0x10;
    };

    explicit SimLinkTraining(SimInstrument& instrument);

    void SetScript(int channel, const Script& script);
    void SetResults(int channel, const std::vector<uint8_t>& bytes);
    // Runs on the simulator's thread at every status read of a running channel, before the byte
    // is served (a test lets its clock advance here).
    void OnStatusRead(std::function<void(int channel)> hook);

    int Starts(int channel) const;
    // Status reads of the channel's current or last run.
    int StatusReads(int channel) const;

    struct State;

private:
    SimInstrument& instrument_;
    std::shared_ptr<State> state_;
};

} // namespace ztsim

#endif
