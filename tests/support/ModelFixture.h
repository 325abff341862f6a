#ifndef ZT_TESTS_MODELFIXTURE_H
#define ZT_TESTS_MODELFIXTURE_H

#include "core/ConfigurationSettings.h"
#include "sim/SimRegisterLog.h"
#include "tests/support/OpenModel.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace zttest {

// The configuration record the model tests arrange and inspect.
using Settings = ZT::BertAcquisitionManager::ConfigurationSettings;

// A double as the instrument holds it in four registers: the binary64 image, least significant
// word first, each word high byte first.
inline std::vector<uint8_t> DoubleRegisterBytes(double value) {
    uint64_t image = 0;
    std::memcpy(&image, &value, sizeof image);
    std::vector<uint8_t> bytes;
    for (int word = 0; word < 4; ++word) {
        const auto w = static_cast<uint16_t>(image >> (16 * word));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return bytes;
}

// A model object of the test's choice on a connection to its own simulated instrument. The
// simulator plays the board the test names; the request log reads as registers.
class ModelTest : public SimTest {
protected:
    static ztsim::Profile BoardProfile(uint16_t board, int channels, uint32_t firmware = 0x000104) {
        ztsim::Profile profile;
        profile.boardId = board;
        profile.channelCount = channels;
        profile.firmwareVersion = firmware;
        return profile;
    }

    template <typename Model>
    std::unique_ptr<Model> MakeModel() {
        return std::make_unique<Model>(Connection());
    }

    // A fresh simulator playing the board of `kind` (a model row: board, channels, open), the
    // model opened on it, and the log and the pauses its making left cleared.
    template <typename Kind>
    ModelHandle OpenOnBoard(const Kind& kind) {
        Restart(BoardProfile(kind.board, kind.channels));
        ModelHandle handle = kind.open(Connection());
        Sim().ClearLog();
        pacing_.Clear();
        return handle;
    }

    // The same with an object of the test's own class `Model`.
    template <typename Model, typename Kind>
    std::unique_ptr<Model> MakeOnBoard(const Kind& kind) {
        Restart(BoardProfile(kind.board, kind.channels));
        auto made = MakeModel<Model>();
        Sim().ClearLog();
        pacing_.Clear();
        return made;
    }

    // The stream requests since the last ClearLog, decoded as registers.
    std::vector<ztsim::RegisterRequest> Requests() { return ztsim::RegisterRequests(Sim().Log()); }
    std::vector<ztsim::RegisterAccess> Accesses() { return ztsim::RegisterAccesses(Sim().Log()); }
    // The write requests among them.
    std::vector<ztsim::RegisterRequest> Writes() { return WriteRequests(Requests()); }

    // The requests after the last one that carried Si5346 values (the end of a synthesizer
    // program); all of them when none did.
    std::vector<ztsim::RegisterRequest> RequestsAfterProgram() {
        const auto requests = Requests();
        size_t at = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].write && requests[i].Has(0xCAA)) at = i + 1;
        }
        return std::vector<ztsim::RegisterRequest>(requests.begin() + static_cast<long>(at), requests.end());
    }

    // The address or register of each block of a request, in order.
    static std::vector<int> BlockAddresses(const ztsim::RegisterRequest& request) {
        std::vector<int> addresses;
        for (const auto& block : request.blocks) addresses.push_back(block.registerNumber);
        return addresses;
    }

    // The block addresses of each write request, in order.
    static std::vector<std::vector<int>> WriteBlocks(const std::vector<ztsim::RegisterRequest>& requests) {
        std::vector<std::vector<int>> writes;
        for (const auto& request : requests) {
            if (request.write) writes.push_back(BlockAddresses(request));
        }
        return writes;
    }
    std::vector<std::vector<int>> WriteBlocks() { return WriteBlocks(Requests()); }

    // The addresses or registers of every block of the requests, in order, as one list.
    static std::vector<int> AllBlockAddresses(const std::vector<ztsim::RegisterRequest>& requests) {
        std::vector<int> all;
        for (const auto& request : requests) {
            const auto addresses = BlockAddresses(request);
            all.insert(all.end(), addresses.begin(), addresses.end());
        }
        return all;
    }

    // Leaves unanswered the first request that carries a block at `address` (per-channel
    // registers: ztsim::ChannelRegisterAddress); returns the rule, to ask whether it fired.
    int NoReplyAt(int64_t address, ztsim::BlockDirection direction = ztsim::BlockDirection::Any) {
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = address;
        rule.onBlockDirection = direction;
        return Sim().AddFault(rule);
    }
};

} // namespace zttest

#endif
