#ifndef ZT_TESTS_MODELS_CONFIGURATIONFIXTURE_H
#define ZT_TESTS_MODELS_CONFIGURATIONFIXTURE_H

// What the configuration tests of both model families share: the instrument's registers set the
// way a read-back finds them, the sizes of the read requests, and a taps record that differs from
// a fresh one in every field.

#include "core/ConfigurationSettings.h"
#include "tests/support/ModelFixture.h"

#include <vector>

namespace zttest {

class ConfigurationTest : public ModelTest {
protected:
    void SetRate(double rate) { Sim().WriteMemory(0x9E, DoubleRegisterBytes(rate)); }
    void SetChannelWord(int reg, int channel, uint16_t value) {
        Sim().SetWord(ztsim::ChannelRegisterAddress(reg, channel), value);
    }
    void SetChannelWords(int reg, int channel, const std::vector<uint16_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            SetChannelWord(reg + static_cast<int>(i), channel, words[i]);
        }
    }
    // Bytes asked for by each read request, in order.
    std::vector<int> ReadSizes() {
        std::vector<int> sizes;
        for (const auto& request : Requests()) {
            if (request.write) continue;
            int total = 0;
            for (const auto& block : request.blocks) total += block.length;
            sizes.push_back(total);
        }
        return sizes;
    }
};

// Pre- and post-emphasis -5 and -7, main tap 600 + c, levels 900 and 2000, scaling 100, and the
// seven taps -3 to 3.
inline void SampleTaps(ZT::BertAcquisitionManager::AdvancedAmplitude& amp, int c) {
    amp.preEmphasis = -5;
    amp.postEmphasis = -7;
    amp.mainTap = 600 + c;
    amp.innerLevel = 900;
    amp.outterLevel = 2000;
    amp.scalingLevel = 100;
    for (int i = 0; i < 7; ++i) amp.taps[i] = i - 3;
}

} // namespace zttest

#endif
