#ifndef ZT_LINK_SOCKET_H
#define ZT_LINK_SOCKET_H

#include <chrono>

namespace korvex {
namespace connectivity {

// Every send, receive, probe and block-stream connect waits this long.
constexpr unsigned int kTimeoutSeconds = 5;

// Length of one time-out second. Test support shortens it in-process so that a silent peer
// costs a fraction of a second; nothing else changes it.
std::chrono::milliseconds TimeoutSecondLength();
void SetTimeoutSecondLength(std::chrono::milliseconds length);

int createSocket();

// Binds (any local address when `localAddress` is null) and connects to a dotted IPv4 address.
// With a time-out: 0 when connected, -1 when the bind fails, non-zero otherwise.
// With time-out 0: a plain blocking connect, 0 or -1.
int bindAndConnect(int fd, const char* address, int port, const char* localAddress, int localPort,
                   unsigned int timeoutSeconds);

int disconnectSocket(int fd);

// One send of `length` bytes; a closed peer is an error, never a signal.
bool sendEthernetPacket(int fd, const char* data, int length, unsigned int timeoutSeconds);

// One receive of at most `size` bytes. A time-out, an error and a closed peer (0 bytes) fail, so
// that an old buffer is never taken for a reply. `received` gets the byte count when not null.
bool receiveEthernetPacket(int fd, char* buffer, int size, unsigned int timeoutSeconds,
                           int* received = nullptr);

} // namespace connectivity
} // namespace korvex

#endif
