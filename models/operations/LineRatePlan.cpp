#include "models/operations/LineRatePlan.h"

#include "link/CommonBlock.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"
#include "models/WireCodec.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// A range of line rates (GBd) with its synthesizer divisor and rate-band code. Either end is
// open or closed; a NaN rate lies in no band.
struct RateBand {
    double low;
    bool lowClosed;
    double high;
    bool highClosed;
    double divisor;
    int32_t code;

    bool Holds(double rate) const {
        const bool aboveLow = lowClosed ? rate >= low : rate > low;
        const bool belowHigh = highClosed ? rate <= high : rate < high;
        return aboveLow && belowHigh;
    }
};

constexpr bool kClosed = true;
constexpr bool kOpen = false;
constexpr int32_t kNoCode = -1;

// What the line rate does per model. Bands are tested in order, the first match wins.
struct LineRateRow {
    ModelId model;
    std::vector<RateBand> bands;
    // The rate-band code search, where it differs from the bands' code column.
    std::vector<RateBand> codeBands;
    int32_t codeFallback;       // the code of a rate in no band
    bool writesRateBandCode;    // the rate-band code register
    bool dRateRule;             // clears mode bits 1-2; below the threshold PAM4 becomes NRZ
    bool noiseStrobe;           // the noise apply strobe follows the mode register
};

const std::vector<RateBand> kEBands = {
    {23.0, kClosed, 29.0, kClosed, 170, kNoCode},
    {46.0, kClosed, 58.0, kClosed, 340, kNoCode},
};

const std::vector<RateBand> kDBands = {
    {9.0, kClosed, 14.2, kClosed, 66, kNoCode},
    {22.0, kClosed, 29.5, kClosed, 165, kNoCode},
};

const LineRateRow kLineRateRows[] = {
    {ModelId::AlderB,
     {
         {1.12, kClosed, 1.55, kOpen, 8, 0},
         {2.24, kClosed, 3.12, kOpen, 16, 1},
         {3.12, kClosed, 3.6, kOpen, 20, 2},
         {3.6, kClosed, 4.4, kOpen, 40, 3},
         {4.4, kClosed, 6.1, kClosed, 33, 4},
         {6.5, kClosed, 9.0, kOpen, 48, 6},
         {9.0, kClosed, 12.5, kOpen, 66, 12},
         {12.5, kClosed, 14.0, kOpen, 80, 23},
         {14.0, kClosed, 18.0, kOpen, 96, 25},
         {18.0, kClosed, 24.0, kOpen, 136, 32},
         {24.0, kClosed, 29.0, kOpen, 165, 38},
         {29.0, kClosed, 29.88, kOpen, 180, 43},
     },
     {},
     0,
     true,
     false,
     false},
    {ModelId::AlderD, kDBands, {}, kNoCode, false, true, false},
    {ModelId::AlderE, kEBands, {}, kNoCode, false, false, false},
    {ModelId::AlderEN, kEBands, {}, kNoCode, false, false, true},
    {ModelId::BirchB,
     {
         {1.12, kClosed, 1.56, kClosed, 8, 0},
         {2.24, kClosed, 3.12, kOpen, 16, 1},
         {3.12, kClosed, 3.74, kOpen, 20, 2},
         {3.74, kClosed, 4.4, kOpen, 40, 3},
         {4.4, kClosed, 6.1, kClosed, 33, 4},
         {6.5, kClosed, 6.9, kClosed, 48, 6},
         {7.0, kClosed, 9.0, kOpen, 48, 6},
         {9.0, kClosed, 12.5, kOpen, 66, 12},
         {12.5, kClosed, 14.0, kOpen, 80, 23},
         {14.0, kClosed, 18.0, kOpen, 96, 25},
         {18.0, kClosed, 24.0, kOpen, 136, 32},
         {24.0, kClosed, 29.0, kOpen, 165, 38},
         {29.0, kClosed, 29.0, kClosed, 165, 43},
     },
     {
         {1.12, kClosed, 1.56, kClosed, 0, 0},
         {2.24, kClosed, 3.12, kOpen, 0, 1},
         {3.12, kClosed, 3.74, kOpen, 0, 2},
         {3.74, kClosed, 4.4, kOpen, 0, 3},
         {4.4, kClosed, 6.1, kClosed, 0, 4},
         {6.5, kClosed, 9.0, kOpen, 0, 6},
         {9.0, kClosed, 12.5, kOpen, 0, 12},
         {12.5, kClosed, 14.0, kOpen, 0, 23},
         {14.0, kClosed, 18.0, kOpen, 0, 25},
         {18.0, kClosed, 24.0, kOpen, 0, 32},
         {24.0, kClosed, 29.0, kOpen, 0, 38},
     },
     43,
     true,
     false,
     false},
    {ModelId::MapleD, kDBands, {}, kNoCode, false, true, false},
    {ModelId::MapleE, kEBands, {}, kNoCode, false, false, false},
};

const LineRateRow* RowFor(ModelId model) {
    for (const LineRateRow& row : kLineRateRows) {
        if (row.model == model) {
            return &row;
        }
    }
    return nullptr;
}

const RateBand* FirstBand(const std::vector<RateBand>& bands, double rate) {
    for (const RateBand& band : bands) {
        if (band.Holds(rate)) {
            return &band;
        }
    }
    return nullptr;
}

// The mode word for the pending rate; the D rule may switch the pending eye mode to NRZ.
uint16_t ModeWordForRate(const ModelView& m, const LineRateRow& row, uint16_t word) {
    const double rate = m.pending.lineRate;
    word = static_cast<uint16_t>(word & ~Reg::kModeHighRate);
    if (row.dRateRule) {
        word = static_cast<uint16_t>(word & ~Reg::kModeBit2);
    }
    if (rate > m.rateThreshold) {
        word = static_cast<uint16_t>(word | Reg::kModeHighRate);
    }
    if (row.dRateRule) {
        if (m.active.eyeMode == PAM4 && rate < m.rateThreshold) {
            word = static_cast<uint16_t>(word | Reg::kModeNrz);
            m.pending.eyeMode = NRZ;
        } else {
            m.pending.eyeMode = m.active.eyeMode;
        }
    }
    return word;
}

} // namespace

bool ClockOutFor(ModelId model, double rate, double& frequency) {
    const LineRateRow* row = RowFor(model);
    const RateBand* band = row != nullptr ? FirstBand(row->bands, rate) : nullptr;
    if (band == nullptr) {
        return false;
    }
    frequency = rate * 1000.0 / band->divisor;
    return true;
}

int32_t RateBandCodeFor(ModelId model, double rate) {
    const LineRateRow* row = RowFor(model);
    if (row == nullptr) {
        return kNoCode;
    }
    const RateBand* band = FirstBand(row->codeBands.empty() ? row->bands : row->codeBands, rate);
    return band != nullptr ? band->code : row->codeFallback;
}

bool GetClockOutBody(const ModelView& m, double& frequency) {
    m.Report(kStatusFailed);
    if (!ClockOutFor(m.traits.id, m.pending.lineRate, frequency)) {
        m.errorStatus = kStatusOutOfRange;
        return false;
    }
    return true;
}

int32_t SearchForDividerBody(const ModelView& m, double rate) { return RateBandCodeFor(m.traits.id, rate); }

ClockOutProgram ProgramClockOut(const ModelView& m, CommonBlock& block) {
    double frequency = 0.0;
    if (!GetClockOutBody(m, frequency)) {
        return ClockOutProgram::NoBand;
    }
    const bool programmed = block.SetSilab(frequency);
    block.ClearBlocks();
    return programmed ? ClockOutProgram::Programmed : ClockOutProgram::Refused;
}

bool SetLinerateBody(const ModelView& m, const double* rate, bool apply) {
    m.Report(kStatusFailed);
    const LineRateRow* row = RowFor(m.traits.id);
    if (rate == nullptr || row == nullptr) {
        return false;
    }
    // Stored before the band check: the clock plan and the divider test read the pending rate.
    m.pending.lineRate = *rate;
    CommonBlock block(m.connection);
    const ClockOutProgram program = ProgramClockOut(m, block);
    if (program != ClockOutProgram::Programmed) {
        if (program == ClockOutProgram::Refused) {
            m.Report(kStatusClockFailed);
        }
        return false;
    }

    if (row->writesRateBandCode) {
        m.pending.rateBandCode = RateBandCodeFor(m.traits.id, m.pending.lineRate);
        if (!block.AddWriteWord(Reg::kRateBandCode, static_cast<unsigned short>(m.pending.rateBandCode & 0xFFFF)) ||
            !block.Send()) {
            return false;
        }
        m.active.rateBandCode = m.pending.rateBandCode;
        block.ClearBlocks();
    }

    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kModeRegister, word)) {
        return false;
    }
    word = ModeWordForRate(m, *row, word);
    std::vector<WordWrite> after;
    if (row->noiseStrobe) {
        after.push_back(kNoiseApplyStrobe);
    }
    if (!WriteModeRegister(m, word, apply, after)) {
        return false;
    }
    // Active before the line-rate register, so that the re-application writes for the new rate.
    m.active.lineRate = m.pending.lineRate;
    if (row->dRateRule) {
        m.active.eyeMode = m.pending.eyeMode;
    }

    Words4 image = DoubleToWords(m.pending.lineRate);
    if (!block.AddWriteBlock(Reg::kLineRate, image.data(), static_cast<int>(image.size()), 0) || !block.Send()) {
        return false;
    }
    return !apply || ReApplyNow(m);
}

} // namespace BertAcquisitionManager
} // namespace ZT
