/*
 * Runs a TCP server on a background thread that holds one client at a time. Start binds, listens,
 * creates an eventfd and spawns Run; Stop writes to the eventfd to wake Run's poll, joins the
 * thread, then closes the descriptors. Run records whatever each recv returns as one chunk, up to
 * 4096 bytes, so a frame the library sends may be split or merged across chunks. Under the mutex
 * it stores the chunk and takes the front queued reply, or the default one if none is queued. It
 * then notifies waiters and sends the reply outside the lock.
 */
#include "tests/support/RawPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zttest {

RawPeer::~RawPeer() {
    Stop();
}

// Returns false without starting the thread when bind or listen fails. SO_REUSEADDR lets a test
// bind a port that was just released.
bool RawPeer::Start(const std::string& address, int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || ::listen(listenFd_, 8) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    wakeFd_ = ::eventfd(0, 0);
    thread_ = std::thread(&RawPeer::Run, this);
    return true;
}

void RawPeer::Stop() {
    // The join happens only when Start spawned the thread. Because the descriptors are then reset
    // to -1, a second Stop, such as the one in the destructor, closes nothing.
    if (thread_.joinable()) {
        uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof(one));
        thread_.join();
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void RawPeer::SetDefaultReply(std::vector<uint8_t> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultReply_ = std::move(reply);
}

void RawPeer::QueueReply(std::vector<uint8_t> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(std::move(reply));
}

bool RawPeer::WaitForChunks(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false on timeout. The count includes every chunk received since Start, because
    // chunks_ is never cleared.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return chunks_.size() >= count; });
}

std::vector<std::vector<uint8_t>> RawPeer::Chunks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
}

int RawPeer::Accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

void RawPeer::Run() {
    int client = -1;
    for (;;) {
        // The client entry is polled only while a client is connected; a count of 2 leaves it out.
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
        const int ready = ::poll(fds, client >= 0 ? 3 : 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // A wake from Stop or any poll error other than EINTR ends the loop.
        if (ready < 0 || fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                // A new connection closes and replaces the current client. accepted_ counts every
                // accepted connection.
                if (client >= 0) ::close(client);
                client = fd;
                std::lock_guard<std::mutex> lock(mutex_);
                ++accepted_;
            }
        }
        if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t buffer[4096];
            const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
            // A return of 0 (the client closed) or below 0 (an error) drops the client, and the
            // loop waits for the next connection.
            if (got <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            std::vector<uint8_t> reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                chunks_.emplace_back(buffer, buffer + got);
                if (!replies_.empty()) {
                    reply = std::move(replies_.front());
                    replies_.pop_front();
                } else {
                    reply = defaultReply_;
                }
            }
            changed_.notify_all();
            // An empty reply, which is the default when none has been set, leaves the chunk
            // unanswered. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
            if (!reply.empty()) {
                (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }
    if (client >= 0) ::close(client);
}

} // namespace zttest
