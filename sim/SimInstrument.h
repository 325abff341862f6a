#ifndef ZTSIM_SIMINSTRUMENT_H
#define ZTSIM_SIMINSTRUMENT_H

#include "sim/SimMemory.h"
#include "sim/SimProtocol.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ztsim {

// What kind of instrument the simulator plays. Later features add their own fields.
struct Profile {
    uint16_t boardId = 0x1F00;
    uint16_t hardwareRevision = 0;
    uint32_t firmwareVersion = 0x000100; // 24 bits
    int channelCount = 4;

    // Identity words read with the board information.
    uint16_t infoSelector = 0;           // 0x1424: 1 selects the second set of info words
    uint16_t infoWord = 0;               // 0x0006
    uint32_t infoLongA[3] = {};          // 0x0051, 0x0055, 0x0059
    uint32_t infoLongB[3] = {};          // 0x006D, 0x0071, 0x0075
    uint64_t hardwareAddress = 0;        // 0x005D, 48 bits
    uint8_t identBytes[10] = {};         // 0x0063
    uint16_t adapterType = 0;            // 0x18028
    uint16_t daughterCardType = 0;       // 0x142C
    uint16_t modulePortCount = 0;        // 0x129E: module ports of the daughter cards

    // The capability block at 0x1200, built from these 65 words.
    std::array<uint64_t, 65> capabilityWords{};
    bool fecFormatOneByte = false;       // the FEC data-format word takes one byte of the block

    // The readiness byte at 0xC8: first the answers of `readyScript`, one per read (a byte value,
    // or kReadFails for a read the instrument leaves unanswered); after them it reads 1 from the
    // (n+1)-th further read on, n = readyAfterReads; -1: never ready.
    std::vector<int> readyScript;
    int readyAfterReads = 0;

    bool listenBlockStream = true;       // port 6653
    bool listenBridge = false;           // port 7
    bool bridgeCharacterMode = false;    // the bridge answers "01" with 1
};

enum class Fault {
    CloseConnection, // close the connection instead of answering
    NoReply,         // never answer
    LateReply,       // answer after `delayMs`
    ShortReply,      // send only the first `shortBytes` bytes of the reply
    BadBridgeAck,    // replace the bridge acknowledge byte 0xBA
    SurplusReply,    // append `surplusBytes` bytes the request did not ask for
    SplitReply,      // send the first `splitAt` bytes, pause `delayMs`, then send the rest
};

// Which stream requests a block-address rule matches.
enum class BlockDirection {
    Any,
    Read,
    Write,
};

constexpr int64_t kAnyBlockAddress = -1;
// A ready-byte read the instrument leaves unanswered.
constexpr int kReadFails = -1;
constexpr int32_t kAnyRegister = -1;

struct FaultRule {
    Fault fault = Fault::NoReply;
    int onRequest = 0;   // the Nth request (1-based); 0 matches every request
    int port = 0;        // 0 matches both ports
    int times = 1;       // how often it may fire; 0 for no limit
    int delayMs = 0;     // LateReply
    int shortBytes = 1;  // ShortReply
    // A stream request carrying a block that starts at this instrument address (per-channel
    // registers: ChannelRegisterAddress); kAnyBlockAddress matches every request.
    int64_t onBlockAddress = kAnyBlockAddress;
    BlockDirection onBlockDirection = BlockDirection::Any;
    // With a block address: only the k-th request (1-based) that carries the block; 0 any of them.
    int onOccurrence = 0;
    int surplusBytes = 0; // SurplusReply
    int splitAt = 1;      // SplitReply
    // A register-frame or bridge request for this register (reads or writes as
    // `onBlockDirection` says); kAnyRegister matches every request.
    int32_t onRegister = kAnyRegister;
};

// What the simulator does with one request's reply.
struct Reply {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> extra; // sent after `bytes`, each in a send of its own
    bool send = true;
    bool closeConnection = false;
    int delayMs = 0;
    size_t splitAt = 0;   // not 0: `bytes` goes out in two sends, split here...
    int splitPauseMs = 0; // ...with this pause between them
};

// Memory-mapped behaviour behind an address range (packet generators, mailboxes, ...). Called
// with the simulator's state lock held: use only the memory and request handed in.
struct ReadHook {
    uint32_t begin = 0, end = 0; // [begin, end)
    std::function<void(SimMemory& memory, const Request& request, const RequestBlock& block, uint8_t* out)>
        read;
};
struct WriteHook {
    uint32_t begin = 0, end = 0;
    std::function<void(SimMemory& memory, const Request& request, const RequestBlock& block)> write;
};

// The instrument address of per-channel register N of channel c.
constexpr uint32_t ChannelRegisterAddress(int registerNumber, int channel) {
    return 0x2000u + 2u * static_cast<uint32_t>(registerNumber) + 0x1000u * static_cast<uint32_t>(channel);
}

// The 190-byte capability block the instrument serves for its capability words.
std::vector<uint8_t> EncodeCapabilityBlock(const std::array<uint64_t, 65>& words, bool fecFormatOneByte);

// The instrument's state and behaviour, apart from its sockets.
class SimInstrument {
public:
    static constexpr uint16_t kBoardIdRegister = 0x14;

    explicit SimInstrument(Profile profile = Profile{});

    // Replaces the profile and writes its identity into memory; the ready byte's script and count
    // start again.
    void SetProfile(const Profile& profile);
    Profile GetProfile() const;

    // Answers one decoded request; `request.number` is assigned here.
    Reply Handle(Request& request);
    // Records a frame that could not be decoded.
    void NoteViolation(const std::string& problem);
    void NoteConnection(int port, bool carriedData);
    // Counts a reply whose bytes were all sent (a late one included, once it went out).
    void NoteReplySent();
    int RepliesSent() const;

    // Memory and registers, each access under the state lock.
    void WriteMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    // Flash in its erased state: `length` bytes from `address` read 0xFF until written.
    void EraseMemory(uint32_t address, size_t length);
    // The whole space erased: every byte reads 0xFF until written, except the identity and the
    // capability block of the profile, which the instrument keeps so that it can still be found.
    void EraseAllMemory();
    std::vector<uint8_t> ReadMemory(uint32_t address, size_t length) const;
    void SetWord(uint32_t address, uint16_t value);
    uint16_t Word(uint32_t address) const;
    void SetRegister(uint16_t address, uint16_t value);
    uint16_t Register(uint16_t address) const;
    // Runs `action` with the memory under the state lock.
    void WithMemory(const std::function<void(SimMemory&)>& action);

    void AddReadHook(ReadHook hook);
    void AddWriteHook(WriteHook hook);
    // How long to hold the reply of a request (pacing); called with the state lock held.
    void SetReplyDelay(std::function<int(const Request&)> delay);
    // Extra replies sent right after a request's own reply (stale packets and the like); called
    // with the state lock held, after the read hooks.
    void SetExtraReplies(std::function<std::vector<std::vector<uint8_t>>(const Request&)> extra);

    // Fault injection; each rule counts how often it fired.
    int AddFault(const FaultRule& rule);
    int FaultFired(int id) const;
    void ClearFaults();

    // Decoded log of every request, in arrival order.
    std::vector<Request> Log() const;
    size_t LogSize() const;
    void ClearLog();

    std::vector<std::string> Violations() const;
    // Write blocks at exactly `address` in the log so far (the apply strobe at 0x1500, ...).
    int CountWrites(uint32_t address) const;
    int Connections(int port) const;
    int ProbeConnections(int port) const;
    // Reads of the ready byte at 0xC8 since the profile was set, answered or not.
    int ReadinessReads() const;

private:
    Reply Answer(const Request& request);
    void ApplyFaults(const Request& request, Reply& reply);
    static bool CarriesBlock(const FaultRule& rule, const Request& request);
    uint8_t NextReadyByte();
    static bool AddressesRegister(const FaultRule& rule, const Request& request);
    void WriteProfileIdentity();
    uint16_t RegisterLocked(uint16_t address) const;

    mutable std::mutex mutex_;
    Profile profile_;
    SimMemory memory_;
    std::map<uint16_t, uint16_t> registers_;
    std::vector<ReadHook> readHooks_;
    std::vector<WriteHook> writeHooks_;
    std::function<int(const Request&)> replyDelay_;
    std::function<std::vector<std::vector<uint8_t>>(const Request&)> extraReplies_;
    struct ActiveRule {
        FaultRule rule;
        int fired = 0;
        int carried = 0; // requests so far that carried the rule's block
    };
    std::vector<ActiveRule> faults_;
    std::vector<Request> log_;
    std::vector<std::string> violations_;
    std::map<int, int> connections_;
    std::map<int, int> probes_;
    int requestCounter_ = 0;
    int repliesSent_ = 0;
    int readinessReads_ = 0;
    bool leaveUnanswered_ = false; // set by a read hook: the request gets no reply
};

} // namespace ztsim

#endif
