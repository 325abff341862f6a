#ifndef ZT_LINK_SOCKET_H
#define ZT_LINK_SOCKET_H

#include <chrono>

#include <netinet/in.h>

namespace korvex {
namespace connectivity {

// Every send, receive, probe and connect waits this long.
constexpr unsigned int kTimeoutSeconds = 5;

// Length of one time-out second. Test support shortens it in-process so that a silent peer
// costs a fraction of a second; nothing else changes it.
std::chrono::milliseconds TimeoutSecondLength();
void SetTimeoutSecondLength(std::chrono::milliseconds length);

// Whether `text` is a dotted IPv4 address: four decimal numbers 0 to 255 and nothing else (no
// host names, no ports). Stores the address when `address` is not null.
bool ParseDottedIPv4(const char* text, in_addr* address);

int createSocket();

// Binds (any local address when `localAddress` is null) and connects to a dotted IPv4 address.
// With a time-out: 0 when connected, -1 when the bind fails, non-zero otherwise.
// With time-out 0: a plain blocking connect, 0 or -1.
int bindAndConnect(int fd, const char* address, int port, const char* localAddress, int localPort,
                   unsigned int timeoutSeconds);

int disconnectSocket(int fd);

// One send of `length` bytes; a closed peer is an error, never a signal.
bool sendEthernetPacket(int fd, const char* data, int length, unsigned int timeoutSeconds);

// Why a receive failed: its deadline passed (what was asked for may still arrive, whole or in
// part), or the connection is gone (an error, or the peer closed it).
enum class ReceiveFailure { None, TimedOut, Closed };

// One receive of at most `size` bytes. A time-out, an error and a closed peer (0 bytes) fail, so
// that an old buffer is never taken for a reply. `received` gets the byte count and `failure`
// the reason of a failure, each when not null.
bool receiveEthernetPacket(int fd, char* buffer, int size, unsigned int timeoutSeconds,
                           int* received = nullptr, ReceiveFailure* failure = nullptr);

// Drops, without waiting, every byte already received on the socket: whatever an earlier
// request left behind (a late, surplus or partial reply) is never taken for the next reply.
void discardPending(int fd);

// Receives exactly `size` bytes within one deadline of `timeoutSeconds`, however TCP splits
// them. Fewer by the deadline (TimedOut), an error or a closed peer (Closed) fail; nothing beyond
// `size` is read.
bool receiveExactly(int fd, char* buffer, int size, unsigned int timeoutSeconds,
                    ReceiveFailure* failure = nullptr);

} // namespace connectivity
} // namespace korvex

#endif
