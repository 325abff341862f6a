#ifndef ZT_TESTS_RAWPEER_H
#define ZT_TESTS_RAWPEER_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zttest {

// A bare TCP peer: records every chunk it receives, byte for byte, and answers each chunk with
// the next scripted reply (or the default one). It decodes nothing, so it checks the library's
// frames without sharing any code with either side.
class RawPeer {
public:
    ~RawPeer();
    bool Start(const std::string& address, int port);
    void Stop();

    void SetDefaultReply(std::vector<uint8_t> reply);
    void QueueReply(std::vector<uint8_t> reply);

    // Waits (bounded) until `count` chunks have arrived.
    bool WaitForChunks(size_t count, int timeoutMs = 2000);
    std::vector<std::vector<uint8_t>> Chunks();
    int Accepted();

private:
    void Run();

    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> chunks_;
    std::deque<std::vector<uint8_t>> replies_;
    std::vector<uint8_t> defaultReply_;
    int accepted_ = 0;
};

} // namespace zttest

#endif
