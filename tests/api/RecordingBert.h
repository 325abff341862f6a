#ifndef ZT_TESTS_API_RECORDINGBERT_H
#define ZT_TESTS_API_RECORDINGBERT_H

// A test model that notes every call of the noise, jitter, FEC-link, module-cage and line
// operations with the arguments it received, answers what the test tells it, and writes fixed
// readings into its out-arguments. Also: pacing that runs a test's hook at each pause, and the
// number of FEC-link lock reads the simulator saw; a record connected with such a model.

#include "core/IBert.h"
#include "sim/SimInstrument.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/PacingRecorder.h"
#include "tests/support/ProbeBert.h"

#include <functional>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace zttest {

class RecordingBert : public ProbeBert {
public:
    using ProbeBert::ProbeBert;
    using Training = ZT::BertAcquisitionManager::LINK_TRAINING_STATUS;

    // Readings written into the out-arguments of the reading operations.
    static constexpr int kCounter = 41;
    static constexpr int kGain = 17;
    static constexpr int kPowerSpot = -3;
    static constexpr int kCurrent = 250;
    static constexpr int kEpps[4] = {11, 22, 33, 44};
    static constexpr int kTrainingValue = 60; // results[i] = kTrainingValue + i, six of them
    static constexpr Training kTraining = static_cast<Training>(4);
    static constexpr double kBurstRate = 2.75;

    // What every noted operation answers; a false answer leaves `failStatus` behind.
    bool answer = true;
    int32_t failStatus = ZT::BertAcquisitionManager::kStatusNotEnabled;
    bool acquiring = false;

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

    // The guarded setters ask this first; it sets status 1 like the base object.
    bool getDataAcquireStatus() override {
        errorStatus = 1;
        return acquiring;
    }

    bool SetNoiseLinerate(double* rate, bool apply) override {
        return Note("SetNoiseLinerate", rate != nullptr ? *rate : -1.0, apply);
    }
    bool EnableNoise(int channel, bool on, bool apply) override { return Note("EnableNoise", channel, on, apply); }
    bool SetNoiseLevel(int channel, int level, bool apply) override {
        return Note("SetNoiseLevel", channel, level, apply);
    }
    bool SetNoiseTxPattern(int channel, ZT::BertAcquisitionManager::PatternConfig pattern, bool apply) override {
        return Note("SetNoiseTxPattern", channel, static_cast<int>(pattern.patternType), pattern.invert,
                    pattern.carried, apply);
    }
    bool SetShallowLoopback(bool on, bool apply) override { return Note("SetShallowLoopback", on, apply); }
    bool SetNoiseStatus(bool on, bool apply) override { return Note("SetNoiseStatus", on, apply); }
    bool SetNoiseBurstRate(int channel, double rate, double& obtained, bool apply) override {
        obtained = kBurstRate;
        return Note("SetNoiseBurstRate", channel, rate, apply);
    }
    bool SetNoiseAmplitude_mV(int channel, int millivolts, bool apply) override {
        return Note("SetNoiseAmplitude_mV", channel, millivolts, apply);
    }
    bool EnablePM(int on, unsigned short value, bool apply) override { return Note("EnablePM", on, value, apply); }
    bool SetPMamplitude(unsigned short value, bool apply) override { return Note("SetPMamplitude", value, apply); }
    bool SetPMfrequency(unsigned long value, bool apply) override { return Note("SetPMfrequency", value, apply); }
    bool EnablePMRJ(int on, bool apply) override { return Note("EnablePMRJ", on, apply); }
    bool SetPMRJamplitude(unsigned short value, bool apply) override {
        return Note("SetPMRJamplitude", value, apply);
    }
    bool SetPMPhaseShift(unsigned short value, bool apply) override { return Note("SetPMPhaseShift", value, apply); }
    bool SetPMPRBBSamplitude(unsigned short value, bool apply) override {
        return Note("SetPMPRBBSamplitude", value, apply);
    }
    bool SetPMdataSwing(unsigned short value, bool apply) override { return Note("SetPMdataSwing", value, apply); }
    bool SetPMdataPattern(unsigned short value, bool apply) override {
        return Note("SetPMdataPattern", value, apply);
    }
    bool SetPMAmplitudeUI(int value, double frequency, double amplitude, bool apply) override {
        return Note("SetPMAmplitudeUI", value, frequency, amplitude, apply);
    }
    bool SetPMAmplitude_ps(int value, bool apply) override { return Note("SetPMAmplitude_ps", value, apply); }
    bool EnableFM(int on, unsigned short value, bool apply) override { return Note("EnableFM", on, value, apply); }
    bool SetFMamplitude(unsigned short value, bool apply) override { return Note("SetFMamplitude", value, apply); }
    bool SetFMfrequency(unsigned long value, bool apply) override { return Note("SetFMfrequency", value, apply); }
    bool EnableFMRJ(int on, bool apply) override { return Note("EnableFMRJ", on, apply); }
    bool SetFMRJamplitude(unsigned short value, bool apply) override {
        return Note("SetFMRJamplitude", value, apply);
    }
    bool SetFMShift(unsigned short value, bool apply) override { return Note("SetFMShift", value, apply); }
    bool SetFMAmplitude_ps(int value, bool apply) override { return Note("SetFMAmplitude_ps", value, apply); }
    bool SetRateDeviation(int first, int second, bool apply) override {
        return Note("SetRateDeviation", first, second, apply);
    }
    bool SetTXOptimization(short* taps) override {
        taps[0] = -1; // proves the host's own array arrived
        Note("SetTXOptimization", taps[1]);
        return false; // like the shared operation, which always answers false
    }

    bool ConfigureFECLinks(unsigned short mask, bool skipApply, bool apply) override {
        return Note("ConfigureFECLinks", mask, skipApply, apply);
    }
    bool SetCMISMode(int mode, bool apply) override { return Note("SetCMISMode", mode, apply); }
    bool ReadLPModeandResetL(bool& lpMode, bool& resetL, bool flag) override {
        lpMode = true;
        resetL = false;
        return Note("ReadLPModeandResetL", flag);
    }
    bool ReadLPModeandResetandModSelLQDD(bool& lpMode, bool& resetL, bool& modSelL, bool flag) override {
        lpMode = false;
        resetL = true;
        modSelL = true;
        return Note("ReadLPModeandResetandModSelLQDD", flag);
    }
    bool GetInsertionCounter(int& counter, bool flag) override {
        counter = kCounter;
        return Note("GetInsertionCounter", flag);
    }
    bool GetVGAgain(int channel, int& gain, bool flag) override {
        gain = kGain;
        return Note("GetVGAgain", channel, flag);
    }
    bool SetVGAgain(int channel, int first, int second, int third, bool apply) override {
        return Note("SetVGAgain", channel, first, second, third, apply);
    }
    bool SetALBPowerSpot(int selector, int value, bool apply) override {
        return Note("SetALBPowerSpot", selector, value, apply);
    }
    bool ReadALBPowerSpot(int selector, int& value, bool flag) override {
        value = kPowerSpot;
        return Note("ReadALBPowerSpot", selector, flag);
    }
    bool ReadEPPS(int& a, int& b, int& c, int& d, bool flag) override {
        a = kEpps[0];
        b = kEpps[1];
        c = kEpps[2];
        d = kEpps[3];
        return Note("ReadEPPS", flag);
    }
    bool EnableEPPSMonitor(int value, bool flag) override { return Note("EnableEPPSMonitor", value, flag); }
    bool EnableCNAloopback(int on, bool apply) override { return Note("EnableCNAloopback", on, apply); }
    bool ReadCurrent(int& current, bool flag) override {
        current = kCurrent;
        return Note("ReadCurrent", flag);
    }
    bool GetCDRLock(int channel, int& lock, bool flag) override {
        lock = 1;
        return Note("GetCDRLock(int&)", channel, flag);
    }
    bool GetCDRLock(int channel, bool& locked, bool flag) override {
        locked = true;
        return Note("GetCDRLock", channel, flag);
    }
    bool SetMonitorClockChannel(int channel, bool apply) override {
        return Note("SetMonitorClockChannel", channel, apply);
    }
    bool SetDaughterCardType(ZT::BertAcquisitionManager::IBERT_DAUGHTERCARD_TYPE type, bool apply) override {
        return Note("SetDaughterCardType", static_cast<int>(type), apply);
    }
    bool RXautodetect(int channel, bool apply) override { return Note("RXautodetect", channel, apply); }
    bool RXPreCoder(int channel, bool on, bool apply) override { return Note("RXPreCoder", channel, on, apply); }
    bool RXExtendedReach(int channel, bool on, bool apply) override {
        return Note("RXExtendedReach", channel, on, apply);
    }
    bool TXPreCoder(int channel, bool on, bool apply) override { return Note("TXPreCoder", channel, on, apply); }
    bool SetLinkTraining(int channel, int* results, Training& status, bool apply) override {
        for (int i = 0; i < 6; ++i) results[i] = kTrainingValue + i;
        status = kTraining;
        return Note("SetLinkTraining", channel, apply);
    }
    bool SetLineMode(int mode, bool apply) override { return Note("SetLineMode", mode, apply); }

private:
    // Notes "Name(a,b,...)" (bools as 1/0) and answers.
    template <typename... Args>
    bool Note(const char* name, const Args&... args) {
        std::ostringstream text;
        text << name << '(';
        const char* separator = "";
        ((text << separator << args, separator = ","), ...);
        text << ')';
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(text.str());
        }
        if (!answer) {
            errorStatus = failStatus;
        }
        return answer;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Records every pause like PacingRecorder and runs the test's hook with the pause's number
// (1-based) and length.
class HookedPacing : public PacingRecorder {
public:
    using Hook = std::function<void(int number, std::chrono::microseconds duration)>;
    explicit HookedPacing(Hook hook) : hook_(std::move(hook)) {}
    void OnPause(std::chrono::microseconds duration) override {
        PacingRecorder::OnPause(duration);
        hook_(++count_, duration);
    }

private:
    Hook hook_;
    int count_ = 0;
};

// The FEC-link lock block of the monitor.
constexpr uint32_t kLinkLockBlock = 0x14040;

// How many read requests for the FEC-link lock block the simulator answered.
inline int LinkLockReads(const ztsim::SimInstrument& sim) {
    int reads = 0;
    for (const auto& request : sim.Log()) {
        if (request.kind != ztsim::RequestKind::StreamRead) continue;
        for (const auto& block : request.blocks) reads += block.address == kLinkLockBlock ? 1 : 0;
    }
    return reads;
}

// A record connected to the simulator with a RecordingBert as its instrument object.
class RecordingTest : public InstanceTest {
protected:
    void SetUp() override {
        InstanceTest::SetUp();
        models_.Use<RecordingBert>(Sim().GetProfile().boardId);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
        model_ = dynamic_cast<RecordingBert*>(Record().device.get());
        ASSERT_NE(model_, nullptr);
        logs_.Clear();
        pacing_.Clear();
    }

    // The tables below run over rows of exports: each row has the export's `name`, its `call` on a
    // record and the operation call the model sees (`expected`); `logs(row, result)` gives the
    // log pair the row's export leaves.

    // Each export reaches the model as its row says, answers success and logs its pair.
    template <typename Row, typename Logs>
    void ExpectEachForwarded(const std::vector<Row>& rows, Logs logs) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.expected);
            model_->ClearCalls();
            logs_.Clear();
            EXPECT_EQ(row.call(instance_), BERTMGR_SUCCESS);
            EXPECT_EQ(model_->Calls(), std::vector<std::string>{row.expected});
            EXPECT_EQ(logs_.Messages(), logs(row, true));
        }
    }

    // With the model refusing, each export answers the status the operation left.
    template <typename Row, typename Logs>
    void ExpectEachRefusal(const std::vector<Row>& rows, std::initializer_list<int32_t> statuses, Logs logs) {
        model_->answer = false;
        for (int32_t status : statuses) {
            model_->failStatus = status;
            for (const Row& row : rows) {
                SCOPED_TRACE(row.expected);
                logs_.Clear();
                EXPECT_EQ(row.call(instance_), status);
                EXPECT_EQ(logs_.Messages(), logs(row, false));
            }
        }
    }

    // A null instance and an unconnected record reach no model; `early(row)` gives what the
    // export logs before its checks.
    template <typename Row, typename Early>
    void ExpectNoneReachedWithoutAConnection(const std::vector<Row>& rows, Early early) {
        ztbertmgr* unconnected = ztbertmgr_createInstance();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.expected);
            const std::vector<std::string> before = early(row);
            logs_.Clear();
            EXPECT_EQ(row.call(nullptr), BERTMGR_NULL_INSTANCE);
            EXPECT_EQ(logs_.Messages(), before);
            logs_.Clear();
            EXPECT_EQ(row.call(unconnected), BERTMGR_NOT_CONNECTED);
            EXPECT_EQ(logs_.Messages(), before);
        }
        EXPECT_TRUE(model_->Calls().empty());
        ztbertmgr_destroyInstance(unconnected);
    }

    RecordingBert* model_ = nullptr;
};

} // namespace zttest

#endif
