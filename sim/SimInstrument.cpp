/*
 * Simulates an instrument's request handling on top of a byte memory and a register map, all
 * guarded by one mutex. Handle numbers each decoded request and lets Answer build the reply from
 * memory, registers and the address-range hooks. It then applies the reply delay, the extra
 * replies and the fault rules before logging the request. The profile's identity, including a
 * capability block encoded here, is written into memory at construction, on SetProfile and after a
 * full erase. A built-in read hook on the readiness byte plays the profile's ready script and can
 * mark a request to go unanswered.
 */
#include "sim/SimInstrument.h"

#include <algorithm>

namespace ztsim {

namespace {

// Writes `width` bytes most significant first, keeping only the low 8*width bits; e.g. 0x1234 at
// width 2 gives 0x12 0x34.
void PutBigEndian(std::vector<uint8_t>& block, size_t offset, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        block[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

} // namespace

std::vector<uint8_t> EncodeCapabilityBlock(const std::array<uint64_t, 65>& words, bool fecFormatOneByte) {
    // The block starts zero-filled, so bytes that no word covers read 0: bytes 150..159 and
    // 166..169, and byte 59 when word 23 takes one byte.
    std::vector<uint8_t> block(190, 0);
    // Where each word sits in the block and how wide it is; words 48 to 52 are not carried.
    auto put = [&](int word, size_t offset, int width) { PutBigEndian(block, offset, words[word], width); };
    for (int k = 0; k <= 19; ++k) put(k, 2 * k, 2);
    put(20, 40, 8);
    put(21, 48, 8);
    put(22, 56, 2);
    put(23, 58, fecFormatOneByte ? 1 : 2);
    for (int k = 24; k <= 27; ++k) put(k, 60 + 2 * (k - 24), 2);
    put(28, 68, 8);
    put(29, 76, 2);
    put(30, 78, 2);
    for (int k = 31; k <= 36; ++k) put(k, 80 + 8 * (k - 31), 8);
    for (int k = 37; k <= 47; ++k) put(k, 128 + 2 * (k - 37), 2);
    for (int k = 53; k <= 55; ++k) put(k, 160 + 2 * (k - 53), 2);
    put(56, 170, 4);
    // The last word ends at byte 189, the final byte of the 190-byte block.
    for (int k = 57; k <= 64; ++k) put(k, 174 + 2 * (k - 57), 2);
    return block;
}

SimInstrument::SimInstrument(Profile profile) : profile_(profile) {
    WriteProfileIdentity();
    // The readiness byte follows the profile's script, then turns 1 after its number of reads.
    constexpr uint32_t kReadiness = 0xC8;
    // The hook range is [0xC8, 0xC9), so it runs only for a read block covering 0xC8; then
    // block.address <= 0xC8, which keeps the index into `out` within the block's bytes.
    readHooks_.push_back(ReadHook{kReadiness, kReadiness + 1,
                                  [this](SimMemory&, const Request&, const RequestBlock& block, uint8_t* out) {
                                      out[kReadiness - block.address] = NextReadyByte();
                                  }});
}

uint8_t SimInstrument::NextReadyByte() {
    // The post-increment counts every read, answered or not, and gives a 0-based index into the
    // script.
    const int read = readinessReads_++;
    const int scripted = static_cast<int>(profile_.readyScript.size());
    if (read < scripted) {
        const int answer = profile_.readyScript[static_cast<size_t>(read)];
        if (answer == kReadFails) {
            // Handle clears this flag at the start of each request, so it silences only the
            // request being answered.
            leaveUnanswered_ = true;
            return 0;
        }
        return static_cast<uint8_t>(answer);
    }
    // E.g. an empty script with readyAfterReads 2 returns 0, 0, then 1 from the third read on;
    // with -1 it always returns 0.
    return profile_.readyAfterReads >= 0 && read - scripted >= profile_.readyAfterReads ? 1 : 0;
}

int SimInstrument::ReadinessReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readinessReads_;
}

void SimInstrument::SetProfile(const Profile& profile) {
    std::lock_guard<std::mutex> lock(mutex_);
    profile_ = profile;
    readinessReads_ = 0; // the ready byte's script starts again
    WriteProfileIdentity();
}

Profile SimInstrument::GetProfile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return profile_;
}

void SimInstrument::WriteProfileIdentity() {
    memory_.SetWord(0x0000, profile_.boardId);
    memory_.SetWord(0x0002, profile_.hardwareRevision);
    // The firmware version is split around the info word at 6: its high and middle bytes go to
    // bytes 4 and 5, and its low byte goes to byte 8.
    memory_.SetByte(0x0004, static_cast<uint8_t>(profile_.firmwareVersion >> 16));
    memory_.SetByte(0x0005, static_cast<uint8_t>(profile_.firmwareVersion >> 8));
    memory_.SetByte(0x0008, static_cast<uint8_t>(profile_.firmwareVersion));
    memory_.SetWord(0x0006, profile_.infoWord);
    memory_.SetWord(0x1424, profile_.infoSelector);
    for (uint32_t i = 0; i < 3; ++i) {
        memory_.SetLong(0x0051 + 4 * i, profile_.infoLongA[i]);
        memory_.SetLong(0x006D + 4 * i, profile_.infoLongB[i]);
    }
    for (uint32_t i = 0; i < 6; ++i) {
        // The 48-bit address goes out big-endian at 0x5D..0x62, right before the ten ident bytes
        // at 0x63.
        memory_.SetByte(0x005D + i, static_cast<uint8_t>(profile_.hardwareAddress >> (8 * (5 - i))));
    }
    memory_.Write(0x0063, profile_.identBytes, sizeof(profile_.identBytes));
    memory_.SetWord(0x18028, profile_.adapterType);
    memory_.SetWord(0x142C, profile_.daughterCardType);
    const auto capabilities = EncodeCapabilityBlock(profile_.capabilityWords, profile_.fecFormatOneByte);
    memory_.Write(0x1200, capabilities.data(), capabilities.size());
    // 0x129E lies in the capability block's uncovered bytes 158..159, so it has to be written
    // after the block, or the block's zeros would overwrite it.
    memory_.SetWord(0x129E, profile_.modulePortCount);
}

// Takes no lock, so callers must already hold mutex_. Registers never written read 0, and a value
// stored for kBoardIdRegister is never returned.
uint16_t SimInstrument::RegisterLocked(uint16_t address) const {
    // The board identifier register mirrors the word at block address 0.
    if (address == kBoardIdRegister) {
        return memory_.Word(0x0000);
    }
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

Reply SimInstrument::Handle(Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The prefix increment numbers requests from 1, matching the 1-based FaultRule::onRequest.
    request.number = ++requestCounter_;
    // Cleared first so that only a read hook run for this request can suppress its reply.
    leaveUnanswered_ = false;
    Reply reply = Answer(request);
    if (leaveUnanswered_) {
        reply.send = false;
    }
    if (replyDelay_) {
        reply.delayMs = replyDelay_(request);
    }
    if (extraReplies_) {
        reply.extra = extraReplies_(request);
    }
    // Faults run after the delay and the extra replies, so a LateReply delay replaces the pacing
    // delay and faults act on the finished reply.
    ApplyFaults(request, reply);
    // The request is logged whatever the faults did, including requests left unanswered.
    log_.push_back(request);
    return reply;
}

Reply SimInstrument::Answer(const Request& request) {
    Reply reply;
    switch (request.kind) {
    case RequestKind::StreamWrite: {
        for (const auto& block : request.blocks) {
            // A mismatch is only recorded; the block is still stored.
            if (request.mode == 0x10 && !ConfigurationHeaderMatches(block.address, block.header)) {
                violations_.push_back("configuration header does not match its address");
            }
            // Mode 0x1D carries two bytes beyond the length; only `length` bytes are stored.
            const size_t stored = std::min<size_t>(block.length, block.data.size());
            memory_.Write(block.address, block.data.data(), stored);
            // Hooks are matched on the block's declared length, and any overlap with [begin, end)
            // is enough; they see memory already updated.
            for (auto& hook : writeHooks_) {
                if (block.address < hook.end && block.address + block.length > hook.begin) {
                    hook.write(memory_, request, block);
                }
            }
        }
        // The write acknowledge echoes command and sequence, with 0x00 as the third byte.
        reply.bytes = {0xF1, request.command, 0x00, request.sequence};
        break;
    }
    case RequestKind::StreamRead: {
        for (const auto& block : request.blocks) {
            const size_t at = reply.bytes.size();
            // The blocks' bytes are concatenated in request order; memory fills each slice first,
            // and read hooks may then overwrite it.
            reply.bytes.resize(at + block.length);
            uint8_t* out = reply.bytes.data() + at;
            memory_.Read(block.address, out, block.length);
            for (auto& hook : readHooks_) {
                if (block.address < hook.end && block.address + block.length > hook.begin) {
                    hook.read(memory_, request, block, out);
                }
            }
        }
        if (reply.bytes.size() > kMaxFrame) {
            // The library takes at most 1024 bytes per receive; the rest would poison the next reply.
            violations_.push_back("read request asks for more than 1024 reply bytes");
            reply.bytes.resize(kMaxFrame);
        }
        if (reply.bytes.empty()) {
            // Sent when no block yielded bytes; it differs from the write acknowledge only in the
            // third byte, 0x01.
            reply.bytes = {0xF1, request.command, 0x01, request.sequence};
        }
        break;
    }
    case RequestKind::Register: {
        uint16_t value = 0;
        if (request.write) {
            registers_[request.registerAddress] = request.value;
            value = request.value;
        } else {
            value = RegisterLocked(request.registerAddress);
        }
        // The value goes low byte first, so 0x1234 is sent as F0 34 12; a write echoes the value
        // it stored.
        reply.bytes = {0xF0, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        break;
    }
    case RequestKind::BridgeDetect:
        reply.bytes = {static_cast<uint8_t>(profile_.bridgeCharacterMode ? 1 : 0)};
        break;
    case RequestKind::BridgeWrite:
    case RequestKind::BridgeRead: {
        // A mode mismatch is recorded, but the request is still answered.
        if (request.characterMode != profile_.bridgeCharacterMode) {
            violations_.push_back("bridge request in the wrong mode");
        }
        if (request.write) {
            registers_[request.registerAddress] = request.value;
            // 0xBA ends every bridge reply, and BadBridgeAck overwrites that last byte.
            reply.bytes = {0x02, 0xBA};
        } else {
            const uint16_t value = RegisterLocked(request.registerAddress);
            reply.bytes = {0x03, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0xBA};
        }
        break;
    }
    }
    return reply;
}

void SimInstrument::ApplyFaults(const Request& request, Reply& reply) {
    // Rules are checked in list order, so several can fire on one request, each working on the
    // reply as earlier rules left it.
    for (auto& active : faults_) {
        const FaultRule& rule = active.rule;
        // times 0 means no limit; otherwise a rule stops once it has fired `times` times.
        if (rule.times != 0 && active.fired >= rule.times) continue;
        if (rule.port != 0 && rule.port != request.port) continue;
        if (rule.onRequest != 0 && rule.onRequest != request.number) continue;
        if (!CarriesBlock(rule, request) || !AddressesRegister(rule, request)) continue;
        // The occurrence count grows only for requests that passed every filter above, and only
        // while the rule can still fire. E.g. onOccurrence 2 skips the first carrying request
        // (carried becomes 1) and fires on the second.
        if (rule.onBlockAddress != kAnyBlockAddress && rule.onOccurrence != 0 &&
            ++active.carried != rule.onOccurrence) {
            continue;
        }
        bool fired = true;
        switch (rule.fault) {
        case Fault::CloseConnection:
            reply.send = false;
            reply.closeConnection = true;
            break;
        case Fault::NoReply:
            reply.send = false;
            break;
        case Fault::LateReply:
            reply.delayMs = rule.delayMs;
            break;
        case Fault::ShortReply:
            // At least one byte is kept. A reply already no longer than shortBytes stays as it is,
            // though the rule still counts as fired.
            reply.bytes.resize(std::min<size_t>(reply.bytes.size(), static_cast<size_t>(std::max(rule.shortBytes, 1))));
            break;
        case Fault::SurplusReply:
            // Fires only if a reply with bytes will actually be sent, so a NoReply or
            // CloseConnection rule earlier in the list keeps this one from counting.
            fired = reply.send && !reply.bytes.empty();
            if (fired) reply.bytes.insert(reply.bytes.end(), static_cast<size_t>(std::max(rule.surplusBytes, 1)), 0xA5);
            break;
        case Fault::SplitReply:
            fired = reply.send && reply.bytes.size() > 1;
            if (fired) {
                // Clamped to 1..size-1 so both sends carry bytes; e.g. splitAt 10 on a 4-byte
                // reply splits at 3.
                reply.splitAt = std::min<size_t>(static_cast<size_t>(std::max(rule.splitAt, 1)), reply.bytes.size() - 1);
                reply.splitPauseMs = rule.delayMs;
            }
            break;
        case Fault::BadBridgeAck:
            // Only bridge replies end with the acknowledge byte this replaces.
            fired = (request.kind == RequestKind::BridgeWrite || request.kind == RequestKind::BridgeRead) &&
                    !reply.bytes.empty();
            if (fired) reply.bytes.back() = 0x00;
            break;
        }
        if (fired) ++active.fired;
    }
}

// A set block address matches only stream reads or writes that fit the direction and carry a block
// starting exactly at that address; a block that merely contains it does not match.
bool SimInstrument::CarriesBlock(const FaultRule& rule, const Request& request) {
    if (rule.onBlockAddress == kAnyBlockAddress) {
        return true;
    }
    const bool read = request.kind == RequestKind::StreamRead;
    if (!read && request.kind != RequestKind::StreamWrite) {
        return false;
    }
    if ((rule.onBlockDirection == BlockDirection::Read && !read) ||
        (rule.onBlockDirection == BlockDirection::Write && read)) {
        return false;
    }
    for (const auto& block : request.blocks) {
        if (static_cast<int64_t>(block.address) == rule.onBlockAddress) {
            return true;
        }
    }
    return false;
}

// A set register matches register frames and bridge reads or writes, with the direction checked
// against request.write; stream and bridge-detect requests never match.
bool SimInstrument::AddressesRegister(const FaultRule& rule, const Request& request) {
    if (rule.onRegister == kAnyRegister) {
        return true;
    }
    if (request.kind != RequestKind::Register && request.kind != RequestKind::BridgeRead &&
        request.kind != RequestKind::BridgeWrite) {
        return false;
    }
    if ((rule.onBlockDirection == BlockDirection::Read && request.write) ||
        (rule.onBlockDirection == BlockDirection::Write && !request.write)) {
        return false;
    }
    return request.registerAddress == rule.onRegister;
}

void SimInstrument::NoteViolation(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.push_back(problem);
}

void SimInstrument::NoteReplySent() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++repliesSent_;
}

int SimInstrument::RepliesSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return repliesSent_;
}

void SimInstrument::NoteConnection(int port, bool carriedData) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every connection counts here; one that carried no data also counts as a probe.
    ++connections_[port];
    if (!carriedData) ++probes_[port];
}

void SimInstrument::WriteMemory(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.Write(address, bytes.data(), bytes.size());
}

void SimInstrument::EraseMemory(uint32_t address, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.Erase(address, length);
}

void SimInstrument::EraseAllMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.EraseAll();
    WriteProfileIdentity();
}

std::vector<uint8_t> SimInstrument::ReadMemory(uint32_t address, size_t length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out(length);
    memory_.Read(address, out.data(), length);
    return out;
}

void SimInstrument::SetWord(uint32_t address, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_.SetWord(address, value);
}

uint16_t SimInstrument::Word(uint32_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memory_.Word(address);
}

void SimInstrument::SetRegister(uint16_t address, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[address] = value;
}

uint16_t SimInstrument::Register(uint16_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return RegisterLocked(address);
}

// `action` runs with mutex_ held, so calling a locking member of this instrument from it would
// lock the non-recursive mutex again.
void SimInstrument::WithMemory(const std::function<void(SimMemory&)>& action) {
    std::lock_guard<std::mutex> lock(mutex_);
    action(memory_);
}

void SimInstrument::AddReadHook(ReadHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    readHooks_.push_back(std::move(hook));
}

void SimInstrument::SetReplyDelay(std::function<int(const Request&)> delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyDelay_ = std::move(delay);
}

void SimInstrument::SetExtraReplies(std::function<std::vector<std::vector<uint8_t>>(const Request&)> extra) {
    std::lock_guard<std::mutex> lock(mutex_);
    extraReplies_ = std::move(extra);
}

void SimInstrument::AddWriteHook(WriteHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeHooks_.push_back(std::move(hook));
}

int SimInstrument::AddFault(const FaultRule& rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(ActiveRule{rule, 0});
    // The id is the rule's index. ClearFaults empties the list, so later rules reuse ids from 0.
    return static_cast<int>(faults_.size()) - 1;
}

int SimInstrument::FaultFired(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An id outside the current list reads as 0 fired.
    return id >= 0 && id < static_cast<int>(faults_.size()) ? faults_[id].fired : 0;
}

void SimInstrument::ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// Returns a copy, so callers can inspect it without holding the lock.
std::vector<Request> SimInstrument::Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

size_t SimInstrument::LogSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.size();
}

void SimInstrument::ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

std::vector<std::string> SimInstrument::Violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

// Counts blocks, not requests: one request with two blocks at `address` adds 2. ClearLog resets
// the count.
int SimInstrument::CountWrites(uint32_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& request : log_) {
        if (request.kind != RequestKind::StreamWrite) continue;
        for (const auto& block : request.blocks) {
            count += block.address == address ? 1 : 0;
        }
    }
    return count;
}

int SimInstrument::Connections(int port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = connections_.find(port);
    // A port never seen reads 0.
    return it == connections_.end() ? 0 : it->second;
}

int SimInstrument::ProbeConnections(int port) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = probes_.find(port);
    return it == probes_.end() ? 0 : it->second;
}

} // namespace ztsim
