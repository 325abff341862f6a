#ifndef ZTSIM_SIMULATOR_H
#define ZTSIM_SIMULATOR_H

#include "sim/SimInstrument.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ztsim {

constexpr int kBlockStreamPort = 6653;
constexpr int kBridgePort = 7;

// The n-th candidate loopback address for a name: 127.x.y.z, spread by a hash of the name so
// that tests running in parallel processes pick different addresses.
std::string LoopbackAddressFor(const std::string& name, int attempt = 0);

// A simulated instrument listening on one loopback address: port 6653 and, when the profile
// asks for it, port 7. One thread accepts; each accepted connection is served by its own thread,
// one request at a time, one reply per request in one send.
class Simulator {
public:
    explicit Simulator(Profile profile = Profile{});
    ~Simulator();

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool Start(const std::string& address);
    // Tries the candidate addresses of `name` until one is free on every port needed.
    bool StartOnFreeAddress(const std::string& name);
    void Stop();

    const std::string& Address() const { return address_; }
    SimInstrument& Instrument() { return instrument_; }

    // Stops or resumes listening on a port: while stopped, connections to it are refused.
    bool SetListening(int port, bool listening);

private:
    struct Listener {
        int port = 0;
        int fd = -1;
    };
    struct Client {
        int fd = -1;
        int port = 0;
        std::thread thread;
    };

    bool OpenListener(int port);
    void CloseListeners();
    void AcceptLoop();
    void Serve(int fd, int port, int connectionId);
    // Waits up to `ms` unless the simulator stops; false when stopping.
    bool InterruptibleDelay(int ms);

    SimInstrument instrument_;
    std::string address_;
    int wakeFd_ = -1;
    std::thread acceptThread_;

    std::mutex mutex_;
    std::condition_variable stopCondition_;
    bool stopping_ = false;
    bool acceptPaused_ = false;
    bool running_ = false;
    std::vector<Listener> listeners_;
    std::vector<std::unique_ptr<Client>> clients_;
    int nextConnection_ = 0;
};

// A listener that completes no handshakes: its accept queue is kept full and nothing is
// accepted, so a connect to it waits until its own time-out. Stands in for a host that does
// not answer, without leaving the machine.
class SilentListener {
public:
    ~SilentListener();
    bool Start(const std::string& address, int port);
    void Stop();

private:
    int fd_ = -1;
    std::vector<int> fillers_;
};

} // namespace ztsim

#endif
