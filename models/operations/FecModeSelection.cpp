#include "models/operations/FecModeSelection.h"

#include "core/FWOptions.h"
#include "link/CommonBlock.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

const FecModeRow kFecModes[] = {
    // model, accepted range, regime limit, link rate, PAM4 only, writes the pattern
    {ModelId::AlderB, FecModeRange::AtLeast, 40, 23.0, FecLinkRate::LinkShare, false, true},
    {ModelId::AlderD, FecModeRange::AtLeast, 20, 50.0, FecLinkRate::AllChannels, false, false},
    {ModelId::AlderE, FecModeRange::AtMost, 11, 50.0, FecLinkRate::LinkShare, true, false},
    {ModelId::AlderEN, FecModeRange::AtMost, 11, 50.0, FecLinkRate::LinkShare, true, false},
    {ModelId::BirchB, FecModeRange::AtLeast, 40, 23.0, FecLinkRate::LinkShare, false, true},
    {ModelId::MapleD, FecModeRange::AtLeast, 20, 50.0, FecLinkRate::AllChannels, false, false},
    {ModelId::MapleE, FecModeRange::AtMost, 11, 50.0, FecLinkRate::LinkShare, true, false},
};

// Any of the low 16 bits of the availability word means the firmware has FEC at all.
constexpr uint64_t kFecAvailableBits = 0xFFFF;
// The regime words of eye mode e are these minus e: PAM4 (0) 32 and 34, NRZ (1) 31 and 33.
constexpr int64_t kLowRegimeWordBase = FWOPT_FEC_MODES_PAM4_LOW;
constexpr int64_t kHighRegimeWordBase = FWOPT_FEC_MODES_PAM4_HIGH;

bool InRange(const FecModeRow& row, int32_t mode) {
    return row.range == FecModeRange::AtLeast ? mode >= row.bound : mode <= row.bound;
}

bool HasBit(uint64_t word, int32_t mode) {
    const int64_t bit = ((static_cast<int64_t>(mode) % 64) + 64) % 64;
    return ((word >> bit) & 1u) != 0;
}

// The capability test of a mode other than FEC_DISABLED, at the active rate and eye mode.
bool FecModeOffered(const ModelView& m, const FecModeRow& row, const FWOptionWords& words, int32_t mode) {
    if (!InRange(row, mode)) {
        return false;
    }
    // An eye mode whose regime words lie outside the capability block offers nothing.
    const int64_t low = kLowRegimeWordBase - m.active.eyeMode;
    const int64_t high = kHighRegimeWordBase - m.active.eyeMode;
    if (low < 0 || high < 0 || low >= kFWOptionWordCount || high >= kFWOptionWordCount) {
        return false;
    }
    const double rate = m.active.lineRate;
    const double linkRate = FecLinkRateOf(row, m.channels, m.fecLinks, rate);
    bool offered = false;
    switch (ChooseFecRegime(rate, linkRate, row.regimeLimit)) {
    case FecRegime::Low:
        offered = HasBit(words[low], mode);
        break;
    case FecRegime::High:
        offered = HasBit(words[high], mode);
        break;
    case FecRegime::LowOrHigh:
        offered = HasBit(words[low], mode) || HasBit(words[high], mode);
        break;
    }
    return offered && (!row.pam4Only || m.active.eyeMode == PAM4);
}

} // namespace

const FecModeRow* FecModeOf(ModelId model) {
    for (const FecModeRow& row : kFecModes) {
        if (row.model == model) {
            return &row;
        }
    }
    return nullptr;
}

FecRegime ChooseFecRegime(double lineRate, double linkRate, double limit) {
    // Written as "below" so that a rate that is not a number falls on the high side.
    const bool rateBelow = lineRate < limit;
    const bool linkBelow = linkRate < limit;
    if (rateBelow && linkBelow) {
        return FecRegime::Low;
    }
    if (!rateBelow && !linkBelow) {
        return FecRegime::High;
    }
    return FecRegime::LowOrHigh;
}

double FecLinkRateOf(const FecModeRow& row, int32_t channels, int32_t links, double lineRate) {
    if (row.linkRate == FecLinkRate::AllChannels) {
        return channels * lineRate;
    }
    // The link count is a model constant of at least one; never divide by less.
    return (channels / (links > 0 ? links : 1)) * lineRate;
}

bool SetFECModeBody(const ModelView& m, IBERT_FECMODE mode, IBERT_FECPATTERN pattern, bool apply) {
    m.Report(kStatusFailed);
    const FecModeRow* row = FecModeOf(m.traits.id);
    FWOptionWords words{};
    if (row == nullptr || !FetchOptionWords(m, words) || (words[FWOPT_FEC_AVAILABLE] & kFecAvailableBits) == 0 ||
        (mode != FEC_DISABLED && !FecModeOffered(m, *row, words, mode))) {
        m.Report(kStatusNotSupported);
        return false;
    }
    const bool enabled = mode != FEC_DISABLED;
    m.pending.fecMode = mode;
    m.pending.fecEnabled = enabled;
    if (row->writesPattern) {
        m.pending.fecPattern = pattern;
    }
    uint16_t modeWord = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, modeWord)) {
        return false;
    }
    m.pending.fecLinkMask = m.self.GetFECModeLinksSettings(mode, m.active.eyeMode).laneMask;
    CommonBlock block(m.connection);
    bool queued = block.AddWriteByte(Reg::kFecMode, static_cast<unsigned char>(mode & 0xFF));
    if (queued && row->writesPattern) {
        queued = block.AddWriteByte(Reg::kFecPattern, static_cast<unsigned char>(pattern & 0xFF));
    }
    // The mode bit must not claim a FEC setting the instrument never received.
    if (!queued || !block.AddWriteWord(Reg::kFecLinkMask, m.pending.fecLinkMask) || !block.Send()) {
        return false;
    }
    const uint16_t word = static_cast<uint16_t>((modeWord & ~Reg::kModeFec) | (enabled ? Reg::kModeFec : 0));
    const bool sent = WriteModeRegister(m, word, apply);
    return FinishSetter(m, sent, apply, CommitPoint::AfterReApply, [&] {
        m.active.fecEnabled = m.pending.fecEnabled;
        m.active.fecMode = m.pending.fecMode;
        m.active.fecLinkMask = m.pending.fecLinkMask;
        if (row->writesPattern) {
            m.active.fecPattern = m.pending.fecPattern;
        }
    });
}

} // namespace BertAcquisitionManager
} // namespace ZT
