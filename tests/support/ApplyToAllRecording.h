#ifndef ZT_TESTS_APPLYTOALLRECORDING_H
#define ZT_TESTS_APPLYTOALLRECORDING_H

// Apply-to-all with the per-channel setters replaced by recording overrides: the calls and pauses
// of one run as words ("tx0", "~200"), and a channel plan written the same way.

#include "core/IBert.h"
#include "core/Pacing.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace zttest {

using ZT::BertAcquisitionManager::AdvancedAmplitude;
using ZT::BertAcquisitionManager::ErrorStruct;
using ZT::BertAcquisitionManager::IBERT_DSPMODE;
using ZT::BertAcquisitionManager::PatternConfig;
using ZT::BertAcquisitionManager::UserDefinedPatternDefinition;

// The words, separated by single spaces.
inline std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// The calls and pauses of one run, in order, as words like "tx0" or "~200".
struct CallTrace : ZT::PauseHandler {
    CallTrace() { previous = ZT::SetPauseHandler(this); }
    ~CallTrace() override { ZT::SetPauseHandler(previous); }
    void OnPause(std::chrono::microseconds duration) override {
        words.push_back("~" + std::to_string(duration.count() / 1000));
    }
    std::string Text() const { return Join(words); }

    std::vector<std::string> words;
    std::string failCall; // the call that fails, e.g. "amp1"
    bool expectedApply = true;
    bool markApply = false; // words of calls handed true get a '^'
    int applyMismatches = 0;
    bool recordReApply = false; // "reapply0" for the full mask, "reapply1" otherwise
    bool realAmplitude = false; // the model's own amplitude setters run
    std::vector<int> amplitudes;
    ErrorStruct error;
    ZT::PauseHandler* previous = nullptr;
};

template <typename Model>
class Recording : public Model {
public:
    Recording(ztconnection* connection, CallTrace& trace) : Model(connection), trace_(trace) {}

    bool SetTxPattern(int c, PatternConfig, bool apply) override { return Call("tx", c, apply); }
    bool SetRxPattern(int c, PatternConfig, bool apply) override { return Call("rxp", c, apply); }
    bool TxEnable(int c, bool) override { return Call("en", c, trace_.expectedApply); }
    bool RxEnable(int c, bool) override { return Call("rxen", c, trace_.expectedApply); }
    bool SetErrorInsertion(int c, ErrorStruct error, bool apply) override {
        trace_.error = error;
        return Call("err", c, apply);
    }
    bool StopErrorInsertion(int c, bool apply) override { return Call("stop", c, apply); }
    // A model with a second user-pattern form keeps it visible beside the recorded one.
    using Model::SetUserDefinedPattern;
    bool SetUserDefinedPattern(int c, UserDefinedPatternDefinition, bool apply) override { return Call("user", c, apply); }
    bool EnableNoise(int c, bool enable, bool apply) override { return Call(enable ? "noise+" : "noise-", c, apply); }
    bool SetNoiseLevel(int c, int, bool apply) override { return Call("level", c, apply); }
    bool SetNoiseTxPattern(int c, PatternConfig, bool apply) override { return Call("npat", c, apply); }
    bool SetNoiseBurstRate(int c, double, double&, bool apply) override { return Call("burst", c, apply); }
    bool SetDSPmode(int c, IBERT_DSPMODE, bool apply) override { return Call("dsp", c, apply); }
    bool SetCTLE(int c, int, bool apply) override { return Call("ctle", c, apply); }
    bool SetVGAgain(int c, int, int, int, bool apply) override { return Call("vga", c, apply); }
    bool ReApplyConfiguration(unsigned short mask) override {
        if (trace_.recordReApply) return Call("reapply", mask == 0xFFFF ? 0 : 1, trace_.expectedApply);
        return Model::ReApplyConfiguration(mask);
    }
    bool SetAmplitude(int c, int amplitude, bool apply) override {
        trace_.amplitudes.push_back(amplitude);
        const bool ok = Call("amp", c, apply);
        return trace_.realAmplitude ? Model::SetAmplitude(c, amplitude, apply) : ok;
    }
    using Model::SetAdvancedAmplitude;
    bool SetAdvancedAmplitude(int c, AdvancedAmplitude taps, int& amplitude, bool apply) override {
        const bool ok = Call("adv", c, apply);
        return trace_.realAmplitude ? Model::SetAdvancedAmplitude(c, taps, amplitude, apply) : ok;
    }

private:
    bool Call(const char* name, int c, bool apply) {
        const std::string word = name + std::to_string(c) + (trace_.markApply && apply ? "^" : "");
        trace_.words.push_back(word);
        trace_.applyMismatches += !trace_.markApply && apply != trace_.expectedApply ? 1 : 0;
        if (word == trace_.failCall) {
            this->errorStatus = 7; // a status no plan step sets itself
            return false;
        }
        return true;
    }
    CallTrace& trace_;
};

// A channel's plan as words with '#' for the channel; "name#!~200,~200" names the pauses that
// precede the failure of that call.
struct PlanWord {
    std::string word;    // with the channel filled in
    std::string onFailure;
    char outcome = 0; // '>' the failure waits for the channel's end, '?' it is ignored
    bool call;
};

inline std::vector<PlanWord> Expand(const char* plan, int channel) {
    std::vector<PlanWord> words;
    std::istringstream in(plan);
    std::string token;
    while (in >> token) {
        PlanWord w;
        const size_t bang = token.find('!');
        w.word = token.substr(0, bang);
        if (!w.word.empty() && (w.word.back() == '>' || w.word.back() == '?')) {
            w.outcome = w.word.back();
            w.word.pop_back();
        }
        if (bang != std::string::npos) {
            w.onFailure = token.substr(bang + 1);
            for (char& ch : w.onFailure) ch = ch == ',' ? ' ' : ch;
        }
        const size_t hash = w.word.find('#');
        w.call = hash != std::string::npos;
        if (w.call) w.word.replace(hash, 1, std::to_string(channel));
        words.push_back(w);
    }
    return words;
}

} // namespace zttest

#endif
