#include "api/Logging.h"

#include "BertAcquisitionManagerLib.h"

#include <easylogging++.h>

#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

// The library's logging storage, created when the library is loaded and never destroyed. Records
// may still be written while the process destroys its static objects (by a host thread that the
// stop at exit woke, or one running the capture loop itself). Destroying the logging library's
// own pointer (el::base::elStorage) and `storage` then only counts the storage down: its loggers
// and their streams stay, and the address the logging library's code keeps reading through its
// destroyed pointer stays good.
el::base::type::StoragePointer& KeptStorage() {
    static auto* const kept = new el::base::type::StoragePointer(
        std::make_shared<el::base::Storage>(el::LogBuilderPtr(new el::base::DefaultLogBuilder())));
    return *kept;
}

} // namespace

// The logging library's pointer to the storage, shared with the copy above.
SHARE_EASYLOGGINGPP(KeptStorage())

namespace {

// Reads the logging configuration once, from the host executable's directory.
class StorageSinglton {
public:
    static StorageSinglton* _inst;

    StorageSinglton() : handle_(el::Helpers::storage()) {
        const std::string path = getExecutableDir() + "/utilities/log-conf.conf";
        // Settings the file leaves out (or all of them, when it is missing) keep the defaults.
        el::Configurations configuration(path, true, nullptr);
        el::Loggers::reconfigureLogger(ZT::api::kLogger, configuration);
    }

    std::shared_ptr<el::base::Storage> Handle() const { return handle_; }

private:
    std::shared_ptr<el::base::Storage> handle_;
};

StorageSinglton* StorageSinglton::_inst = nullptr;

} // namespace

std::string getExecutableDir() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    buffer[length > 0 ? length : 0] = '\0';
    std::string path(buffer);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::shared_ptr<el::base::Storage> GetStorage() {
    // Never destroyed, like the storage it holds: see KeptStorage.
    static StorageSinglton& instance = *new StorageSinglton;
    StorageSinglton::_inst = &instance;
    return StorageSinglton::_inst->Handle();
}

std::shared_ptr<el::base::Storage> storage = GetStorage();

namespace ZT {
namespace api {
namespace detail {

namespace {

// The logger every record goes to. Looked up once: it lives as long as the storage, for good.
el::Logger* DefaultLogger() {
    static el::Logger* const logger = el::Loggers::getLogger(kLogger);
    return logger;
}

// Writes out what the logger's streams still hold when the process ends: the storage is never
// destroyed, so nothing else would. Its end comes after the stop of every capture at exit, which
// the first instance record arranges later. The logger's own flush waits for a record being
// written; flushing every stream of the storage at once would not.
class FlushAtEnd {
public:
    ~FlushAtEnd() {
        try {
            if (el::Logger* logger = DefaultLogger()) {
                logger->flush();
            }
        } catch (...) {
        }
    }
};
FlushAtEnd flushAtEnd;

std::ostringstream& Buffer() {
    thread_local std::ostringstream buffer;
    return buffer;
}

// The library's own threads (a capture thread and the host threads calling in) take turns at the
// logger through this lock before the logger's own: a record takes about a microsecond to write,
// so a thread that finds the turn taken spins briefly for it instead of sleeping in the kernel
// and being woken, which on a busy capture cost several times the record itself.
class WriterTurn {
public:
    WriterTurn() {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (Mutex().try_lock()) {
                return;
            }
            std::this_thread::yield();
        }
        Mutex().lock();
    }
    ~WriterTurn() { Mutex().unlock(); }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

private:
    static constexpr int kSpins = 64;
    // Never destroyed: records written while the process exits still find it.
    static std::mutex& Mutex() {
        static std::mutex* const mutex = new std::mutex;
        return *mutex;
    }
};

} // namespace

bool InfoEnabled() {
    el::Logger* logger = DefaultLogger();
    return logger != nullptr && logger->enabled(el::Level::Info);
}

std::ostream& MessageStream() {
    std::ostringstream& buffer = Buffer();
    buffer.str(std::string());
    buffer.clear();
    return buffer;
}

void WriteMessage(const CallSite& site) {
    el::Logger* logger = DefaultLogger();
    if (logger == nullptr) {
        return;
    }
    const std::string text = Buffer().str();
    const WriterTurn turn;
    el::base::Writer(el::Level::Info, kLogSourceFile, static_cast<el::base::type::LineNumber>(site.line),
                     site.signature, el::base::DispatchAction::NormalLog)
            .construct(logger, true)
        << text;
}

} // namespace detail
} // namespace api
} // namespace ZT
