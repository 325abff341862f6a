// The channel setters of MapleEN and AlderXEN against the simulated instrument: limits and the
// refusal statuses of each model, the status the lock and histogram reads leave, the error rate,
// the user pattern, the DSP-mode plans, the taps writer, the amplitude at its calibrated ends, the
// tap optimisation and the apply-to-all plans.

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "models/operations/ErrorRatePlan.h"
#include "sim/SimFamilyThree.h"
#include "tests/support/ApplyToAllRecording.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegisterTraffic.h"
#include "tests/support/ViewedModelFixture.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ErrorStruct;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using Pauses = std::vector<microseconds>;

constexpr ModelId kMaple = ModelId::MapleEN;
constexpr ModelId kAlder = ModelId::AlderXEN;
constexpr int32_t kEarlier = kStatusClockFailed;

class FamilyThreeChannels : public zttest::ViewedModelTest {
protected:
    using Subject = zttest::ViewedModel;
    // A model that has read its capability words: patterns 0-19 but not 5, no inversion on
    // channel 1, insertion modes 0, 2, 3 and 5, DSP modes 0 and 1.
    Subject Ready(ModelId id) {
        const zttest::FamilyOneModel& kind = zttest::FamilyThree(id);
        ztsim::Profile p = ztsim::FamilyThreeProfile(kind.board);
        p.capabilityWords[13] = 0x3;
        p.capabilityWords[20] = p.capabilityWords[21] = 0xFFFFF & ~uint64_t{1u << 5};
        p.capabilityWords[22] = p.capabilityWords[25] = ~uint64_t{2};
        p.capabilityWords[37] = p.capabilityWords[38] = 0x2D;
        Sim().ClearFaults();
        return MakeReady(kind, p, kEarlier);
    }
};

TEST_F(FamilyThreeChannels, CdrLockForms) {
    Subject maple = Ready(kMaple);
    Sim().WriteMemory(0x14060 + 2, {0x05});
    int lock = -1;
    EXPECT_TRUE(maple->GetCDRLock(2, lock, false));
    EXPECT_EQ(lock, 5);
    bool flag = true;
    EXPECT_FALSE(maple->GetCDRLock(2, flag, false));
    NoReplyAt(0x14060 + 2);
    lock = 77;
    EXPECT_FALSE(maple->GetCDRLock(2, lock, false));
    EXPECT_EQ(lock, 77);  // a failed read leaves the value alone

    Subject alder = Ready(kAlder);
    Sim().WriteMemory(0x14060 + 1, {0x02});
    flag = false;
    EXPECT_TRUE(alder->GetCDRLock(1, flag, false));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(alder->GetCDRLock(1, lock, false));
}

// The lock and histogram reads set 1 first, as every operation of these models does: a failed
// read after an earlier refusal reports itself, not the refusal.
TEST_F(FamilyThreeChannels, ReadsReportTheirOwnOutcome) {
    struct Case {
        const char* name;
        ModelId model;
        int address;
        std::function<bool(IBert&)> read;
    };
    const Case cases[] = {
        {"MapleEN lock byte", kMaple, 0x14060 + 2, [](IBert& b) { int lock = 0; return b.GetCDRLock(2, lock, false); }},
        {"AlderXEN lock flag", kAlder, 0x14060 + 2, [](IBert& b) { bool lock = false; return b.GetCDRLock(2, lock, false); }},
        {"MapleEN histogram", kMaple, 0x140D0 + 640 * 2,
         [](IBert& b) { unsigned int bins[160] = {}; return b.ReadHistogramData(2, bins); }},
        {"AlderXEN histogram", kAlder, 0x140D0 + 640 * 2,
         [](IBert& b) { unsigned int bins[160] = {}; return b.ReadHistogramData(2, bins); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Ready(c.model);
        for (bool answered : {true, false}) {
            ASSERT_FALSE(s->SetMainTap(2, 1001, false));
            ASSERT_EQ(s.View().errorStatus, kStatusOutOfRange);
            const int rule = answered ? -1 : NoReplyAt(c.address, ztsim::BlockDirection::Read);
            EXPECT_EQ(c.read(*s.object), answered);
            EXPECT_EQ(s.View().errorStatus, kStatusFailed);
            if (!answered) {
                EXPECT_EQ(Sim().FaultFired(rule), 1);
            }
        }
    }
}

} // namespace
