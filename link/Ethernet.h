#ifndef ZT_LINK_ETHERNET_H
#define ZT_LINK_ETHERNET_H

#include "link/Connection.h"

#include <cstddef>

namespace korvex {

// Frame encoders of the block-stream protocol (port 6653). Each returns the frame length, or -1
// when the request is refused: a negative count or length, missing data, or a frame that would
// exceed kFrameSize.
namespace frames {

constexpr unsigned char kStreamStart = 0xF1;
constexpr unsigned char kRegisterStart = 0xF0;
constexpr unsigned char kWriteDirection = 0x00;
constexpr unsigned char kReadDirection = 0x01;
constexpr unsigned char kWideMode = 0x1D;
constexpr int kRegisterFrameSize = 137;

// Data bytes a write block carries on top of its length (the configuration header in mode 0x10).
int ExtraDataBytes(unsigned char mode);

int BuildWriteFrame(unsigned char mode, int count, const BlockInfo* blocks, const unsigned char* data,
                    unsigned char sequence, unsigned char* frame);
int BuildReadFrame(unsigned char mode, int count, const BlockInfo* blocks, unsigned char sequence,
                   bool callerSequence, unsigned char* frame);
// Always kRegisterFrameSize bytes.
int BuildRegisterFrame(REGACCESS access, RegisterInfo reg, unsigned short value, unsigned char* frame);

} // namespace frames

// Block-stream connection on port 6653.
class EthernetConnection : public Connection {
public:
    explicit EthernetConnection(const char* address);

    bool accessRegister(REGACCESS access, RegisterInfo reg, unsigned short* data) override;
    bool connect() override;
    bool disconnect() override;
    bool sendBuffer(char* data) override;
    bool receiveBuffer(char* data, char* reply) override;
    bool streamWrite(unsigned char mode, int count, BlockInfo* blocks, unsigned char* data,
                     int& sequence) override;
    bool streamRead(unsigned char mode, int count, BlockInfo* blocks, unsigned char* reply,
                    int& sequence) override;
    bool streamReceive(unsigned char* reply) override;

    bool isConnected() const { return socketConnected; }

private:
    // Takes the caller's number (low 8 bits) or assigns the next one and hands it back.
    unsigned char TakeSequence(int& sequence);

    bool socketConnected = false;
    // Reply length of the last block-stream read, for a further reply to it (streamReceive).
    int lastReplyLength = 0;
};

} // namespace korvex

#endif
