/*
 * Runs a simulated instrument over TCP on one IPv4 address. Start opens a listening socket for
 * each port the profile asks for, plus an eventfd, then starts AcceptLoop on its own thread.
 * AcceptLoop gives each accepted connection a Client whose thread runs Serve. Serve reassembles
 * the bytes into requests, asks the instrument for a reply and sends it, which may be delayed,
 * split, extended or replaced by a close. The flags, listener list and client list are shared
 * under mutex_, and the eventfd wakes the accept thread for Stop and SetListening. SilentListener
 * is separate: it is a socket whose accept queue is filled and never drained.
 */
#include "sim/Simulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztsim {

namespace {

// How long the simulator waits for the rest of a frame that arrived in pieces.
constexpr int kFragmentWaitMs = 200;

// Returns a bound, listening IPv4 TCP socket, or -1 with the descriptor closed on any failure,
// including an address that is not a dotted IPv4 literal.
int OpenListeningSocket(const std::string& address, int port, int backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    // SO_REUSEADDR lets a restart bind a port whose earlier connections are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Retries only on EINTR. A short send returns false, and Serve then treats the connection as
// ended.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    // One send per reply: the library takes each reply with one receive.
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE, which would end the process.
        sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

} // namespace

// Each octet is kept in 1..254. For example, a sum of 1000 gives 1+238, 1+3 and 1+0, which is
// 127.239.4.1. Each further attempt adds attempt*7919 to the hash, so it yields a different
// candidate.
std::string LoopbackAddressFor(const std::string& name, int attempt) {
    const size_t hash = std::hash<std::string>{}(name) + static_cast<size_t>(attempt) * 7919u;
    const unsigned second = 1 + static_cast<unsigned>(hash % 254);
    const unsigned third = 1 + static_cast<unsigned>((hash / 254) % 254);
    const unsigned fourth = 1 + static_cast<unsigned>((hash / (254 * 254)) % 254);
    return "127." + std::to_string(second) + "." + std::to_string(third) + "." + std::to_string(fourth);
}

Simulator::Simulator(Profile profile) : instrument_(profile) {}

Simulator::~Simulator() {
    Stop();
}

// Calls Stop first, so calling Start again restarts cleanly. On failure nothing stays open, but
// address_ keeps the address that was tried.
bool Simulator::Start(const std::string& address) {
    Stop();
    address_ = address;
    const Profile profile = instrument_.GetProfile();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    // If the bridge port fails after the block-stream port opened, both are closed, so
    // StartOnFreeAddress can move on holding nothing.
    if ((profile.listenBlockStream && !OpenListener(kBlockStreamPort)) ||
        (profile.listenBridge && !OpenListener(kBridgePort))) {
        CloseListeners();
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        CloseListeners();
        return false;
    }
    running_ = true;
    acceptThread_ = std::thread(&Simulator::AcceptLoop, this);
    return true;
}

// Tries at most 64 candidates and returns false if all fail. Each failed Start has already
// released its sockets.
bool Simulator::StartOnFreeAddress(const std::string& name) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (Start(LoopbackAddressFor(name, attempt))) {
            return true;
        }
    }
    return false;
}

// Appends under mutex_, because AcceptLoop copies listeners_ under the same lock.
bool Simulator::OpenListener(int port) {
    const int fd = OpenListeningSocket(address_, port, 16);
    if (fd < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(Listener{port, fd});
    return true;
}

void Simulator::CloseListeners() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& listener : listeners_) {
        ::close(listener.fd);
    }
    listeners_.clear();
}

// When nothing runs, this only closes listeners, which covers a Start that failed partway.
// Otherwise the order matters. First stopping_ is set and the client sockets are shut down. Then
// waiters on the condition are woken and the eventfd is signalled. The accept thread is joined
// before any client thread, so no new Client is added while clients_ is walked.
void Simulator::Stop() {
    if (!running_) {
        CloseListeners();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // shutdown, not close: a blocked recv in Serve returns 0, and Serve still owns the
        // descriptor and closes it itself.
        for (auto& client : clients_) {
            if (client->fd >= 0) {
                ::shutdown(client->fd, SHUT_RDWR);
            }
        }
    }
    stopCondition_.notify_all();
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
    acceptThread_.join();
    for (auto& client : clients_) {
        if (client->thread.joinable()) {
            client->thread.join();
        }
    }
    // Cleared only after every thread is joined, because destroying a joinable std::thread calls
    // std::terminate.
    clients_.clear();
    CloseListeners();
    ::close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

// Pauses the accept thread, replaces or drops the listener for the port, then restarts the thread.
// The thread restarts even when reopening fails, in which case this returns false. A port with no
// listener is simply added or left absent.
bool Simulator::SetListening(int port, bool listening) {
    if (!running_) {
        return false;
    }
    // Stop the accept loop while the set of listeners changes, so no descriptor is closed under it.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        acceptPaused_ = true;
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
    acceptThread_.join();
    // The read resets the eventfd counter. Without it, the new AcceptLoop would find the eventfd
    // readable and return at once.
    uint64_t drained;
    (void)!::read(wakeFd_, &drained, sizeof(drained));

    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->port == port) {
                ::close(it->fd);
                listeners_.erase(it);
                break;
            }
        }
        // Cleared before the new thread starts, or that thread would return at its first check.
        acceptPaused_ = false;
    }
    if (listening) {
        ok = OpenListener(port);
    }
    acceptThread_ = std::thread(&Simulator::AcceptLoop, this);
    return ok;
}

// Rebuilds the poll set on every pass from a locked copy of listeners_, with ports kept parallel
// to fds. Connections still queued when the eventfd fires are left unaccepted.
void Simulator::AcceptLoop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<int> ports;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ || acceptPaused_) {
                return;
            }
            for (const auto& listener : listeners_) {
                fds.push_back(pollfd{listener.fd, POLLIN, 0});
                ports.push_back(listener.port);
            }
        }
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        // A timeout of -1 means only a connection or the eventfd ends the wait.
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds.back().revents != 0) {
            return; // woken: stopping or the listeners change
        }
        // The bound i + 1 skips the last entry, which is the eventfd.
        for (size_t i = 0; i + 1 < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again under the lock: a connection accepted after Stop's shutdown pass would
            // otherwise never be shut down, and Stop would wait on it.
            if (stopping_) {
                ::close(fd);
                return;
            }
            auto client = std::make_unique<Client>();
            client->fd = fd;
            client->port = ports[i];
            // Ids start at 1 and keep growing across pauses and restarts of the accept loop.
            const int id = ++nextConnection_;
            const int port = ports[i];
            client->thread = std::thread([this, fd, port, id] { Serve(fd, port, id); });
            clients_.push_back(std::move(client));
        }
    }
}

// wait_for with a predicate returns true once stopping_ is set. The negation therefore returns
// true only when the whole delay passed without a stop, or at once when ms is 0.
bool Simulator::InterruptibleDelay(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !stopCondition_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Picks the bridge decoder on the bridge port and the stream decoder on every other port. The loop
// ends on EOF, on a read error, on a stop during a delay, on a closing reply or on a failed send.
// The descriptor is then closed and marked -1 under the lock, so Stop never shuts down a closed
// descriptor.
void Simulator::Serve(int fd, int port, int connectionId) {
    std::vector<uint8_t> buffer;
    bool carriedData = false;
    bool open = true;
    while (open) {
        uint8_t chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR) continue;
        // A return of 0 covers both a peer close and the shutdown done by Stop.
        if (got <= 0) break;
        carriedData = true;
        buffer.insert(buffer.end(), chunk, chunk + got);

        while (open && !buffer.empty()) {
            Request request;
            request.port = port;
            request.connection = connectionId;
            DecodeResult result = port == kBridgePort ? DecodeBridgeRequest(buffer.data(), buffer.size(), request)
                                                      : DecodeStreamFrame(buffer.data(), buffer.size(), request);
            // Waits up to kFragmentWaitMs for the rest. If bytes come, the outer recv appends them
            // and decoding runs again. If not, for example 3 bytes of a longer frame and silence,
            // a violation "incomplete frame of 3 bytes" is noted and the bytes are dropped.
            if (result.status == DecodeStatus::Incomplete) {
                pollfd pfd{fd, POLLIN, 0};
                if (::poll(&pfd, 1, kFragmentWaitMs) > 0) {
                    break; // more bytes are coming: read them and decode again
                }
                instrument_.NoteViolation("incomplete frame of " + std::to_string(buffer.size()) + " bytes");
                buffer.clear();
                break;
            }
            // Drops everything buffered, including any requests after the malformed one.
            if (result.status == DecodeStatus::Malformed) {
                instrument_.NoteViolation(result.problem);
                buffer.clear();
                break;
            }
            // Removes the decoded bytes before handling, so the next pass decodes the following
            // request.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(result.consumed));
            Reply reply = instrument_.Handle(request);
            // The delay comes before any send. A stop during it ends the connection with nothing
            // sent.
            if (reply.delayMs > 0 && !InterruptibleDelay(reply.delayMs)) {
                open = false;
                break;
            }
            // A closing reply sends nothing, not even its extra parts.
            if (reply.closeConnection) {
                open = false;
                break;
            }
            if (reply.send && !reply.bytes.empty()) {
                // Splits only when splitAt lies strictly inside the bytes. For 10 bytes with
                // splitAt 4, 4 bytes go out, then a pause, then 6.
                if (reply.splitAt > 0 && reply.splitAt < reply.bytes.size()) {
                    // Two TCP segments with a pause between: the receiver must reassemble them.
                    const std::vector<uint8_t> first(reply.bytes.begin(), reply.bytes.begin() + static_cast<long>(reply.splitAt));
                    const std::vector<uint8_t> rest(reply.bytes.begin() + static_cast<long>(reply.splitAt), reply.bytes.end());
                    // Short-circuits: a failed first send skips the pause, and a stop during the
                    // pause leaves only the first part sent.
                    open = SendAll(fd, first) && InterruptibleDelay(reply.splitPauseMs) && SendAll(fd, rest);
                } else {
                    open = SendAll(fd, reply.bytes);
                }
                if (open) {
                    instrument_.NoteReplySent();
                }
            }
            // Each extra part is a separate send, sent even when the main bytes are empty. After
            // one failure the rest are skipped.
            for (const auto& extra : reply.extra) {
                if (open && reply.send && !SendAll(fd, extra)) {
                    open = false;
                }
            }
        }
    }
    instrument_.NoteConnection(port, carriedData);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& client : clients_) {
        if (client->fd == fd) {
            ::close(fd);
            client->fd = -1;
            break;
        }
    }
}

SilentListener::~SilentListener() {
    Stop();
}

// Calls Stop first, so a restart releases the earlier socket and fillers. Each filler is
// non-blocking, so its connect returns without waiting, and the 20 ms sleep gives the handshakes
// time.
bool SilentListener::Start(const std::string& address, int port) {
    Stop();
    fd_ = OpenListeningSocket(address, port, 0);
    if (fd_ < 0) {
        return false;
    }
    // Fill the accept queue; further handshakes are then dropped and their connects wait.
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &remote.sin_addr);
    for (int i = 0; i < 2; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
        fillers_.push_back(filler);
    }
    ::usleep(20000); // let the handshakes of the fillers complete
    return true;
}

// Closes the fillers before the listening socket. This is also safe to call when nothing was
// started.
void SilentListener::Stop() {
    for (int filler : fillers_) {
        ::close(filler);
    }
    fillers_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace ztsim
