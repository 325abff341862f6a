/*
 * Declares the register-bridge connection, whose two mode-following calls consult the charMode
 * flag that the mode probe sets, beside raw calls that ignore it.
 */
#ifndef ZT_LINK_FPGA_H
#define ZT_LINK_FPGA_H

#include "link/Connection.h"

namespace korvex {

// Register bridge on port 7: single 16-bit register reads and writes, in raw-byte mode or in
// character mode (each request byte as two hexadecimal characters). Block operations fail.
class FPGAConnection : public Connection {
public:
    // Last byte of every reply the reply checks accept.
    static constexpr unsigned char kAcknowledge = 0xBA;
    // Each command opens its request and comes back as the reply's first byte.
    static constexpr unsigned char kWriteCommand = 0x02;
    static constexpr unsigned char kReadCommand = 0x03;

    explicit FPGAConnection(const char* address);

    bool accessRegister(REGACCESS access, RegisterInfo reg, unsigned short* data) override;
    bool connect() override;
    bool disconnect() override;
    // Buffer and block-stream calls fail at once and leave their arguments alone.
    bool sendBuffer(char*) override { return false; }
    bool receiveBuffer(char*, char*) override { return false; }
    bool streamWrite(unsigned char, int, BlockInfo*, unsigned char*, int&) override { return false; }
    bool streamRead(unsigned char, int, BlockInfo*, unsigned char*, int&) override { return false; }
    bool streamReceive(unsigned char*) override { return false; }

    bool isConnected() const { return socketConnected; }
    bool characterMode() const { return charMode; }

    // Public, so a caller can probe again; it returns the new mode, or false when the exchange
    // fails.
    bool detectCharMode();
    bool c_spiWrite(unsigned short address, unsigned short value);
    bool c_spiRead(unsigned short address, unsigned short* value);
    bool spiWrite(unsigned short address, unsigned short value);
    bool spiRead(unsigned short address, unsigned short* value);

private:
    bool SendCharacters(const unsigned char* bytes, int count);
    bool CheckWriteReply();
    bool TakeReadReply(unsigned short* value);

    bool socketConnected = false;
    bool charMode = false;
};

} // namespace korvex

#endif
