// The FEC mode and the monitor-clock channel of MapleEN and AlderXEN: the FEC mode by model and
// apply flag on the exchange log (mode-register bit, strobe, re-application, active copy, status),
// its refusals before any traffic, its waits and failures.

#include "models/RegisterMap.h"
#include "tests/models/ModeSetterFixture.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace zttest;
using namespace ZT::BertAcquisitionManager;
using namespace std::chrono_literals;

// A status none of these setters writes: an answer that keeps it left the status alone.
constexpr int32_t kEarlier = kStatusInvalidCalibration;
constexpr uint16_t kOtherBits = 0x0900;

const auto kEverything = Words({{FWOPT_EYE_MODES, 0xFFFF},
                                {FWOPT_CLOCK_MODES, 0xFFFF},
                                {FWOPT_CLOCK_SOURCES, 1},
                                {FWOPT_FEC_AVAILABLE, 1},
                                {FWOPT_FEC_MODES_NRZ_LOW, kAllBits},
                                {FWOPT_FEC_MODES_PAM4_LOW, kAllBits},
                                {FWOPT_FEC_MODES_NRZ_HIGH, kAllBits},
                                {FWOPT_FEC_MODES_PAM4_HIGH, kAllBits},
                                {FWOPT_SHALLOW_LOOPBACK, 1}});

// Strobe and re-application whatever the apply flag says (W), or only with it (A).
enum Policy { W, A };

struct ModeChange : FieldChange {
    uint16_t bit;           // the mode-register bit the change sets
    unsigned short mask;    // the re-application's mask
    Policy policy[2];       // MapleEN, AlderXEN
    Pauses pauses;          // the wait on an instrument ready at once
};

const std::vector<ModeChange>& ModeChanges() {
    static const std::vector<ModeChange> changes = {
        {{"FEC mode",
          [](Subject& s, bool apply) {
              s.active->fecEnabled = s.pending->fecEnabled = false;
              return s->SetFECMode(static_cast<IBERT_FECMODE>(3), static_cast<IBERT_FECPATTERN>(0), apply);
          },
          [](const zb::ConfigurationSettings& c) { return c.fecEnabled && c.fecMode == 3 && c.fecLinkMask != 0; }},
         Reg::kModeFec, 0xFFFF, {W, A}, {2s}},
    };
    return changes;
}

class FamilyThreeModes : public ModeSetterTest {
protected:
    // A model on an instrument with every capability, in PAM4 at 26.5625 GBd, status kEarlier.
    Subject Start(const ModelCase& model, const std::array<uint64_t, 65>& words = kEverything,
                  int readyAfterReads = 0) {
        Subject s = Make(model, words, readyAfterReads);
        s.active->lineRate = s.pending->lineRate = 26.5625;
        s.active->eyeMode = s.pending->eyeMode = PAM4;
        SetModeRegister(kOtherBits);
        *s.errorStatus = kEarlier;
        return s;
    }
    // The addresses of each request that writes a common configuration register.
    Blocks ConfigurationWrites() {
        Blocks writes;
        for (const auto& request : Requests()) {
            if (request.write && !request.blocks.empty() && request.blocks[0].registerNumber < 0x10000) {
                writes.push_back(BlockAddresses(request));
            }
        }
        return writes;
    }
    bool Silent() {
        for (const auto& request : Requests()) {
            if (request.write || !request.blocks.empty()) return false;
        }
        return true;
    }
};

// ---- One table: operation x model x apply -----------------------------------------------------

TEST_F(FamilyThreeModes, FecModeByModelAndApplyFlag) {
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const ModeChange& change : ModeChanges()) {
            for (bool apply : {false, true}) {
                SCOPED_TRACE(std::string(models[m].name) + " " + change.name + (apply ? " with apply" : " without"));
                Subject s = Start(models[m]);
                ASSERT_TRUE(change.run(s, apply));
                const bool due = change.policy[m] == W || apply;
                EXPECT_EQ(ConfigurationWrites(),
                          (Blocks{due ? std::vector<int>{Reg::kModeRegister, Reg::kApplyStrobe}
                                      : std::vector<int>{Reg::kModeRegister}}));
                EXPECT_EQ(ModeWrites(), (std::vector<uint16_t>{static_cast<uint16_t>(kOtherBits | change.bit)}));
                ASSERT_EQ(s.reApplies->size(), due ? 1u : 0u);
                if (due) {
                    EXPECT_EQ(s.reApplies->front().mask, change.mask);
                }
                // The readiness poll after the change (ready at once), after the FEC mode's pause.
                EXPECT_EQ(Sim().ReadinessReads(), 1);
                EXPECT_EQ(pacing_.Pauses(), change.pauses);
                EXPECT_TRUE(change.holdsNew(*s.active));
                // The readiness query leaves 1, also after the eye mode, which writes no status itself.
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

TEST_F(FamilyThreeModes, FecModeIsNotActiveBeforeAFailedReApplication) {
    for (const ModelCase& model : FamilyThreeCases()) {
        for (const ModeChange& change : ModeChanges()) {
            SCOPED_TRACE(std::string(model.name) + " " + change.name);
            Subject s = Start(model);
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(s, change));
        }
    }
}

// ---- Refusals before any traffic ----------------------------------------------------------------

TEST_F(FamilyThreeModes, FecRefusalsSendNothingAndReportEachModelsStatus) {
    const auto fec = [](int32_t mode) {
        return [mode](Subject& s) {
            return s->SetFECMode(static_cast<IBERT_FECMODE>(mode), static_cast<IBERT_FECPATTERN>(0), true);
        };
    };
    const struct Row {
        const char* name;
        std::array<uint64_t, 65> words;
        IBERT_EYEMODE_POPLAR activeEye;
        std::function<bool(Subject&)> call;
        bool result[2];
        int32_t status[2]; // MapleEN, AlderXEN
    } rows[] = {
        {"FEC mode -2", kEverything, PAM4, fec(-2), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode INT_MIN", kEverything, PAM4, fec(INT_MIN), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC mode 12", kEverything, PAM4, fec(12), {false, false}, {kStatusFailed, kStatusNotSupported}},
        {"FEC without availability", Words({{FWOPT_FEC_MODES_PAM4_LOW, kAllBits}}), PAM4, fec(3), {false, false},
         {kStatusFailed, kStatusNotSupported}},
        {"FEC mode not in the regime word", Words({{FWOPT_FEC_AVAILABLE, 1}, {FWOPT_FEC_MODES_PAM4_LOW, ~8ull}}),
         PAM4, fec(3), {false, false}, {kStatusFailed, kStatusNotSupported}},
        // Neither can carry out a FEC mode in NRZ: both refuse it as not supported.
        {"FEC mode in NRZ", kEverything, NRZ, fec(3), {false, false}, {kStatusNotSupported, kStatusNotSupported}},
    };
    const auto& models = FamilyThreeCases();
    for (size_t m = 0; m < models.size(); ++m) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(models[m].name) + ": " + row.name);
            Subject s = Start(models[m], row.words);
            s.active->eyeMode = s.pending->eyeMode = row.activeEye;
            const zb::ConfigurationSettings before = *s.active;
            EXPECT_EQ(row.call(s), row.result[m]);
            EXPECT_EQ(*s.errorStatus, row.status[m]);
            EXPECT_TRUE(Silent());
            EXPECT_TRUE(pacing_.Pauses().empty());
            EXPECT_TRUE(s.reApplies->empty());
            EXPECT_EQ(std::memcmp(&before, s.active, sizeof before), 0);
        }
    }
}

// ---- Monitor-clock channel -----------------------------------------------------------------------

TEST_F(FamilyThreeModes, MonitorClockChannelWritesItsLowSixteenBits) {
    for (const ModelCase& model : FamilyThreeCases()) {
        SCOPED_TRACE(model.name);
        Subject s = Start(model);
        EXPECT_TRUE(s->SetMonitorClockChannel(0x10005, false));
        EXPECT_EQ(ConfigurationWrites(), (Blocks{{Reg::kMonitorClockChannel}}));
        EXPECT_EQ(Sim().Word(Reg::kMonitorClockChannel), 5);
        EXPECT_EQ(*s.errorStatus, kEarlier);
    }
}

} // namespace
