/*
 * Encodes block-stream requests into caller buffers and exchanges them over one socket. Each
 * frames function checks and sizes the whole request before writing a byte, then returns the frame
 * length or -1. EthernetConnection builds a frame with sequence 0 and writes in the real number
 * through TakeSequence only once the frame is accepted. It then sends the frame with SendRequest
 * and collects the answer with ReceiveReply or ReceiveWholeReply. streamRead leaves its reply
 * length in lastReplyLength, which streamReceive reuses for a further reply to that read.
 */
#include "link/Ethernet.h"

#include "link/socket.h"

#include <algorithm>
#include <cstring>

namespace korvex {

namespace frames {

namespace {

// Five bytes, most significant first: the 16-bit length, then the low 24 bits of the address;
// length 0x0102 at address 0x123456 gives 01 02 12 34 56.
void PutBlockHeader(unsigned char* at, const BlockInfo& block) {
    at[0] = static_cast<unsigned char>(block.length >> 8);
    at[1] = static_cast<unsigned char>(block.length);
    at[2] = static_cast<unsigned char>(block.address >> 16);
    at[3] = static_cast<unsigned char>(block.address >> 8);
    at[4] = static_cast<unsigned char>(block.address);
}

// The count picks the low nibble: 0x0B for exactly one block, 0x0C for any other count, zero
// included; mode 0x10 with three blocks gives 0x1C.
unsigned char CountCommand(unsigned char mode, int count) {
    return static_cast<unsigned char>(mode | (count == 1 ? 0x0B : 0x0C));
}

} // namespace

// Mode 0x10 gives 3, 0x20 gives 6 and 0x00 gives 0; only the wide mode 0x1D is not read from the
// high nibble.
int ExtraDataBytes(unsigned char mode) {
    return mode == kWideMode ? 2 : 3 * (mode >> 4);
}

int BuildWriteFrame(unsigned char mode, int count, const BlockInfo* blocks, const unsigned char* data,
                    unsigned char sequence, unsigned char* frame) {
    if (count < 0 || (count > 0 && blocks == nullptr)) {
        return -1;
    }
    const int extra = ExtraDataBytes(mode);
    // Size the whole frame before writing anything, so a refused request touches nothing.
    long long size = 6;
    long long dataBytes = 0;
    // The 6 counts three leading bytes plus the two zero bytes and the sequence at the end; each
    // block adds a five-byte header and its length plus the extra bytes, so one 4-byte block in
    // mode 0x10 makes 6 + 5 + 7 = 18.
    for (int i = 0; i < count; ++i) {
        if (blocks[i].length < 0 || blocks[i].length > 0xFFFF) {
            return -1;
        }
        const long long carried = static_cast<long long>(blocks[i].length) + extra;
        size += 5 + carried;
        dataBytes += carried;
        if (size > kFrameSize) {
            return -1;
        }
    }
    // A null data pointer passes only when every block carries zero bytes.
    if (dataBytes > 0 && data == nullptr) {
        return -1;
    }
    frame[0] = kStreamStart;
    frame[1] = mode == kWideMode ? kWideMode : CountCommand(mode, count);
    frame[2] = kWriteDirection;
    int at = 3;
    const unsigned char* source = data;
    for (int i = 0; i < count; ++i) {
        PutBlockHeader(frame + at, blocks[i]);
        at += 5;
        const int carried = blocks[i].length + extra;
        if (carried > 0) {
            std::memcpy(frame + at, source, static_cast<size_t>(carried));
            source += carried;
            at += carried;
        }
    }
    frame[at++] = 0x00;
    frame[at++] = 0x00;
    frame[at++] = sequence;
    return at;
}

int BuildReadFrame(unsigned char mode, int count, const BlockInfo* blocks, unsigned char sequence,
                   bool callerSequence, unsigned char* frame) {
    if (count < 0 || (count > 0 && blocks == nullptr)) {
        return -1;
    }
    // Read frames carry headers only: three leading bytes, five per block and four closing bytes,
    // so two blocks make 17; long long keeps a huge count from overflowing.
    if (7LL + 5LL * count > kFrameSize) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (blocks[i].length < 0 || blocks[i].length > 0xFFFF) {
            return -1;
        }
    }
    frame[0] = kStreamStart;
    frame[1] = CountCommand(mode, count);
    frame[2] = kReadDirection;
    int at = 3;
    for (int i = 0; i < count; ++i) {
        PutBlockHeader(frame + at, blocks[i]);
        at += 5;
    }
    frame[at++] = 0x00;
    frame[at++] = 0x00;
    frame[at++] = sequence;
    frame[at++] = callerSequence ? 1 : 0;
    return at;
}

int BuildRegisterFrame(REGACCESS access, RegisterInfo reg, unsigned short value, unsigned char* frame) {
    std::memset(frame, 0, kRegisterFrameSize);
    frame[0] = kRegisterStart;
    const unsigned int address = reg >> 16;
    const unsigned int device = reg & 0xFFFF;
    // The address comes from reg's high 16 bits and the device select from its low 16, shifted to
    // bit 11 and cut to 16 bits. Bit 15 then marks any access other than a read. Address 0x14 on
    // device 0 gives 0x0014 to read and 0x8014 to write, stored low byte first.
    unsigned int command = (address | (device << 11)) & 0xFFFF;
    command = access != REG_READ ? (command | 0x8000) : (command & 0x7FFF);
    frame[4] = static_cast<unsigned char>(command);
    frame[5] = static_cast<unsigned char>(command >> 8);
    if (access != REG_READ) {
        frame[6] = static_cast<unsigned char>(value);
        frame[7] = static_cast<unsigned char>(value >> 8);
    }
    return kRegisterFrameSize;
}

} // namespace frames

using namespace connectivity;

EthernetConnection::EthernetConnection(const char* address) : Connection(address) {}

bool EthernetConnection::connect() {
    outOfStep = false;
    socketFd = createSocket();
    if (socketFd == -1) {
        return false;
    }
    if (bindAndConnect(socketFd, addressText, kBlockStreamPort, nullptr, 0, kTimeoutSeconds) != 0) {
        return false;
    }
    socketConnected = true;
    return true;
}

bool EthernetConnection::disconnect() {
    return disconnectCommon(socketConnected);
}

// A non-negative caller number is used as its low 8 bits, so 300 sends 44; a negative one takes
// the counter's value, advances the counter and writes the number back so the caller learns it.
unsigned char EthernetConnection::TakeSequence(int& sequence) {
    if (sequence >= 0) {
        return static_cast<unsigned char>(sequence);
    }
    const unsigned char assigned = sequenceCounter++;
    sequence = assigned;
    return assigned;
}

bool EthernetConnection::streamWrite(unsigned char mode, int count, BlockInfo* blocks, unsigned char* data,
                                     int& sequence) {
    unsigned char frame[kFrameSize];
    const int length = frames::BuildWriteFrame(mode, count, blocks, data, 0, frame);
    if (length < 0) {
        return false; // refused before a sequence number is spent
    }
    frame[length - 1] = TakeSequence(sequence);
    if (!SendRequest(reinterpret_cast<char*>(frame), length)) {
        return false;
    }
    // The write reply is not examined; whatever of it is left over goes before the next request.
    char scratch[kFrameSize];
    return ReceiveReply(scratch, kFrameSize, 1);
}

bool EthernetConnection::streamRead(unsigned char mode, int count, BlockInfo* blocks, unsigned char* reply,
                                    int& sequence) {
    unsigned char frame[kFrameSize];
    // Recorded before TakeSequence, which overwrites a negative sequence with the assigned number.
    const bool callerSequence = sequence >= 0;
    const int length = reply ? frames::BuildReadFrame(mode, count, blocks, 0, callerSequence, frame) : -1;
    if (length < 0) {
        return false;
    }
    // The reply carries the requested bytes of every block, and nothing else; the caller's
    // buffer holds the first kFrameSize of them, the rest goes before the next request.
    long long replyLength = 0;
    // Blocks of 800 and 600 bytes make 1400, which is then capped to kFrameSize.
    for (int i = 0; i < count; ++i) {
        replyLength += blocks[i].length;
    }
    replyLength = std::min<long long>(replyLength, kFrameSize);
    // Second to last, since the read frame ends with the caller-sequence flag.
    frame[length - 2] = TakeSequence(sequence);
    if (!SendRequest(reinterpret_cast<char*>(frame), length)) {
        return false;
    }
    // Set only after the request went out; a refused or unsent read leaves the previous length in
    // place.
    lastReplyLength = static_cast<int>(replyLength);
    return ReceiveWholeReply(reinterpret_cast<char*>(reply), lastReplyLength);
}

bool EthernetConnection::streamReceive(unsigned char* reply) {
    if (reply == nullptr) {
        return false;
    }
    // A further reply to the last read, sent without a new request: it has that read's length.
    // One that arrives whole puts a socket that a late reply left out of step back in step.
    if (lastReplyLength > 0) {
        return ReceiveWholeReply(reinterpret_cast<char*>(reply), lastReplyLength);
    }
    return ReceiveReply(reinterpret_cast<char*>(reply), kFrameSize, 1);
}

bool EthernetConnection::sendBuffer(char* data) {
    if (data == nullptr) {
        return false;
    }
    return SendRequest(data, kFrameSize);
}

bool EthernetConnection::receiveBuffer(char* data, char* reply) {
    // The reply buffer is checked first, so nothing is sent when the answer has nowhere to go.
    if (reply == nullptr || !sendBuffer(data)) {
        return false;
    }
    return ReceiveReply(reply, kFrameSize, 1);
}

bool EthernetConnection::accessRegister(REGACCESS access, RegisterInfo reg, unsigned short* data) {
    if (data == nullptr) {
        return false;
    }
    unsigned char frame[frames::kRegisterFrameSize];
    frames::BuildRegisterFrame(access, reg, access != REG_READ ? *data : 0, frame);
    if (!SendRequest(reinterpret_cast<char*>(frame), frames::kRegisterFrameSize)) {
        return false;
    }
    // The raw reply is handed over as it arrived, up to kFrameSize bytes: the caller's buffer
    // must hold 1024 bytes, whatever the register. Bytes beyond what arrived are left as they were.
    char reply[kFrameSize];
    int received = 0;
    if (!ReceiveReply(reply, kFrameSize, 1, &received)) {
        return false;
    }
    std::memcpy(data, reply, static_cast<size_t>(received));
    return true;
}

} // namespace korvex
