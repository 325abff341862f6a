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

TEST(FamilyOneDPatternCodes, TypesToCodes) {
    const unsigned short x = 0xFFFF;
    // Generator and checker code of every pattern type, PRBS7 to SSPRQ, then SQ16, 16 and -1.
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1};
    const unsigned short generator[] = {0, 10, 1, 2, 9, 3, 16, 4, 5, 11, 8, 12, 13, 14, 15, x, x, x};
    const unsigned short checker[] = {0, x, 1, 2, 9, 3, 16, 4, 5, x, x, x, x, x, x, x, x, x};
    AlderD alderD;
    MapleD mapleD;
    for (IBert* model : {static_cast<IBert*>(&alderD), static_cast<IBert*>(&mapleD)}) {
        for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
            const auto type = static_cast<IBERT_PATTERNTYPE>(types[i]);
            EXPECT_EQ(model->GetPatternData(type, true), generator[i]) << "type " << types[i];
            EXPECT_EQ(model->GetPatternData(type, false), checker[i]) << "type " << types[i];
        }
    }
}

TEST(FamilyOneDPatternCodes, CodesToTypes) {
    // Codes 0 to 17 and all ones.
    const unsigned short codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xFFFF};
    const IBERT_PATTERNTYPE generator[] = {PRBS7,  PRBS9_5, PRBS11, PRBS15, PRBS23, PRBS31, PRBS7,
                                           PRBS7,  USERDEFINED, PRBS13, PRBS9_4, PRBS58, JP083B, LIN,
                                           CJT,    SSPRQ,   PRBS16, PRBS7,  PRBS7};
    const IBERT_PATTERNTYPE checker[] = {PRBS7, PRBS9_5, PRBS11, PRBS15, PRBS23, PRBS31, PRBS7,
                                         PRBS7, PRBS7,   PRBS13, PRBS7,  PRBS7,  PRBS7,  PRBS7,
                                         PRBS7, PRBS7,   PRBS16, PRBS7,  PRBS7};
    AlderD alderD;
    MapleD mapleD;
    for (IBert* model : {static_cast<IBert*>(&alderD), static_cast<IBert*>(&mapleD)}) {
        for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
            EXPECT_EQ(model->GetPatternType(codes[i], true), generator[i]) << "code " << codes[i];
            EXPECT_EQ(model->GetPatternType(codes[i], false), checker[i]) << "code " << codes[i];
        }
    }
}

TEST(FamilyOneDPatternCodes, OtherModelsKeepTheInstrumentCoresCodes) {
    IBert generic;
    for (const FamilyOneModel& model : FamilyOneModels()) {
        if (model.id == ModelId::AlderD || model.id == ModelId::MapleD) continue;
        auto object = model.make(nullptr);
        for (int type = -1; type <= 17; ++type) {
            for (bool generator : {true, false}) {
                const auto t = static_cast<IBERT_PATTERNTYPE>(type);
                EXPECT_EQ(object->GetPatternData(t, generator), generic.GetPatternData(t, generator)) << model.name;
                EXPECT_EQ(object->GetPatternType(static_cast<unsigned short>(type), generator),
                          generic.GetPatternType(static_cast<unsigned short>(type), generator))
                    << model.name;
            }
        }
    }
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

} // namespace
