/*
 * Keeps the address and socket state of one instrument connection and the out-of-step flag shared
 * by SendRequest and the receive helpers. A receive that times out or comes short sets the flag,
 * and the next SendRequest then reopens the socket before sending. detectConnectionType works
 * apart from any object, probing the block-stream port and then the register-bridge port with
 * throwaway sockets.
 */
#include "link/Connection.h"

#include "link/socket.h"

#include <cstring>

namespace korvex {

Connection::Connection(const char* address) {
    addressText[0] = '\0';
    // A null or too-long address leaves addressText empty rather than truncated.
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
    // Each probe socket is closed whether or not it connected; only the last close decides the
    // result.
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
    // True only when a port answered and the last close succeeded.
    return closed == 0;
}

bool Connection::disconnectCommon(bool& socketConnected) {
    if (connectivity::disconnectSocket(socketFd) != 0) {
        return false;
    }
    // A failed close returns before any state changes, so socketFd and the flag keep their values.
    socketConnected = false;
    socketFd = -1;
    outOfStep = false;
    return true;
}

bool Connection::SendRequest(const char* data, int length) {
    if (outOfStep) {
        // Same address and port, same connect deadline as the first open; a reply that comes
        // late goes to the old socket and dies with it.
        disconnect();
        if (!connect()) {
            outOfStep = true; // a later request tries again
            return false;
        }
        // connect may itself leave the flag set; the request is then refused without sending.
        if (outOfStep) {
            return false;
        }
    }
    connectivity::discardPending(socketFd);
    return connectivity::sendEthernetPacket(socketFd, data, length, connectivity::kTimeoutSeconds);
}

bool Connection::ReceiveReply(char* buffer, int size, int expected, int* received) {
    int count = 0;
    connectivity::ReceiveFailure failure = connectivity::ReceiveFailure::None;
    const bool ok =
        connectivity::receiveEthernetPacket(socketFd, buffer, size, connectivity::kTimeoutSeconds, &count, &failure);
    // A failure other than a time-out does not mark the socket out of step; a successful but short
    // read does.
    outOfStep = failure == connectivity::ReceiveFailure::TimedOut || (ok && count < expected);
    if (received != nullptr) {
        *received = count;
    }
    return ok && count >= expected;
}

bool Connection::ReceiveWholeReply(char* buffer, int size) {
    connectivity::ReceiveFailure failure = connectivity::ReceiveFailure::None;
    const bool ok = connectivity::receiveExactly(socketFd, buffer, size, connectivity::kTimeoutSeconds, &failure);
    outOfStep = failure == connectivity::ReceiveFailure::TimedOut;
    return ok;
}

} // namespace korvex
