#ifndef ZTSIM_SIMBERGENERATOR_H
#define ZTSIM_SIMBERGENERATOR_H

#include "sim/SimInstrument.h"
#include "sim/SimPackets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ztsim {

// The instrument's BER measurement: the channel mask at 0x13000, the start/stop byte at
// 0x13004 and the 1024-byte packets read at 0x13A00. While started, every packet read answers
// `framesPerPacket` frames for the masked channels, each frame carrying the channel's seeded
// counts, so the totals a test expects are exact. Packets announce more data until
// `packetsPerChain` packets have been read in a row. A read that repeats the previous request's
// sequence number gets the same packet again.
class SimBerGenerator {
public:
    enum class Format { PlainBer, ExtendedFec, FecSer, Talon };

    struct ChannelCounts {
        bool locked = true;
        uint64_t bits = 1000000; // per frame
        uint64_t errors = 0;     // per frame
        uint32_t counterA = 0;
        uint32_t counterB = 0;
        uint32_t codewords = 0;  // FEC formats
        uint32_t countE = 0;
        uint32_t countF = 0;
        bool carriesLink = true; // extended FEC: the record reports a FEC link (its link words set)
    };

    struct Settings {
        Format format = Format::PlainBer;
        bool checksum = true;       // false: the no-data-marker form
        bool acknowledge = true;    // checksum form: the request's sequence number after the checksum
        int framesPerPacket = 1;
        int packetsPerChain = 1;    // packets per chain; all but the last announce more data
        int fecSerCountBase = 20;   // where the FEC/SER counts start in a record
        int packetDelayMs = 0;      // pacing of packet reads
        int channelCount = 16;      // the instrument's channels: mask bits above them measure nothing
        std::array<ChannelCounts, 16> channels{};
    };

    // Attaches to `instrument`; the generator's state outlives neither.
    SimBerGenerator(SimInstrument& instrument, Settings settings);

    // Faults: a bad checksum on the Nth packet read (1-based); an acknowledge of the wrong
    // request on the Nth read, followed at once by the right packet as a second reply.
    void CorruptChecksumOnRead(int n);
    void MismatchAcknowledgeOnRead(int n);

    bool Running() const;
    uint16_t Mask() const;
    int PacketReads() const;
    int FramesSent() const;   // frames with data, over all packets read
    int Starts() const;
    int Stops() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace ztsim

#endif
