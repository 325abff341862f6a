#ifndef ZT_TESTS_MODELS_CONFIGURATIONFIXTURE_H
#define ZT_TESTS_MODELS_CONFIGURATIONFIXTURE_H

// What the configuration tests of both model families share: the instrument's registers set the
// way a read-back finds them, the sizes of the read requests, and a taps record that differs from
// a fresh one in every field.

#include "core/ConfigurationSettings.h"
#include "tests/support/ModelFixture.h"

#include <vector>

namespace zttest {

// The per-channel registers the configuration tests name.
enum ChannelRegister : int {
    Pre = 0x200, Post = 0x201, Main = 0x202, Inner = 0x203, Outer = 0x204, TxEn = 0x205, TxPat = 0x206,
    Scaling = 0x207, RxPat = 0x209, RxInv = 0x20B, Taps7 = 0x20F, Dsp = 0x21B, Insertion = 0x22A, Limit = 0x22B,
    User0 = 0x22C, User1 = 0x230, User2 = 0x234, User3 = 0x238, UserB0 = 0x24C, UserB1 = 0x24D, TxPre = 0x267,
    RxPre = 0x268, Reach = 0x269, Amplitude = 0x400, NoiseEn = 0x41C, NoisePat = 0x41D, NoiseLvl = 0x421,
    NUser0 = 0x422, NUser1 = 0x426, NUserB0 = 0x442, NUserB1 = 0x443,
};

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
    // The common words of a state the test then changes field by field: PAM4, FEC off, REFCLK,
    // INTERNAL on both clock-source registers, no status.
    void PlainCommon(double rate) {
        SetRate(rate);
        for (int address = 0x1400; address < 0x1410; address += 2) Sim().SetWord(address, 0);
        Sim().SetWord(0x1404, 2);
        Sim().SetWord(0x1418, 0);
        Sim().WriteMemory(0x13005, {0xFF});
        Sim().SetWord(0x13006, 0);
        Sim().SetWord(0x138A, 0);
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

// The fields of a record that make up the mode word, and the word they make.
struct ModeWordCase {
    ZT::BertAcquisitionManager::IBERT_EYEMODE_POPLAR eye;
    double rate;
    bool gray;
    ZT::BertAcquisitionManager::IBERT_FECMODE fec;
    ZT::BertAcquisitionManager::IBERT_TAPSMODE taps;
    uint16_t word;
};

// Puts the mode-word fields of a case (any with eye, rate, gray, fec and taps) into a record.
template <typename Case>
void SetModeFields(ZT::BertAcquisitionManager::ConfigurationSettings& s, const Case& c) {
    s.eyeMode = c.eye;
    s.lineRate = c.rate;
    s.grayCoding = c.gray;
    s.fecMode = c.fec;
    s.tapsMode = c.taps;
}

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

// A record whose every field a whole apply writes differs from a fresh object's: PAM4 at `rate`
// with Gray coding, INTERNAL, REFCLK, divider 170, FEC mode 7 on links 0x0003 with pattern 1, three
// taps; PRBS31 out, PRBS13 in, every other channel's receiver inverted, the DSP mode c mod 4,
// amplitude 300 + c, insertion index 3, mode 10 (2 on the wire), limit 0x85 and on, the sample
// taps, noise on at 12 with PRBS23.
inline ZT::BertAcquisitionManager::ConfigurationSettings SampleRecord(double rate) {
    using namespace ZT::BertAcquisitionManager;
    ZT::BertAcquisitionManager::ConfigurationSettings r;
    r.lineRate = rate;
    r.eyeMode = PAM4;
    r.grayCoding = true;
    r.clockSource = IBERT_CLOCKSOURCE::INTERNAL;
    r.clockMode = IBERT_CLOCKMODE::REFCLK;
    r.divider = 170;
    r.fecMode = FEC_50G_KP1_TO_KP1;
    r.fecLinkMask = 0x0003;
    r.fecPattern = FEC_Local_Fault;
    r.tapsMode = _3TAPS;
    for (int c = 0; c < kMaxChannels; ++c) {
        r.txPattern[c] = PRBS31;
        r.rxPattern[c] = PRBS13;
        r.rxInvert[c] = c % 2 == 1;
        r.txEnable[c] = true;
        r.dspMode[c] = IBERT_DSPMODE(c % 4);
        r.amplitude[c] = 300 + c;
        r.errorInsertionIndex[c] = 3;
        r.errorInsertionMode[c] = 10;
        r.errorInsertionLimit[c] = 0x85;
        r.errorInsertionOn[c] = true;
        SampleTaps(r.advancedAmplitude[c], c);
        r.noiseLevel[c] = 12;
        r.noiseEnable[c] = true;
        r.noiseTxPattern[c] = PRBS23;
    }
    return r;
}

} // namespace zttest

#endif
