// Clock synthesizer programs that do not go through, wherever an operation programs one: the line
// rate's LMX2582 and Si5346, the clean-clock synthesizer, the external reference, BirchE's FEC
// setter, the jitter enables that retune and the resets. Each answers false with status 9 and
// makes nothing active that was not programmed. Also the jitter enables that have no line rate to
// retune for.

#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "link/RegisterMap.h"
#include "models/operations/SynthesizerTransfer.h"
#include "sim/SimBoards.h"
#include "sim/SimLmx2582.h"
#include "sim/SimSi5346.h"
#include "tests/models/ModeSetterFixture.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using namespace zttest;
using Config = ZT::BertAcquisitionManager::ConfigurationSettings;

constexpr int32_t kEarlier = kStatusInvalidCalibration;
constexpr int64_t kNoFault = -1;
constexpr int kLmxValues = Reg::kLmxValues;
constexpr int kLmxRegisters = Reg::kLmxRegisters;
constexpr int kCleanClockValues = Reg::kLmx3Values;
constexpr int kSi5346Values = static_cast<int>(ztsim::SimSi5346::kValueBlock);
constexpr double kFrom = 53.125; // the active line rate before a change
constexpr double kTo = 26.5625;  // the line rate asked for

class SynthesizerFailures : public ModeSetterTest {
protected:
    // The model on its board as the simulator plays it (every capability, ready at once), of
    // hardware revision `revision`, its capability words read and its re-application recorded.
    Subject Start(const char* name, uint16_t revision = 0) {
        const ModelCase& model = ModelNamed(name);
        ztsim::Profile profile = ztsim::BoardProfile(*ztsim::FindBoard(model.board));
        profile.hardwareRevision = revision;
        Subject s = MakeOn(profile, model.make, name);
        s.active->lineRate = kFrom;
        s.pending->lineRate = kTo;
        s.active->clockSource = s.pending->clockSource = IBERT_CLOCKSOURCE::INTERNAL;
        s.active->eyeMode = s.pending->eyeMode = PAM4;
        return s;
    }

    // The first address of every write request after the `occurrence`-th (1-based) that carried
    // `fault`; of every write request when there is no fault.
    std::vector<int> WritesAfter(int64_t fault, int occurrence) {
        const auto requests = Requests();
        size_t from = 0;
        if (fault != kNoFault) {
            int seen = 0;
            from = requests.size();
            for (size_t i = 0; i < requests.size() && from == requests.size(); ++i) {
                if (requests[i].Has(static_cast<int>(fault)) && ++seen == occurrence) from = i + 1;
            }
            EXPECT_LT(from, requests.size() + 1);
        }
        std::vector<int> firsts;
        for (size_t i = from; i < requests.size(); ++i) {
            if (requests[i].write && !requests[i].blocks.empty()) firsts.push_back(requests[i].blocks[0].registerNumber);
        }
        return firsts;
    }
};

struct FailureCase {
    const char* name;
    const char* model;
    uint16_t revision;
    std::function<void(Subject&)> arrange;
    int64_t fault;          // its request is left unanswered; kNoFault: the numbers give no program
    int occurrence;         // which request carrying it (1-based)
    std::function<bool(Subject&)> act;
    std::vector<int> after; // the first address of each write request after the failed one
    std::function<void(Subject&, ztsim::SimInstrument&)> nothingActive;
};

bool LineRate(Subject& s) {
    double rate = kTo;
    return s->SetLinerate(&rate, true);
}

void RateNotActive(Subject& s, ztsim::SimInstrument&) {
    EXPECT_EQ(s.active->lineRate, kFrom);
    EXPECT_TRUE(s.reApplies->empty());
}

void SourceStaysInternal(Subject& s, ztsim::SimInstrument&) {
    EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::INTERNAL);
    EXPECT_TRUE(s.reApplies->empty());
}

// A flag of the active copy that must not be on.
std::function<void(Subject&, ztsim::SimInstrument&)> StaysOff(bool Config::*flag) {
    return [flag](Subject& s, ztsim::SimInstrument&) { EXPECT_FALSE((*s.active).*flag); };
}

// A source switched off is off on the instrument and in the active copy, retuned or not.
std::function<void(Subject&, ztsim::SimInstrument&)> SwitchedOff(bool Config::*flag, int reg) {
    return [flag, reg](Subject& s, ztsim::SimInstrument& sim) {
        EXPECT_FALSE((*s.active).*flag);
        EXPECT_EQ(sim.Word(reg), 0);
        EXPECT_EQ(sim.Word(Reg::kJitterOn), 0);
    };
}

// One source on in both copies, the others off.
std::function<void(Subject&)> On(bool Config::*flag) {
    return [flag](Subject& s) { (*s.active).*flag = (*s.pending).*flag = true; };
}

void ResetLeavesTheRate(Subject& s, ztsim::SimInstrument&) {
    EXPECT_EQ(s.active->lineRate, kFrom);
    EXPECT_EQ(s.active->clockMode, IBERT_CLOCKMODE::MONITORCLK_CH4toCH7);
    EXPECT_EQ(s.active->fecMode, IBERT_FECMODE(3));
}

TEST_F(SynthesizerFailures, EachFailedProgramAnswersNineAndMakesNothingActive) {
    using C = Config;
    const auto nothing = [](Subject&) {};
    const auto cleanClock = [](Subject& s) {
        s.pending->clockMode = IBERT_CLOCKMODE::CleanCLK;
        s.active->divider = 2;
    };
    const auto fecOff = [](Subject& s) { s.pending->lineRate = s.active->lineRate = 25.0; };
    const auto resetFrom = [](Subject& s) {
        s.active->clockMode = IBERT_CLOCKMODE::MONITORCLK_CH4toCH7;
        s.active->fecMode = IBERT_FECMODE(3);
    };
    const auto external = [](double mhz) {
        return [mhz](Subject& s) { return s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, mhz); };
    };
    // The value word follows the enable, so that switching off leaves every jitter word 0.
    const auto pm = [](int enable) { return [enable](Subject& s) { return s->EnablePM(enable, enable, false); }; };
    const auto fm = [](int enable) { return [enable](Subject& s) { return s->EnableFM(enable, enable, false); }; };
    const auto pmRj = [](int enable) { return [enable](Subject& s) { return s->EnablePMRJ(enable, true); }; };
    const auto fmRj = [](int enable) { return [enable](Subject& s) { return s->EnableFMRJ(enable, true); }; };
    const auto reset = [](Subject& s) { return s->ResetConfigToDefault(false); };
    const FailureCase cases[] = {
        // The line rate stops at the program, before the code, the mode word and the rate register.
        {"BirchE line rate, LMX2582", "BirchE", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"HazelEL line rate, LMX2582", "HazelEL", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"MapleELN line rate, LMX2582", "MapleELN", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"SpruceFX line rate, LMX2582", "SpruceFX", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"AlderXF line rate, LMX2582", "AlderXF", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"MapleEN line rate, LMX2582", "MapleEN", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"AlderXEN line rate, LMX2582", "AlderXEN", 0, nothing, kLmxValues, 1, LineRate, {}, RateNotActive},
        {"BirchE line rate, Si5346", "BirchE", 0, nothing, kSi5346Values, 1, LineRate, {}, RateNotActive},
        {"Cedar line rate, Si5346", "Cedar", 0, nothing, kSi5346Values, 1, LineRate, {}, RateNotActive},
        {"MapleELN line rate, clean-clock synthesizer", "MapleELN", kCleanClockRevision, cleanClock,
         kCleanClockValues, 1, LineRate, {}, RateNotActive},
        // AlderXEN's jitter switch-off programs the same synthesizer; the second program is the first
        // disable's. The line rate goes no further than the switch-off.
        {"AlderXEN line rate, jitter switch-off", "AlderXEN", 0, nothing, kLmxValues, 2, LineRate,
         {Reg::kClockMode, Reg::kClockMode, kLmxRegisters, kLmxValues, Reg::kClockMode, Reg::kClockMode,
          Reg::kClockMode, kLmxRegisters, kLmxValues, Reg::kClockMode, Reg::kClockMode, kLmxRegisters, kLmxValues,
          Reg::kClockMode},
         RateNotActive},
        // An external reference the synthesizer cannot run from, or whose program is refused: no
        // strobe after it, and the source stays as it was.
        {"MapleELN reference of 1e-300 MHz", "MapleELN", 0, nothing, kNoFault, 0, external(1e-300),
         {Reg::kClockSourceLmx}, SourceStaysInternal},
        {"AlderXF reference of 1e-300 MHz", "AlderXF", 0, nothing, kNoFault, 0, external(1e-300), {},
         SourceStaysInternal},
        {"MapleELN reference program refused", "MapleELN", 0, nothing, kLmxValues, 1, external(100.0), {},
         SourceStaysInternal},
        {"AlderXF reference program refused", "AlderXF", 0, nothing, kLmxValues, 1, external(100.0), {},
         SourceStaysInternal},
        // BirchE's FEC setter: nothing after its Si5346.
        {"BirchE FEC mode", "BirchE", 0, fecOff, kSi5346Values, 1,
         [](Subject& s) { return s->SetFECMode(IBERT_FECMODE(3), FEC_Idle, true); }, {}, StaysOff(&C::fecEnabled)},
        // Switching on: the synthesizer follows the jitter writes and the source does not count as on.
        {"AlderXF PM on", "AlderXF", 0, nothing, kLmxValues, 1, pm(1), {}, StaysOff(&C::pmEnable)},
        {"AlderXF FM on", "AlderXF", 0, nothing, kLmxValues, 1, fm(1), {}, StaysOff(&C::fmEnable)},
        {"AlderXEN PM RJ on", "AlderXEN", 0, nothing, kLmxValues, 1, pmRj(1), {}, StaysOff(&C::pmRjEnable)},
        {"AlderXEN FM RJ on", "AlderXEN", 0, nothing, kLmxValues, 1, fmRj(1), {}, StaysOff(&C::fmRjEnable)},
        // Switching off: the synthesizer goes first, the injection goes off all the same.
        {"AlderXF PM off", "AlderXF", 0, On(&C::pmEnable), kLmxValues, 1, pm(0), {Reg::kJitterOn},
         SwitchedOff(&C::pmEnable, Reg::kPmEnable)},
        {"AlderXF FM off", "AlderXF", 0, On(&C::fmEnable), kLmxValues, 1, fm(0), {Reg::kJitterOn},
         SwitchedOff(&C::fmEnable, Reg::kFmEnable)},
        {"AlderXEN PM RJ off", "AlderXEN", 0, On(&C::pmRjEnable), kLmxValues, 1, pmRj(0), {Reg::kClockMode},
         SwitchedOff(&C::pmRjEnable, Reg::kPmRjEnable)},
        {"AlderXEN FM RJ off", "AlderXEN", 0, On(&C::fmRjEnable), kLmxValues, 1, fmRj(0), {Reg::kClockMode},
         SwitchedOff(&C::fmRjEnable, Reg::kFmRjEnable)},
        // The resets: a failed step ends the run's traffic.
        {"MapleELN reset", "MapleELN", 0, resetFrom, kLmxValues, 1, reset, {}, ResetLeavesTheRate},
        {"AlderXF reset", "AlderXF", 0, resetFrom, kLmxValues, 1, reset, {}, ResetLeavesTheRate},
        {"MapleEN reset", "MapleEN", 0, resetFrom, kLmxValues, 1, reset, {}, ResetLeavesTheRate},
        {"AlderXEN reset", "AlderXEN", 0, resetFrom, kLmxValues, 1, reset, {}, ResetLeavesTheRate},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = Start(c.model, c.revision);
        c.arrange(s);
        *s.errorStatus = kEarlier;
        int rule = -1;
        if (c.fault != kNoFault) {
            ztsim::FaultRule fault;
            fault.fault = ztsim::Fault::NoReply;
            fault.onBlockAddress = c.fault;
            fault.onBlockDirection = ztsim::BlockDirection::Write;
            fault.onOccurrence = c.occurrence;
            rule = Sim().AddFault(fault);
        }
        ztsim::SimLmx2582 lmx(Sim());
        EXPECT_FALSE(c.act(s));
        if (rule >= 0) {
            EXPECT_EQ(Sim().FaultFired(rule), 1);
        } else {
            EXPECT_TRUE(lmx.Programs().empty()); // nothing to send
            EXPECT_EQ(Sim().CountWrites(kLmxRegisters), 0);
        }
        EXPECT_EQ(*s.errorStatus, kStatusClockFailed);
        EXPECT_EQ(WritesAfter(c.fault, c.occurrence), c.after);
        c.nothingActive(s, Sim());
    }
}

// A refused external reference is not kept: after an external reference of 100 MHz was taken,
// one of 1e-300 MHz is refused, and the next line rate still runs the synthesizer from 100 MHz.
TEST_F(SynthesizerFailures, ARefusedExternalReferenceIsNotKeptForTheNextLineRate) {
    for (const char* name : {"MapleELN", "AlderXF"}) {
        SCOPED_TRACE(name);
        Subject s = Start(name);
        ASSERT_TRUE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 100.0));
        EXPECT_FALSE(s->SetClockSource(IBERT_CLOCKSOURCE::EXTERNAL, false, 1e-300));
        EXPECT_EQ(*s.errorStatus, kStatusClockFailed);
        EXPECT_EQ(s.active->clockSource, IBERT_CLOCKSOURCE::EXTERNAL); // the 100 MHz one, still
        ztsim::SimLmx2582 lmx(Sim());
        EXPECT_TRUE(LineRate(s));
        ASSERT_EQ(lmx.Programs().size(), 1u);
        const auto mhz = lmx.Programs()[0].OutputMHz(100.0);
        ASSERT_TRUE(mhz.has_value());
        EXPECT_NEAR(*mhz, 156.25, 1e-6); // 26.5625 takes the fixed output on both
        EXPECT_EQ(s.active->lineRate, kTo);
    }
}

// Switching a source on where a synthesizer follows it needs a pending line rate that has an
// output: without one the enable is refused with 4 before anything is sent, and the flags stay.
// (Programming an output of 0 in its place, as the enable once did, clocks nothing.) Switching
// off still switches the injection off, and tells that the synthesizer could not follow.
TEST_F(SynthesizerFailures, JitterEnablesWithoutALineRateAreRefused) {
    using Enable = std::function<bool(Subject&)>;
    const struct {
        const char* name;
        const char* model;
        Enable enable;
        bool Config::*flag;
    } enables[] = {
        {"AlderXF PM", "AlderXF", [](Subject& s) { return s->EnablePM(1, 1, false); }, &Config::pmEnable},
        {"AlderXF FM", "AlderXF", [](Subject& s) { return s->EnableFM(1, 1, false); }, &Config::fmEnable},
        {"AlderXEN PM RJ", "AlderXEN", [](Subject& s) { return s->EnablePMRJ(1, true); },
         &Config::pmRjEnable},
        {"AlderXEN FM RJ", "AlderXEN", [](Subject& s) { return s->EnableFMRJ(1, true); },
         &Config::fmRjEnable},
    };
    const double rates[] = {0.0, -26.5625, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (const auto& e : enables) {
        for (double rate : rates) {
            SCOPED_TRACE(std::string(e.name) + " at " + std::to_string(rate));
            Subject s = Start(e.model);
            s.pending->lineRate = rate;
            *s.errorStatus = kEarlier;
            EXPECT_FALSE(e.enable(s));
            EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_FALSE((*s.pending).*e.flag);
            EXPECT_FALSE((*s.active).*e.flag);
        }
    }
    Subject s = Start("AlderXF");
    s.pending->lineRate = std::numeric_limits<double>::quiet_NaN();
    s.active->pmEnable = s.pending->pmEnable = true;
    EXPECT_FALSE(s->EnablePM(0, 0, false));
    EXPECT_EQ(*s.errorStatus, kStatusClockFailed);
    EXPECT_EQ(Sim().CountWrites(kLmxRegisters), 0);
    EXPECT_EQ(Sim().Word(Reg::kPmEnable), 0);
    EXPECT_FALSE(s.active->pmEnable);
}

} // namespace
