// The family-one classes' small operations: firmware-version answers, the D models' pattern
// codes, raw writes, board identity, CDR lock and receiver gain reads.

#include "models/ModelView.h"
#include "sim/SimInstrument.h"
#include "tests/support/FamilyOneModels.h"
#include "tests/support/ModelFixture.h"

#include <chrono>
#include <string>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyOneModel;
using zttest::FamilyOneModels;

class FamilyOneSmallOperations : public zttest::ModelTest {
protected:
    std::unique_ptr<IBert> Make(const FamilyOneModel& model, uint32_t firmware = 0x000104) {
        Sim().SetProfile(BoardProfile(model.board, model.channels, firmware));
        return model.make(Connection());
    }
    int FailReadOf(uint32_t address) {
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = address;
        rule.onBlockDirection = ztsim::BlockDirection::Read;
        return Sim().AddFault(rule);
    }
};

TEST_F(FamilyOneSmallOperations, FirmwareVersionAnswers) {
    // One character per firmware version 0x100 to 0x104.
    struct Row {
        const char* model;
        const char* checksum;
        const char* requestAck;
        const char* fecTypeBytes;
    };
    const Row rows[] = {
        {"AlderB", "01111", "00001", "12222"},  {"AlderD", "11111", "01111", "22222"},
        {"AlderE", "01111", "00001", "12222"},  {"AlderEN", "11111", "00111", "22222"},
        {"BirchB", "11111", "11111", "22222"},  {"MapleD", "11111", "11111", "22222"},
        {"MapleE", "11111", "11111", "22222"},
    };
    for (const FamilyOneModel& model : FamilyOneModels()) {
        const Row* row = nullptr;
        for (const Row& r : rows) {
            if (std::string(r.model) == model.name) row = &r;
        }
        ASSERT_NE(row, nullptr) << model.name;
        for (int v = 0; v < 5; ++v) {
            const uint32_t firmware = 0x100u + static_cast<uint32_t>(v);
            auto object = Make(model, firmware);
            ASSERT_EQ(object->GetBoardInformation().firmwareVersion, firmware) << model.name;
            EXPECT_EQ(object->UseCheckSum(), row->checksum[v] == '1') << model.name << " fw " << std::hex << firmware;
            EXPECT_EQ(object->UseRequestAck(), row->requestAck[v] == '1') << model.name << " fw " << std::hex << firmware;
            EXPECT_EQ(object->GetFECTypeBytes(), row->fecTypeBytes[v] - '0') << model.name << " fw " << std::hex << firmware;
        }
    }
}

TEST_F(FamilyOneSmallOperations, UnreportedPam4AvailabilityTakesTheModelsDefault) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        const bool dModel = model.id == ModelId::AlderD || model.id == ModelId::MapleD;
        EXPECT_EQ(model.make(nullptr)->GetDefaultPAM4Availability(), dModel ? 2u : 3u) << model.name;
        for (uint64_t reported : {uint64_t{0xFFFF}, uint64_t{1}}) {
            ztsim::Profile profile = BoardProfile(model.board, model.channels);
            profile.capabilityWords[40] = reported;
            Sim().SetProfile(profile);
            auto object = model.make(Connection());
            unsigned long words[kFWOptionWordCount] = {};
            ASSERT_TRUE(object->ReadFWOptions(words, false)) << model.name;
            EXPECT_EQ(words[40], reported == 0xFFFF ? (dModel ? 2u : 3u) : reported) << model.name;
        }
    }
}

TEST_F(FamilyOneSmallOperations, CdrLockReadsOneByteAndLeavesTheStatus) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        auto object = Make(model);
        ModelView view(*object, model.id);
        Sim().WithMemory([](ztsim::SimMemory& memory) { memory.SetByte(0x14062, 0xA5); });
        view.errorStatus = kStatusOutOfRange;
        Sim().ClearLog();
        int lock = -1;
        ASSERT_TRUE(object->GetCDRLock(2, lock, true)) << model.name;
        EXPECT_EQ(lock, 0xA5) << model.name;
        EXPECT_EQ(view.errorStatus, kStatusOutOfRange) << model.name;
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 1u) << model.name;
        ASSERT_EQ(requests[0].blocks.size(), 1u) << model.name;
        EXPECT_FALSE(requests[0].write);
        EXPECT_EQ(requests[0].blocks[0].address, 0x14062u) << model.name;
        EXPECT_EQ(requests[0].blocks[0].length, 1) << model.name;
    }
}

TEST_F(FamilyOneSmallOperations, CdrLockRefusals) {
    auto object = Make(FamilyOneModels()[0]);
    ModelView view(*object, ModelId::AlderB);
    view.errorStatus = kStatusClockFailed;
    Sim().ClearLog();
    int lock = 7;
    // Channels outside the 16 a record holds are never read.
    EXPECT_FALSE(object->GetCDRLock(-1, lock, false));
    EXPECT_FALSE(object->GetCDRLock(16, lock, false));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(lock, 7);
    // Channels beyond the model's four up to 15 are read as asked.
    EXPECT_TRUE(object->GetCDRLock(15, lock, false));
    const int rule = FailReadOf(0x14060);
    EXPECT_FALSE(object->GetCDRLock(0, lock, false));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(view.errorStatus, kStatusClockFailed);
}

TEST_F(FamilyOneSmallOperations, VgaGainSwitchesTheReadoutOnPausesAndReads) {
    struct Row {
        const char* name;
        bool controlReadFails;
        bool writeBackFails;
        bool gainReadFails;
    };
    const Row rows[] = {{"all answered", false, false, false},
                        {"control read fails", true, false, false},
                        {"write-back fails", false, true, false},
                        {"gain read fails", false, false, true}};
    for (const Row& row : rows) {
        auto object = Make(FamilyOneModels()[6]);
        ASSERT_EQ(std::string(FamilyOneModels()[6].name), "MapleE");
        ModelView view(*object, ModelId::MapleE);
        Sim().ClearFaults();
        Sim().WithMemory([](ztsim::SimMemory& memory) {
            memory.SetWord(0x14001, 0x0102);
            memory.SetWord(0x16BF4 + 2 * 3, 0xBEEF);
        });
        const int controlRule = row.controlReadFails ? FailReadOf(0x14001) : -1;
        const int gainRule = row.gainReadFails ? FailReadOf(0x16BFA) : -1;
        int writeRule = -1;
        if (row.writeBackFails) {
            ztsim::FaultRule rule;
            rule.onBlockAddress = 0x14001;
            rule.onBlockDirection = ztsim::BlockDirection::Write;
            writeRule = Sim().AddFault(rule);
        }
        view.errorStatus = kStatusNotSupported;
        Sim().ClearLog();
        pacing_.Clear();
        int gain = -1;
        EXPECT_EQ(object->GetVGAgain(3, gain, true), !row.gainReadFails) << row.name;
        if (!row.gainReadFails) {
            EXPECT_EQ(gain, 0xBEEF) << row.name;
        }
        EXPECT_EQ(view.errorStatus, kStatusNotSupported) << row.name;
        EXPECT_EQ(pacing_.Pauses(), (std::vector<std::chrono::microseconds>{std::chrono::milliseconds(100)})) << row.name;
        const auto requests = Requests();
        const size_t expected = row.controlReadFails ? 2 : 3;
        ASSERT_EQ(requests.size(), expected) << row.name;
        EXPECT_EQ(requests.front().blocks[0].address, 0x14001u) << row.name;
        if (!row.controlReadFails) {
            EXPECT_TRUE(requests[1].write) << row.name;
            EXPECT_EQ(requests[1].blocks[0].address, 0x14001u) << row.name;
            EXPECT_EQ(requests[1].blocks[0].Value(), 0x2102) << row.name;
        }
        EXPECT_FALSE(requests.back().write) << row.name;
        EXPECT_EQ(requests.back().blocks[0].address, 0x16BFAu) << row.name;
        EXPECT_EQ(requests.back().blocks[0].length, 2) << row.name;
        for (int rule : {controlRule, gainRule, writeRule}) {
            EXPECT_EQ(Sim().FaultFired(rule), rule >= 0 ? 1 : 0) << row.name;
        }
    }
}

TEST_F(FamilyOneSmallOperations, VgaGainRefusesChannelsOutsideTheRecords) {
    auto object = Make(FamilyOneModels()[6]);
    Sim().ClearLog();
    int gain = 5;
    EXPECT_FALSE(object->GetVGAgain(16, gain, false));
    EXPECT_FALSE(object->GetVGAgain(-1, gain, false));
    EXPECT_EQ(gain, 5);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(pacing_.Pauses().empty());
}

TEST_F(FamilyOneSmallOperations, WriteAddressSendsOnePlainWriteBlock) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        auto object = Make(model);
        ModelView view(*object, model.id);
        view.errorStatus = kStatusNotSupported;
        Sim().ClearLog();
        unsigned short words[] = {0x1234, 0xABCD};
        ASSERT_TRUE(object->WriteAddress(0x150E, words, 2)) << model.name;
        EXPECT_EQ(view.errorStatus, kStatusFailed) << model.name;
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u) << model.name;
        EXPECT_EQ(log[0].mode, 0x00) << model.name;
        const auto requests = Requests();
        ASSERT_EQ(requests[0].blocks.size(), 1u) << model.name;
        EXPECT_EQ(requests[0].blocks[0].address, 0x150Eu) << model.name;
        EXPECT_EQ(requests[0].blocks[0].words, (std::vector<uint16_t>{0x1234, 0xABCD})) << model.name;
    }
}

TEST_F(FamilyOneSmallOperations, WriteAddressFailures) {
    auto object = Make(FamilyOneModels()[1]);
    ModelView view(*object, ModelId::AlderD);
    Sim().ClearLog();
    view.errorStatus = kStatusNotSupported;
    EXPECT_FALSE(object->WriteAddress(0x150E, nullptr, 2));
    EXPECT_EQ(view.errorStatus, kStatusFailed);
    EXPECT_TRUE(Requests().empty());
    ztsim::FaultRule rule;
    rule.onBlockAddress = 0x1516;
    const int id = Sim().AddFault(rule);
    unsigned short word = 1;
    view.errorStatus = kStatusNotSupported;
    EXPECT_FALSE(object->WriteAddress(0x1516, &word, 1));
    EXPECT_EQ(Sim().FaultFired(id), 1);
    EXPECT_EQ(view.errorStatus, kStatusFailed);
}

TEST_F(FamilyOneSmallOperations, GetInfoFillsTheCallersRecordOnly) {
    for (const FamilyOneModel& model : FamilyOneModels()) {
        auto fresh = Make(model, 0x000103);
        ModelView freshView(*fresh, model.id);
        BoardInfo info{};
        freshView.errorStatus = kStatusNotSupported;
        // GetInfo is a member of the table-driven classes, not of the generic instrument.
        const bool read = static_cast<TableModel&>(*fresh).GetInfo(info);
        ASSERT_TRUE(read) << model.name;
        EXPECT_EQ(info.boardId, model.board) << model.name;
        EXPECT_EQ(info.firmwareVersion, 0x000103u) << model.name;
        EXPECT_EQ(freshView.errorStatus, kStatusFailed) << model.name;
        // The object's own cache stays unread: its answers still see no firmware.
        EXPECT_EQ(freshView.board.firmwareVersion, 0u) << model.name;
    }
}

} // namespace
