#ifndef ZT_TESTS_MODULEFIXTURE_H
#define ZT_TESTS_MODULEFIXTURE_H

#include "modules/ITransceiver.h"
#include "sim/SimModule.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace zttest {

// A simulated instrument with a module behind the first two mailboxes (the first module and
// the second module of a daughter-card type). Fails a test whose traffic a mailbox refused.
class ModuleTest : public SimTest {
protected:
    static constexpr uint32_t kFirstMailbox = 0x18100;
    static constexpr uint32_t kSecondMailbox = 0x18350;
    static constexpr std::chrono::microseconds kByteSettle = std::chrono::milliseconds(20);

    void SetUp() override {
        SimTest::SetUp();
        modules_.push_back(std::make_unique<ztsim::SimModule>(Sim(), kFirstMailbox));
        modules_.push_back(std::make_unique<ztsim::SimModule>(Sim(), kSecondMailbox));
    }

    void TearDown() override {
        for (const auto& module : modules_) {
            for (const auto& violation : module->Violations()) {
                ADD_FAILURE() << "simulated module at 0x" << std::hex << module->MailboxBase()
                              << " refused: " << violation;
            }
        }
        SimTest::TearDown();
    }

    ztsim::SimModule& Module(int index = 0) { return *modules_.at(static_cast<size_t>(index)); }

    // The number the simulator gives the next request, for faults aimed at one exchange.
    int NextRequestNumber() {
        const auto log = Sim().Log();
        return log.empty() ? lastNumber_ + 1 : log.back().number + 1;
    }

    // Clears the request log, remembering where the numbering stands.
    void ClearLog() {
        const auto log = Sim().Log();
        if (!log.empty()) lastNumber_ = log.back().number;
        Sim().ClearLog();
    }

private:
    std::vector<std::unique_ptr<ztsim::SimModule>> modules_;
    int lastNumber_ = 0;
};

// One decoded write of a single word: where it went and what it carried.
struct WordWrite {
    uint32_t address;
    uint16_t word;
    bool operator==(const WordWrite& other) const { return address == other.address && word == other.word; }
};

inline std::ostream& operator<<(std::ostream& out, const WordWrite& w) {
    return out << "{0x" << std::hex << w.address << ", 0x" << w.word << std::dec << "}";
}

// Every request of the log as a one-word write; a request of another shape fails the test.
inline std::vector<WordWrite> WordWrites(const std::vector<ztsim::Request>& log) {
    std::vector<WordWrite> writes;
    for (const auto& request : log) {
        EXPECT_EQ(request.kind, ztsim::RequestKind::StreamWrite);
        EXPECT_EQ(request.mode, 0x00);
        EXPECT_EQ(request.blocks.size(), 1u);
        if (request.blocks.size() != 1 || request.blocks[0].data.size() != 2) {
            ADD_FAILURE() << "request " << request.number << " is not a one-word write";
            continue;
        }
        const auto& block = request.blocks[0];
        writes.push_back({block.address, static_cast<uint16_t>((block.data[0] << 8) | block.data[1])});
    }
    return writes;
}

} // namespace zttest

#endif
