#ifndef ZT_TESTS_EMULATION_TEMPFILES_H
#define ZT_TESTS_EMULATION_TEMPFILES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zttest {

// Files a test writes, each under a name of its own, removed when the owner goes.
class TempFiles {
public:
    TempFiles() = default;
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
    ~TempFiles() {
        for (const auto& path : written_) std::remove(path.c_str());
    }

    std::string Write(const std::string& content, const char* suffix = ".s4p") {
        const std::string path = ::testing::TempDir() + "zt_emulation_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
                                 std::to_string(written_.size()) + suffix;
        std::ofstream(path, std::ios::binary) << content;
        written_.push_back(path);
        return path;
    }

    // A name no file has.
    std::string Missing() const { return ::testing::TempDir() + "zt_emulation_no_such_file.s4p"; }

private:
    std::vector<std::string> written_;
};

} // namespace zttest

#endif
