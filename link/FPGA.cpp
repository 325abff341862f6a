/*
 * Carries single register reads and writes to the register bridge, either as raw bytes or as
 * hexadecimal text. connect opens the socket and probes the mode with detectCharMode.
 * accessRegister takes the address from reg's high 16 bits and goes through c_spiWrite or
 * c_spiRead, which fall back to spiWrite and spiRead unless charMode is set. Both paths share the
 * encoders and reply checks: a write expects the command echoed and then 0xBA, and a read expects
 * the command, the value low byte first, and 0xBA.
 */
#include "link/FPGA.h"

#include "link/LinuxTools.h"
#include "link/socket.h"

#include <cstring>

namespace korvex {

using namespace connectivity;

namespace {

// Both modes carry the same request bytes; 16-bit fields go low byte first.
void EncodeWrite(unsigned short address, unsigned short value, unsigned char (&request)[5]) {
    // Address 0x0014 with value 0x1234 becomes 02 14 00 34 12.
    request[0] = FPGAConnection::kWriteCommand;
    request[1] = static_cast<unsigned char>(address);
    request[2] = static_cast<unsigned char>(address >> 8);
    request[3] = static_cast<unsigned char>(value);
    request[4] = static_cast<unsigned char>(value >> 8);
}

void EncodeRead(unsigned short address, unsigned char (&request)[6]) {
    request[0] = FPGAConnection::kReadCommand;
    request[1] = static_cast<unsigned char>(address);
    request[2] = static_cast<unsigned char>(address >> 8);
    request[3] = request[4] = request[5] = 0; // filler
}

} // namespace

FPGAConnection::FPGAConnection(const char* address) : Connection(address) {}

bool FPGAConnection::connect() {
    outOfStep = false;
    socketFd = createSocket();
    if (socketFd == -1) {
        return false;
    }
    // Bounded like the block stream's connect: an instrument that stops completing handshakes
    // would otherwise hold this connect, and the request that reopens through it, for the
    // system's own SYN retries (about two minutes).
    if (bindAndConnect(socketFd, addressText, kRegisterBridgePort, nullptr, 0, kTimeoutSeconds) != 0) {
        return false;
    }
    socketConnected = true;
    // connect reports success whatever the probe returns.
    detectCharMode();
    return true;
}

bool FPGAConnection::disconnect() {
    return disconnectCommon(socketConnected);
}

bool FPGAConnection::detectCharMode() {
    if (!sendEthernetPacket(socketFd, "01", 2, kTimeoutSeconds)) {
        return false;
    }
    char reply[4] = {};
    if (!ReceiveReply(reply, sizeof(reply), 1)) {
        return false;
    }
    // charMode changes only when a reply arrives, and a first byte of 1 means character mode; a
    // failed probe leaves charMode as it was.
    charMode = reply[0] == 1;
    return charMode;
}

bool FPGAConnection::accessRegister(REGACCESS access, RegisterInfo reg, unsigned short* data) {
    if (data == nullptr) {
        return false;
    }
    // The low 16 bits of reg are not used here.
    const unsigned short address = static_cast<unsigned short>(reg >> 16);
    // Any access other than REG_WRITE reads; *data changes only when a read reply passes its
    // checks.
    if (access == REG_WRITE) {
        return c_spiWrite(address, *data);
    }
    return c_spiRead(address, data);
}

// Each byte becomes two lower-case hexadecimal characters, zero-padded: 0x0A gives 0a and 0x14
// gives 14. text holds sixteen characters, which is eight bytes, and is sent without a terminator.
bool FPGAConnection::SendCharacters(const unsigned char* bytes, int count) {
    char text[16] = {};
    int at = 0;
    for (int i = 0; i < count; ++i) {
        char digits[5] = {};
        _itoa_s(bytes[i], digits, 16);
        if (bytes[i] < 0x10) {
            text[at++] = '0';
            text[at++] = digits[0];
        } else {
            text[at++] = digits[0];
            text[at++] = digits[1];
        }
    }
    return SendRequest(text, at);
}

bool FPGAConnection::CheckWriteReply() {
    unsigned char reply[2] = {};
    if (!ReceiveReply(reinterpret_cast<char*>(reply), sizeof(reply), sizeof(reply))) {
        return false;
    }
    return reply[0] == kWriteCommand && reply[1] == kAcknowledge;
}

bool FPGAConnection::TakeReadReply(unsigned short* value) {
    unsigned char reply[4] = {};
    if (!ReceiveReply(reinterpret_cast<char*>(reply), sizeof(reply), sizeof(reply))) {
        return false;
    }
    if (reply[0] != kReadCommand || reply[3] != kAcknowledge) {
        return false;
    }
    *value = static_cast<unsigned short>(reply[1] | (reply[2] << 8));
    return true;
}

bool FPGAConnection::c_spiWrite(unsigned short address, unsigned short value) {
    if (!charMode) {
        return spiWrite(address, value);
    }
    unsigned char request[5];
    EncodeWrite(address, value, request);
    return SendCharacters(request, 5) && CheckWriteReply();
}

bool FPGAConnection::c_spiRead(unsigned short address, unsigned short* value) {
    if (!charMode) {
        return spiRead(address, value);
    }
    unsigned char request[6];
    // A read of address 0x0014 goes out as the six characters 031400.
    EncodeRead(address, request);
    return SendCharacters(request, 3) && TakeReadReply(value); // the filler is not sent as text
}

bool FPGAConnection::spiWrite(unsigned short address, unsigned short value) {
    unsigned char request[5];
    EncodeWrite(address, value, request);
    return SendRequest(reinterpret_cast<const char*>(request), 5) && CheckWriteReply();
}

bool FPGAConnection::spiRead(unsigned short address, unsigned short* value) {
    unsigned char request[6];
    EncodeRead(address, request);
    // The raw read sends the three zero filler bytes too.
    return SendRequest(reinterpret_cast<const char*>(request), 6) && TakeReadReply(value);
}

} // namespace korvex
