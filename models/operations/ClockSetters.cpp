#include "models/operations/ClockSetters.h"

#include "core/FWOptions.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Capability bits of the clock modes every model shares, by IBERT_CLOCKMODE value; EXTERNAL
// has none and is never accepted.
constexpr uint64_t kSharedClockModeMasks[] = {0x2, 0x0, 0x1, 0x4};

// The CDR mode's bit, on the models whose row offers a CDR clock.
constexpr uint64_t kCdrClockModeMask = 0x40;

// Divider -> bit of the divider words; any other value tests bit (value mod 64).
struct DividerBitRow {
    int divider;
    int bit;
};
constexpr DividerBitRow kDividerBits[] = {{1, 0}, {4, 1}, {8, 2}, {16, 3}, {32, 4}, {64, 5}, {128, 6}};

} // namespace

uint64_t ClockModeMask(ModelId model, IBERT_CLOCKMODE mode) {
    const auto value = static_cast<uint32_t>(mode);
    constexpr uint32_t kShared = sizeof kSharedClockModeMasks / sizeof kSharedClockModeMasks[0];
    if (value < kShared) {
        return kSharedClockModeMasks[value];
    }
    if (mode == IBERT_CLOCKMODE::CDR && Traits(model).offers.Has(Offer::CdrClock)) {
        return kCdrClockModeMask;
    }
    return 0;
}

int DividerBit(int divider) {
    for (const DividerBitRow& row : kDividerBits) {
        if (row.divider == divider) {
            return row.bit;
        }
    }
    return divider & 63;
}

int DividerWordFor(double pendingRate, double rateThreshold) {
    return rateThreshold >= pendingRate ? FWOPT_DIVIDERS_LOW_RATE : FWOPT_DIVIDERS_HIGH_RATE;
}

bool SetClockSourceBody(const ModelView& m, IBERT_CLOCKSOURCE source, bool apply) {
    m.Report(kStatusFailed);
    if (source == IBERT_CLOCKSOURCE::EXTERNAL && !RequireOption(m, FWOPT_CLOCK_SOURCES, 0)) {
        return false;
    }
    m.pending.clockSource = source;
    const auto word = static_cast<unsigned short>((1 - static_cast<int32_t>(source)) & 0xFFFF);
    std::vector<WordWrite> writes{{Reg::kClockSource, word}};
    if (apply) {
        writes.push_back(kApplyStrobe);
    }
    const bool sent = WriteCommonWords(m, writes);
    return FinishSetter(m, sent, apply, CommitPoint::AfterReApply,
                        [&] { m.active.clockSource = m.pending.clockSource; });
}

bool SetClockModeBody(const ModelView& m, IBERT_CLOCKMODE mode) {
    m.Report(kStatusFailed);
    const uint64_t mask = ClockModeMask(m.traits.id, mode);
    if (mask == 0) {
        m.Report(kStatusNotSupported);
        return false;
    }
    FWOptionWords words{};
    if (!FetchOptionWords(m, words)) {
        return false;
    }
    if ((mask & words[FWOPT_CLOCK_MODES]) == 0) {
        m.Report(kStatusNotSupported);
        return false;
    }
    m.pending.clockMode = mode;
    if (!WriteCommonWords(m, {{Reg::kClockMode, static_cast<unsigned short>(mode)}})) {
        return false;
    }
    m.active.clockMode = m.pending.clockMode;
    return true;
}

bool SetDividerBody(const ModelView& m, int divider) {
    m.Report(kStatusFailed);
    if (!RequireOption(m, DividerWordFor(m.pending.lineRate, m.rateThreshold), DividerBit(divider))) {
        return false;
    }
    m.pending.divider = divider;
    if (!WriteCommonWords(m, {{Reg::kDivider, static_cast<unsigned short>(divider & 0xFFFF)}})) {
        return false;
    }
    m.active.divider = m.pending.divider;
    return true;
}

bool SetCdrChannelSourceBody(const ModelView& m, int channel) {
    m.Report(kStatusFailed);
    return WriteCommonWords(m, {{Reg::kCdrChannelSource, static_cast<unsigned short>(channel & 0xFFFF)}});
}

bool SetCdrDividerBody(const ModelView& m, int divider) {
    m.Report(kStatusFailed);
    m.pending.cdrDivider = divider;
    if (!WriteCommonWords(m, {{Reg::kCdrDivider, static_cast<unsigned short>(divider & 0xFFFF)}})) {
        return false;
    }
    m.active.cdrDivider = m.pending.cdrDivider;
    return true;
}

} // namespace BertAcquisitionManager
} // namespace ZT
