#include "link/Connection.h"

#include "link/socket.h"

#include <cstring>

namespace korvex {

Connection::Connection(const char* address) {
    addressText[0] = '\0';
    if (AddressFits(address)) {
        std::strcpy(addressText, address);
    }
}

// Destroying a connection object does not close its socket; the handle's close does.
Connection::~Connection() = default;

bool Connection::AddressFits(const char* address) {
    return address != nullptr && std::strlen(address) <= static_cast<size_t>(kMaxAddressLength);
}

bool Connection::detectConnectionType(const char* address, CONNTYPE* type) {
    using namespace connectivity;
    int probe = createSocket();
    if (probe == -1) {
        return false;
    }
    CONNTYPE found = CONNTYPE_NONE;
    if (bindAndConnect(probe, address, kBlockStreamPort, nullptr, 0, kTimeoutSeconds) == 0) {
        found = CONNTYPE_ETHERNET;
    }
    int closed = disconnectSocket(probe);
    if (found == CONNTYPE_NONE) {
        probe = createSocket();
        if (probe == -1) {
            *type = CONNTYPE_NONE;
            return false;
        }
        if (bindAndConnect(probe, address, kRegisterBridgePort, nullptr, 0, kTimeoutSeconds) == 0) {
            found = CONNTYPE_FPGA;
        }
        closed = disconnectSocket(probe);
    }
    *type = found;
    if (found == CONNTYPE_NONE) {
        return false;
    }
    return closed == 0;
}

bool Connection::disconnectCommon(bool& socketConnected) {
    if (connectivity::disconnectSocket(socketFd) != 0) {
        return false;
    }
    socketConnected = false;
    socketFd = -1;
    return true;
}

} // namespace korvex
