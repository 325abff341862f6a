#include "models/operations/ModuleSideband.h"

#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigurationSetting.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// The pin registers of each module kind, in the order their pins are read.
constexpr int kOsfpPins[] = {Reg::kOsfpLpMode, Reg::kOsfpResetL};
constexpr int kQsfpDdPins[] = {Reg::kQsfpDdLpMode, Reg::kQsfpDdResetL, Reg::kQsfpDdModSelL};
constexpr int kMaxPins = 3;

// The VGA mode change: strobed with its request, then the long readiness wait and the
// re-application whatever the apply flag says.
constexpr SetterTail kVgaModeTail{When::Always, When::Always, TailWait::Long, CommitPoint::AfterReApply};
constexpr long kVgaModeSettleMs = 5000;
constexpr long kSidebandSettleMs = 100;
constexpr uint64_t kVgaChannelBits = 0xFFFF;
constexpr int kAlbSpots = 3;
constexpr int kEppsBytes = 10;

// One pin per register, so that a list cannot outrun the other.
template <size_t N>
bool ReadPins(const ModelView& m, const int (&registers)[N], bool* const (&pins)[N]) {
    static_assert(N <= kMaxPins, "one reply buffer serves every pin set");
    for (bool* pin : pins) {
        *pin = false;
    }
    CommonBlock block(m.connection);
    unsigned char reply[2 * kMaxPins] = {};
    for (size_t k = 0; k < N; ++k) {
        int received = 0;
        // The block keeps its earlier reads: each request asks for every pin so far.
        if (!block.AddReadBlock(registers[k], 2, 0) || !block.GetResponse(reply, received)) {
            return false;
        }
        *pins[k] = reply[2 * k + 1] != 0; // only the low byte counts
    }
    return N > 0;
}

// Reads a word into an int output, unsigned; the output keeps its value when the read fails.
bool ReadWordInto(const ModelView& m, int address, int& out) {
    uint16_t word = 0;
    if (!ReadCommonWord(m, address, word)) {
        return false;
    }
    out = word;
    return true;
}

// Sets `bits` in the sideband control word: read, then written back as a request of its own.
bool SetSidebandControlBits(const ModelView& m, uint16_t bits) {
    uint16_t word = 0;
    return ReadCommonWord(m, Reg::kVgaControl, word) &&
           WritePlainWord(m, Reg::kVgaControl, static_cast<unsigned short>(word | bits));
}

bool AlbSpotAddress(int spot, int& address) {
    if (spot < 1 || spot > kAlbSpots) {
        return false;
    }
    address = Reg::kAlbPowerSpot1 + 2 * (spot - 1);
    return true;
}

unsigned short Low16(int value) { return static_cast<unsigned short>(value & 0xFFFF); }

} // namespace

bool ReadOsfpPins(const ModelView& m, bool& lpMode, bool& resetL) {
    return ReadPins(m, kOsfpPins, {&lpMode, &resetL});
}

bool ReadQsfpDdPins(const ModelView& m, bool& lpMode, bool& resetL, bool& modSelL) {
    return ReadPins(m, kQsfpDdPins, {&lpMode, &resetL, &modSelL});
}

bool WriteCmisMode(const ModelView& m, int mode) {
    return WriteCommonWords(m, {{Reg::kCmisMode, Low16(mode)}, {Reg::kCmisModeMirror, Low16(mode)}});
}

bool ReadInsertionCounter(const ModelView& m, int& counter) { return ReadWordInto(m, Reg::kInsertionCounter, counter); }

bool ReadCurrentWord(const ModelView& m, int& current) { return ReadWordInto(m, Reg::kCurrent, current); }

bool ReadVgaGain(const ModelView& m, int channel, int& gain) {
    if (channel < 0 || channel >= kMaxChannels) {
        return false;
    }
    SetSidebandControlBits(m, Reg::kVgaReadout);
    PauseMilliseconds(kSidebandSettleMs);
    return ReadWordInto(m, Reg::kVgaGain + 2 * channel, gain);
}

bool WriteVgaGain(const ModelView& m, int channel, int enable, int gain, int keepMode) {
    unsigned long words[kFWOptionWordCount] = {};
    if (!m.self->ReadFWOptions(words, false) || (words[FWOPT_VGA_CHANNELS] & kVgaChannelBits) == 0) {
        return false;
    }
    const bool writesGain = enable != 0;
    if (writesGain && !GuardChannel(m, channel)) {
        return false;
    }
    bool result = true;
    if (keepMode == 0) {
        // The mode bit lives only on the instrument: neither configuration records it.
        const bool sent =
            UpdateModeRegister(m, Reg::kModeVgaGain, writesGain ? Reg::kModeVgaGain : 0, kVgaModeTail.Strobes(false));
        result = FinishSetter(m, sent, false, kVgaModeTail, [] {});
        PauseMilliseconds(kVgaModeSettleMs);
    }
    if (writesGain) {
        unsigned short word = Low16(gain);
        const bool written =
            ConfigurationSetting(m.connection).SetConfiguration(CONFIG_VGA_GAIN, channel, &word, 1);
        // A good gain write does not hide a mode change that failed.
        result = result && written;
    }
    return result;
}

bool WriteAlbSpot(const ModelView& m, int spot, int value) {
    int address = 0;
    return AlbSpotAddress(spot, address) && WritePlainWord(m, address, Low16(value));
}

bool ReadAlbSpot(const ModelView& m, int spot, int& value) {
    int address = 0;
    return AlbSpotAddress(spot, address) && ReadWordInto(m, address, value);
}

bool ReadEppsBlock(const ModelView& m, int& first, int& second, int& third, int& fourth) {
    unsigned char block[kEppsBytes] = {};
    if (!ReadCommonBytes(m, Reg::kEppsBlock, block, kEppsBytes)) {
        return false;
    }
    first = ReadU16BE(block);
    second = static_cast<int32_t>(ReadU32BE(block + 2));
    third = ReadU16BE(block + 6);
    fourth = ReadU16BE(block + 8);
    return true;
}

bool SwitchEppsMonitorOn(const ModelView& m) {
    const bool switched = SetSidebandControlBits(m, Reg::kEppsMonitorOn);
    PauseMilliseconds(kSidebandSettleMs);
    return switched;
}

bool WriteCnaLoopback(const ModelView& m, int on) { return WritePlainWord(m, Reg::kCnaLoopback, Low16(on)); }

bool WriteDaughterCardType(const ModelView& m, int type) {
    return WriteCommonWords(m, {{Reg::kDaughterCardType, Low16(type)}});
}

} // namespace BertAcquisitionManager
} // namespace ZT
