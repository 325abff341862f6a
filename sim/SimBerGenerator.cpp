/*
 * Simulates the instrument's BER packet stream by hooking three address ranges of a SimInstrument.
 * Writes to the mask word and the start byte update shared state, and each full packet read builds
 * the next packet from the seeded channel counts. The hooks, the reply-delay and extra-reply
 * callbacks and the accessors all share one State under one mutex. The callbacks reach State
 * through a weak pointer, so they do nothing once the generator is gone. Faults registered by read
 * number alter a packet only when that read arrives, so they must be set before it.
 */
#include "sim/SimBerGenerator.h"

#include <algorithm>
#include <set>

namespace ztsim {

namespace {

constexpr uint32_t kMaskAddress = 0x13000;
constexpr uint32_t kStartAddress = 0x13004;
constexpr uint32_t kPacketAddress = 0x13A00;
constexpr size_t kPacketSize = 1024;
constexpr uint8_t kLockFlag = 0x20;    // FEC/SER and Talon records: bit 5 of the flags byte
constexpr uint16_t kLinkWord = 0x0001; // any non-zero pair of link words reports a link

// Encodes one frame's record for one channel in the configured format. The lock flag is 1 for
// plain and extended records, but kLockFlag for FEC/SER and Talon records.
Bytes Record(const SimBerGenerator::Settings& settings, const SimBerGenerator::ChannelCounts& c) {
    switch (settings.format) {
    case SimBerGenerator::Format::PlainBer:
        // Note the argument order: counterB is passed before counterA.
        return BerRecord(c.locked ? 1 : 0, c.counterB, c.counterA, c.bits, c.errors);
    case SimBerGenerator::Format::ExtendedFec: {
        ExtendedRecordFields fields;
        fields.flags = c.locked ? 1 : 0;
        fields.counterA = c.counterA;
        fields.counterB = c.counterB;
        fields.bits = c.bits;
        fields.errors = c.errors;
        // The link block is always there; the link words say whether it reports a link.
        fields.withLink = true;
        fields.linkWord1 = c.carriesLink ? kLinkWord : 0;
        fields.linkWord2 = c.carriesLink ? kLinkWord : 0;
        fields.linkA = c.countE;
        fields.linkB = c.countF;
        fields.linkC = c.codewords;
        return ExtendedRecord(fields);
    }
    case SimBerGenerator::Format::FecSer: {
        FecSerRecordFields fields;
        fields.base = settings.fecSerCountBase;
        fields.flags = c.locked ? kLockFlag : 0;
        fields.countE = c.countE;
        fields.countF = c.countF;
        fields.codewords = c.codewords;
        return FecSerRecord(fields);
    }
    case SimBerGenerator::Format::Talon:
        return TalonRecord(c.locked ? kLockFlag : 0, c.countE, c.countF, c.codewords, 0);
    }
    // Reached only for a format value outside the four named ones; the record is then empty.
    return {};
}

} // namespace

// Everything the hooks and accessors share; each member is read or written only with `mutex` held.
struct SimBerGenerator::State {
    std::mutex mutex;
    Settings settings;
    bool running = false;
    uint16_t mask = 0;
    int reads = 0;
    int frames = 0;
    int starts = 0;
    int stops = 0;
    int chainPosition = 0;
    bool haveLast = false;
    uint8_t lastSequence = 0;
    Packet lastPacket{};
    std::set<int> badChecksumReads;
    std::set<int> mismatchReads;
    Packet pendingRight{};
    bool pendingExtra = false;

    // The channels a packet lists: every masked channel (channel groups for FEC/SER packets are
    // not generated; their mask bits then simply name the groups).
    std::vector<int> Channels() const {
        std::vector<int> channels;
        // Mask bits at or above channelCount are ignored. With channelCount 4 and mask 0x00F3,
        // only channels 0 and 1 are listed.
        for (int c = 0; c < std::min(settings.channelCount, 16); ++c) {
            if (mask >> c & 1) channels.push_back(c);
        }
        return channels;
    }

    // The next packet's content; advances the chain.
    PacketFields NextFields() {
        PacketFields fields;
        // A stopped generator or an empty channel list answers default fields, leaving the chain
        // position and the frame count unchanged.
        if (!running) {
            return fields;
        }
        const std::vector<int> channels = Channels();
        if (channels.empty()) {
            return fields;
        }
        fields.frameCount = static_cast<uint8_t>(settings.framesPerPacket);
        // The packet lists the channels it carries.
        fields.mask = 0;
        for (int c : channels) fields.mask = static_cast<uint16_t>(fields.mask | 1u << c);
        std::vector<Bytes> records;
        // Records run frame by frame, each frame listing the channels in ascending order, so 2
        // frames over channels 0 and 3 give records 0, 3, 0, 3.
        for (int f = 0; f < settings.framesPerPacket; ++f) {
            for (int c : channels) {
                Bytes record = Record(settings, settings.channels[c]);
                // bytesPerChannel takes the size of the last record built.
                fields.bytesPerChannel = static_cast<uint8_t>(record.size());
                records.push_back(std::move(record));
            }
        }
        fields.frameArea = Concat(records);
        // Only packets that carry frames count toward FramesSent.
        frames += settings.framesPerPacket;
        ++chainPosition;
        // With packetsPerChain 3, successive reads give moreData 2, 1 and then 0, after which the
        // position returns to 0 for the next chain.
        const bool more = chainPosition < settings.packetsPerChain;
        fields.moreData = more ? static_cast<uint16_t>(settings.packetsPerChain - chainPosition) : 0;
        if (!more) chainPosition = 0;
        return fields;
    }

    Packet Encode(const PacketFields& fields, uint8_t acknowledge) const {
        // The acknowledge field gets the request's sequence number only when settings.acknowledge
        // is set; otherwise it gets 0.
        Packet packet = BuildPacket(fields, settings.checksum, settings.acknowledge ? acknowledge : 0);
        // An empty packet in the marker form starts with the two marker bytes, written over what
        // BuildPacket put there.
        if (!settings.checksum && fields.frameCount == 0) {
            packet[0] = 0xBA; // no data in the marker form: the marker itself
            packet[1] = 0xDA;
        }
        return packet;
    }
};

SimBerGenerator::SimBerGenerator(SimInstrument& instrument, Settings settings)
    : state_(std::make_shared<State>()) {
    state_->settings = settings;
    // The callbacks capture only a weak pointer, so the instrument holding them does not keep
    // State alive, and they become no-ops once the generator is destroyed.
    std::weak_ptr<State> weak = state_;
    // The mask hook covers both bytes of the mask word and stores the whole word after each write.
    instrument.AddWriteHook(WriteHook{kMaskAddress, kMaskAddress + 2,
                                      [weak](SimMemory& memory, const Request&, const RequestBlock&) {
                                          if (auto state = weak.lock()) {
                                              std::lock_guard<std::mutex> lock(state->mutex);
                                              state->mask = memory.Word(kMaskAddress);
                                          }
                                      }});
    instrument.AddWriteHook(WriteHook{kStartAddress, kStartAddress + 1,
                                      [weak](SimMemory& memory, const Request&, const RequestBlock&) {
                                          if (auto state = weak.lock()) {
                                              std::lock_guard<std::mutex> lock(state->mutex);
                                              // Only the value 1 starts the generator; any other
                                              // byte written stops it. Each write counts as a
                                              // start or a stop even when the state does not
                                              // change, and resets the chain so a new run begins a
                                              // fresh one.
                                              state->running = memory.Byte(kStartAddress) == 1;
                                              ++(state->running ? state->starts : state->stops);
                                              state->chainPosition = 0;
                                          }
                                      }});
    instrument.AddReadHook(ReadHook{
        kPacketAddress, kPacketAddress + 1,
        [weak](SimMemory&, const Request& request, const RequestBlock& block, uint8_t* out) {
            auto state = weak.lock();
            // Only a read of exactly one full packet at the packet address is served; any other
            // read leaves `out` untouched.
            if (!state || block.address != kPacketAddress || block.length != kPacketSize) {
                return;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            // The read number is 1-based and counts every served read, repeats included; both
            // fault sets are keyed on it.
            const int read = ++state->reads;
            Packet sent;
            // A repeat needs the caller to supply a sequence and an earlier packet to exist. It
            // neither advances the chain nor counts frames.
            if (request.callerSequence && state->haveLast && request.sequence == state->lastSequence) {
                sent = state->lastPacket; // a repeated request: the same packet again
            } else {
                const PacketFields fields = state->NextFields();
                sent = state->Encode(fields, request.sequence);
                state->lastPacket = sent;
                state->lastSequence = request.sequence;
                state->haveLast = true;
                // The stored last packet is the right one, so a later repeat of this sequence gets
                // the correct acknowledge.
                if (state->mismatchReads.count(read) != 0) {
                    // A stale reply for another request comes first; the right one follows it.
                    state->pendingRight = sent;
                    state->pendingExtra = true;
                    // The wrong acknowledge is the request's sequence plus one, wrapping 255 to 0.
                    // Both packets carry the same frames, so the chain advances only once.
                    sent = state->Encode(fields, static_cast<uint8_t>(request.sequence + 1));
                }
            }
            // Corruption applies only in the checksum form. It also hits a repeated packet whose
            // read number is registered.
            if (state->badChecksumReads.count(read) != 0 && state->settings.checksum) {
                sent[0] ^= 0x40; // a byte the checksum covers
            }
            std::copy(sent.begin(), sent.end(), out);
        }});
    instrument.SetReplyDelay([weak](const Request& request) {
        auto state = weak.lock();
        // Only single-block stream reads of the packet address are paced; every other request gets
        // no delay.
        if (!state || request.kind != RequestKind::StreamRead || request.blocks.size() != 1 ||
            request.blocks[0].address != kPacketAddress) {
            return 0;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->settings.packetDelayMs;
    });
    instrument.SetExtraReplies([weak](const Request&) {
        std::vector<std::vector<uint8_t>> extra;
        if (auto state = weak.lock()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The held right packet is handed out once, to whichever request asks next, and the
            // flag is cleared so it is not sent twice.
            if (state->pendingExtra) {
                extra.emplace_back(state->pendingRight.begin(), state->pendingRight.end());
                state->pendingExtra = false;
            }
        }
        return extra;
    });
}

// Read numbers match the 1-based `reads` counter. A number already passed never takes effect, and
// a duplicate number adds nothing.
void SimBerGenerator::CorruptChecksumOnRead(int n) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->badChecksumReads.insert(n);
}

void SimBerGenerator::MismatchAcknowledgeOnRead(int n) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->mismatchReads.insert(n);
}

// The accessors take the same mutex as the hooks, so a value is never read halfway through an
// update.
bool SimBerGenerator::Running() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->running;
}

uint16_t SimBerGenerator::Mask() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->mask;
}

int SimBerGenerator::PacketReads() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->reads;
}

int SimBerGenerator::FramesSent() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->frames;
}

int SimBerGenerator::Starts() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->starts;
}

int SimBerGenerator::Stops() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->stops;
}

} // namespace ztsim
