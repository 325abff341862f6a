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

std::atomic<long long> g_secondLengthMs{1000};

long long TimeoutMilliseconds(unsigned int timeoutSeconds) {
    return static_cast<long long>(timeoutSeconds) * g_secondLengthMs.load(std::memory_order_relaxed);
}

timeval ToTimeval(long long milliseconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return tv;
}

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
    g_secondLengthMs.store(length.count() > 0 ? length.count() : 1, std::memory_order_relaxed);
}

int createSocket() {
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

int bindAndConnect(int fd, const char* address, int port, const char* localAddress, int localPort,
                   unsigned int timeoutSeconds) {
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
    // No name resolution: text that is not dotted IPv4 becomes the all-ones address and fails.
    remote.sin_addr.s_addr = address ? inet_addr(address) : INADDR_NONE;

    if (timeoutSeconds == 0) {
        return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0 ? 0 : -1;
    }

    SetFlags(fd, true);
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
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
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
                pending = errno ? errno : 1;
            }
            result = pending;
        } else {
            result = 1;
        }
    }
    SetFlags(fd, false);
    return result;
}

int disconnectSocket(int fd) {
    if (fd == -1) {
        return -1;
    }
    return ::close(fd);
}

bool sendEthernetPacket(int fd, const char* data, int length, unsigned int timeoutSeconds) {
    if (fd < 0 || length < 0 || (length > 0 && data == nullptr)) {
        return false;
    }
    if (timeoutSeconds != 0) {
        // A peer that stops reading must not hold the caller forever.
        timeval tv = ToTimeval(TimeoutMilliseconds(timeoutSeconds));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    ssize_t sent;
    do {
        sent = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == length;
}

bool receiveEthernetPacket(int fd, char* buffer, int size, unsigned int timeoutSeconds, int* received) {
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
        return false;
    }
    if (received) {
        *received = static_cast<int>(count);
    }
    return true;
}

} // namespace connectivity
} // namespace korvex
