/*
 * Wraps POSIX TCP sockets for the instrument link: creating, binding and connecting with an
 * optional time-out, single sends and receives, draining stale input, and receiving an exact byte
 * count under one deadline. Every time-out is given in whole seconds and converted through the
 * shared g_secondLengthMs scale, so changing that scale changes every wait at once. Receives
 * report why they failed through ReceiveFailure. discardPending drops leftovers so that a reply is
 * then read only from fresh bytes.
 */
#include "link/socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace korvex {
namespace connectivity {

namespace {

// Milliseconds per time-out second, a single independent value, so relaxed loads and stores are
// enough; 1000 gives real seconds.
std::atomic<long long> g_secondLengthMs{1000};

// Multiplied in long long, e.g. 5 seconds at the default scale gives 5000 ms and at a 10 ms scale
// gives 50 ms.
long long TimeoutMilliseconds(unsigned int timeoutSeconds) {
    return static_cast<long long>(timeoutSeconds) * g_secondLengthMs.load(std::memory_order_relaxed);
}

// Splits milliseconds into the seconds and microseconds a timeval holds, e.g. 1500 ms becomes 1 s
// and 500000 µs.
timeval ToTimeval(long long milliseconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return tv;
}

// Reads the current status flags and changes only O_NONBLOCK, so other flags on the descriptor are
// kept.
bool SetFlags(int fd, bool nonBlocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

std::chrono::milliseconds TimeoutSecondLength() {
    return std::chrono::milliseconds(g_secondLengthMs.load(std::memory_order_relaxed));
}

void SetTimeoutSecondLength(std::chrono::milliseconds length) {
    // A zero or negative length is stored as 1 ms, so a time-out never scales to zero.
    g_secondLengthMs.store(length.count() > 0 ? length.count() : 1, std::memory_order_relaxed);
}

bool ParseDottedIPv4(const char* text, in_addr* address) {
    // Parsed into a local first, so *address is left untouched when the text is rejected.
    in_addr parsed{};
    // inet_pton takes exactly four decimal numbers 0 to 255 with dots between, nothing else.
    if (text == nullptr || ::inet_pton(AF_INET, text, &parsed) != 1) {
        return false;
    }
    if (address != nullptr) {
        *address = parsed;
    }
    return true;
}

int createSocket() {
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

int bindAndConnect(int fd, const char* address, int port, const char* localAddress, int localPort,
                   unsigned int timeoutSeconds) {
    // Bound before connecting so the local address and port can be chosen; a localPort of 0 leaves
    // the port to the system.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(localPort));
    local.sin_addr.s_addr = localAddress ? inet_addr(localAddress) : htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        return -1;
    }

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    // No name resolution, and no guess: text that is not a dotted IPv4 address is not connected
    // to at all (it used to become the all-ones address).
    if (!ParseDottedIPv4(address, &remote.sin_addr)) {
        // Returns 1 rather than -1, so a rejected address stays distinct from a failed bind.
        return 1;
    }

    if (timeoutSeconds == 0) {
        return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0 ? 0 : -1;
    }

    // Non-blocking so connect returns at once with EINPROGRESS and the wait can be bounded by
    // poll.
    SetFlags(fd, true);
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        if (errno != EINPROGRESS) {
            // Refused, unreachable, not permitted...: failed at once. Waiting for the socket to
            // become writable would find it so, with no pending error left to tell.
            result = errno != 0 ? errno : 1;
        } else {
            // poll rather than select: hosts with many open files have descriptors above 1023.
            pollfd pfd{fd, POLLOUT, 0};
            const long long timeoutMs = TimeoutMilliseconds(timeoutSeconds);
            int ready;
            do {
                ready = ::poll(&pfd, 1, static_cast<int>(timeoutMs));
            } while (ready < 0 && errno == EINTR);
            if (ready > 0) {
                int pending = 0;
                socklen_t length = sizeof(pending);
                // A writable socket only means the attempt has ended; SO_ERROR tells whether it
                // succeeded, 0 meaning connected.
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
                    pending = errno ? errno : 1;
                }
                result = pending;
            } else {
                // Both a time-out (poll returning 0) and a poll error other than EINTR end here as
                // 1.
                result = 1;
            }
        }
    }
    // Restored on every path after the non-blocking connect, so later sends and receives block and
    // rely on their own socket time-outs.
    SetFlags(fd, false);
    return result;
}

int disconnectSocket(int fd) {
    // -1 is the not-open value and is returned as is, without calling close.
    if (fd == -1) {
        return -1;
    }
    return ::close(fd);
}

bool sendEthernetPacket(int fd, const char* data, int length, unsigned int timeoutSeconds) {
    if (fd < 0 || length < 0 || (length > 0 && data == nullptr)) {
        return false;
    }
    // SO_SNDTIMEO stays set on the socket after this call, so a time-out of 0 leaves in force
    // whatever an earlier call set.
    if (timeoutSeconds != 0) {
        // A peer that stops reading must not hold the caller forever.
        timeval tv = ToTimeval(TimeoutMilliseconds(timeoutSeconds));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    ssize_t sent;
    do {
        sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // Only a complete single send succeeds. For example, asking for 100 bytes and getting 60 sent
    // fails, and the rest is not retried. A length of 0 succeeds when send returns 0.
    return sent == length;
}

bool receiveEthernetPacket(int fd, char* buffer, int size, unsigned int timeoutSeconds, int* received,
                           ReceiveFailure* failure) {
    ReceiveFailure ignored;
    ReceiveFailure& why = failure != nullptr ? *failure : ignored;
    // Closed is the default reason, so the argument checks, errors and a closed peer all report
    // it; only a would-block result from the receive time-out becomes TimedOut.
    why = ReceiveFailure::Closed;
    if (fd < 0 || size < 0 || buffer == nullptr) {
        return false;
    }
    if (timeoutSeconds != 0) {
        timeval tv = ToTimeval(TimeoutMilliseconds(timeoutSeconds));
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ssize_t count;
    do {
        count = ::recv(fd, buffer, static_cast<size_t>(size), 0);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            why = ReceiveFailure::TimedOut;
        }
        return false;
    }
    why = ReceiveFailure::None;
    if (received) {
        *received = static_cast<int>(count);
    }
    return true;
}

void discardPending(int fd) {
    if (fd < 0) {
        return;
    }
    char scratch[1024];
    ssize_t count;
    // Reads 1024 bytes at a time without waiting. It stops when nothing is left (would block), on
    // an error, or when the peer closes (0), and retries only on EINTR.
    do {
        count = ::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
    } while (count > 0 || (count < 0 && errno == EINTR));
}

bool receiveExactly(int fd, char* buffer, int size, unsigned int timeoutSeconds, ReceiveFailure* failure) {
    ReceiveFailure ignored;
    ReceiveFailure& why = failure != nullptr ? *failure : ignored;
    why = ReceiveFailure::Closed;
    if (fd < 0 || size < 0 || (size > 0 && buffer == nullptr)) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole reply, and each wait uses only what is left: with a 5 s
    // time-out and the first piece after 3 s, 2 s remain. A time-out of 0 fails at once unless
    // size is 0, which succeeds without reading.
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMilliseconds(timeoutSeconds));
    int got = 0;
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            why = ReceiveFailure::TimedOut;
            return false;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            why = ReceiveFailure::TimedOut;
            return false;
        }
        if (ready < 0) {
            return false; // the wait itself failed
        }
        // Never more than this reply: what follows it stays for the discard before the next request.
        const ssize_t count = ::recv(fd, buffer + got, static_cast<size_t>(size - got), MSG_DONTWAIT);
        // poll can report readiness that recv then does not find, so a would-block result just
        // waits again within the same deadline.
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (count <= 0) {
            return false; // an error, or the instrument closed the connection
        }
        got += static_cast<int>(count);
    }
    why = ReceiveFailure::None;
    return true;
}

} // namespace connectivity
} // namespace korvex
