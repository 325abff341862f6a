#ifndef ZT_LINK_CONNECTION_H
#define ZT_LINK_CONNECTION_H

#include "BertAcquisitionManagerLib.h"

#include <cstdint>

namespace korvex {

// Kind of a connection: which port and protocol it speaks.
enum CONNTYPE : int32_t {
    CONNTYPE_NONE = -1,
    CONNTYPE_ETHERNET = 0, // block stream, port 6653
    CONNTYPE_FPGA = 1,     // register bridge, port 7
};

// One block of a block-stream request; same layout as ZT::BertAcquisitionManager::Block_Info.
struct BlockInfo {
    int32_t address;
    int32_t length;
};

constexpr int kBlockStreamPort = 6653;
constexpr int kRegisterBridgePort = 7;
// Largest request frame and largest reply taken by one receive.
constexpr int kFrameSize = 1024;
constexpr int kMaxAddressLength = 255;

// One TCP client connection to one instrument. Not safe for concurrent use: the owner
// serialises every request, and each reply is taken by the next receive.
class Connection {
public:
    // Refuses (throws nothing, stores nothing) addresses longer than kMaxAddressLength;
    // callers check AddressFits() first.
    explicit Connection(const char* address);
    virtual ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static bool AddressFits(const char* address);

    // Probes port 6653, then port 7; nothing is sent on the probes.
    static bool detectConnectionType(const char* address, CONNTYPE* type);

    virtual bool accessRegister(REGACCESS access, RegisterInfo reg, unsigned short* data) = 0;
    virtual bool connect() = 0;
    virtual bool disconnect() = 0;
    virtual bool sendBuffer(char* data) = 0;
    virtual bool receiveBuffer(char* data, char* reply) = 0;
    virtual bool streamWrite(unsigned char mode, int count, BlockInfo* blocks, unsigned char* data,
                             int& sequence) = 0;
    virtual bool streamRead(unsigned char mode, int count, BlockInfo* blocks, unsigned char* reply,
                            int& sequence) = 0;
    virtual bool streamReceive(unsigned char* reply) = 0;

    const char* address() const { return addressText; }
    int socket() const { return socketFd; }
    uint8_t nextSequence() const { return sequenceCounter; }

    // Whether the last receive timed out or came short: its reply may still arrive.
    bool outOfStepSocket() const { return outOfStep; }

protected:
    bool disconnectCommon(bool& socketConnected);

    // Sends one request on a socket that carries nothing of an earlier one. The protocol cannot
    // tell replies apart, so a socket left out of step is closed and opened again first (a failed
    // reopen fails the request), and bytes already waiting are dropped.
    bool SendRequest(const char* data, int length);
    // One receive of at most `size` bytes, good when at least `expected` arrived. A time-out or a
    // shorter reply leaves the socket out of step; a closed peer leaves it dead, not out of step.
    bool ReceiveReply(char* buffer, int size, int expected, int* received = nullptr);
    // Exactly `size` bytes within one deadline; fewer by then leave the socket out of step.
    bool ReceiveWholeReply(char* buffer, int size);

    char addressText[kMaxAddressLength + 1];
    int socketFd = -1;
    uint8_t sequenceCounter = 0;
    bool outOfStep = false;
};

} // namespace korvex

#endif
