/*
 * Turns a reference frequency and a requested output frequency into a plan of register fields for
 * one LMX2582 and packs it into 46 register words. CalculateOutput resets the fields and then runs
 * a fixed sequence: reference, output A, output B, a search for a phase-detector frequency near
 * 100, and the charge-pump search in BW. Validate runs after each step to re-apply the
 * frequency-dependent field rules. Each *_Update method adjusts its field and then re-runs part of
 * the same derivation chain: Fpd from the reference path, N from Fvco/Fpd, Fvco back from N, then
 * the channel divider and both outputs. That chain keeps the shared fields and the derived
 * frequencies consistent. Update_Registers only reads the fields, so it must come last.
 */
#include "clock/LMX2582.h"

#include "core/NumberUtilities.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

// Entry i is the chip register number of word i built by Update_Registers, so this order must
// match that word list exactly.
constexpr std::array<uint16_t, LMX2582::kRegisterCount> kRegisterNumbers = {
    0,  1,  2,  4,  7,  8,  9,  10, 11, 12, 13, 14, 19, 20, 22, 23, 24, 25, 28, 29, 30, 31, 32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 59, 61, 62, 64, 68, 69, 70};

// Ratios the three channel-divider segments can make, smallest first, with the segment codes
// and the number of segments in use.
struct ChannelDivision {
    // Overall division. It always equals the product CalculateChDiv decodes from the codes below.
    int64_t ratio;
    int64_t seg1;
    int64_t seg2;
    int64_t seg3;
    // 1, 2 or 4 segments, as CalculateChDiv multiplies one, two or all three segment factors.
    int64_t segSel;
};

// Each ratio matches its decoded codes, e.g. {48, 1, 8, 1, 4} gives 3·8·2 = 48. Ascending order
// lets UpdateChDiv stop at the smallest ratio that fits.
constexpr ChannelDivision kChannelDivisions[] = {
    {2, 0, 1, 1, 1},   {3, 1, 1, 1, 1},   {4, 0, 1, 1, 2},   {6, 1, 1, 1, 2},
    {8, 0, 2, 1, 2},   {12, 0, 4, 1, 2},  {16, 0, 8, 1, 2},  {18, 1, 4, 1, 2},
    {24, 1, 8, 1, 2},  {32, 0, 8, 1, 4},  {36, 1, 4, 1, 4},  {48, 1, 8, 1, 4},
    {64, 0, 8, 2, 4},  {96, 0, 8, 4, 4},  {128, 0, 8, 8, 4}, {192, 1, 8, 8, 4},
};

// Loop-figure targets per bandwidth index.
constexpr double kBandwidthTargets[] = {0.172, 0.5624, 1.4774, 3.27, 4.149, 6.334, 1.6,
                                        8.54,  10.8,   13.0,   15.4, 0.28,  0.45,  0.65,
                                        0.328, 0.6145, 0.82,   1.048, 1.6,  0.6625, 1.2};

// VCO cores: lower edge, width, and the gain at the lower and upper edge.
struct VcoCore {
    // Lower edge and width are in MHz. UpdateVCOGain interpolates the gain linearly between
    // gainLow and gainHigh across the width.
    double low;
    double width;
    double gainLow;
    double gainHigh;
};

// The cores are contiguous: each low is the previous low plus its width (3550 + 518 = 4068), and
// the last ends at 6594 + 506 = 7100, which is kVcoHighest.
constexpr VcoCore kVcoCores[] = {
    {3550, 518, 24.25, 37.2},  {4068, 462, 26.44, 38.9},  {4530, 478, 28.27, 41.57},
    {5008, 558, 32.29, 43.08}, {5566, 496, 38.37, 48.1},  {6062, 532, 44.03, 55.47},
    {6594, 506, 46.84, 57.06},
};

constexpr double kVcoLowest = 3550;
constexpr double kVcoHighest = 7100;
constexpr double kVcoDirectLimit = 5500;
// Requests above this are served straight from the VCO by FoutUpdate.
constexpr double kDirectThreshold = 3549.9;
// Just above 3550 / 192 ≈ 18.49. Lower requests get the fixed ratio 192.
constexpr double kLowestOutput = 18.5;
// Upper bound for both r and rPre in the Fpd_Near searches, giving 127 × 127 pairs per multiplier.
constexpr int64_t kDividerSearchLimit = 127;
constexpr int64_t kPreDividerLimit = 128;
// dec2rat denominator. 10^9 is below 2^32, so the high and low halves in R40/R41 and R44/R45 can
// hold it.
constexpr int64_t kFractionScale = 1000000000;

// A search's deviation and the candidate's settings.
struct ReferencePath {
    // Starts at the largest double, so the first candidate of a search always replaces it.
    double deviation = std::numeric_limits<double>::max();
    int64_t osc2x = -1;
    int64_t mult = -1;
    int64_t r = -1;
    int64_t rPre = -1;
};

// Floor of a double as int64 that stays defined for any input: out-of-range values saturate,
// not-a-number gives 0.
int64_t FloorToInt64(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    const double f = std::floor(x);
    // Kept below 2^63 ≈ 9.223e18, so the cast below only sees values that fit in int64_t.
    constexpr double kLimit = 9.2e18;
    if (f >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (f <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(f);
}

// `value`'s low hi-lo+1 bits placed at bits hi..lo of a word.
constexpr uint16_t Place(int64_t value, int hi, int lo) {
    // The mask cuts value to the field width, so an oversized value cannot spill into neighbouring
    // fields. Example: Place(3, 11, 7) masks with 0x1F and shifts to 0x180.
    const uint64_t mask = (uint64_t{1} << (hi - lo + 1)) - 1;
    return static_cast<uint16_t>((static_cast<uint64_t>(value) & mask) << lo);
}

constexpr uint16_t Bit(int64_t value, int bit) {
    return Place(value, bit, bit);
}

bool AllFinite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns the file-level table, which lives for the whole program.
const std::array<uint16_t, LMX2582::kRegisterCount>& LMX2582::RegisterNumbers() {
    return kRegisterNumbers;
}

LMX2582::LMX2582() {
    // Indices 0 to 20 become bandwidth keys in table order. Other keys are created by
    // std::map::operator[] with target 0 when BW first reads them.
    for (int i = 0; i < static_cast<int>(std::size(kBandwidthTargets)); ++i) {
        bandwidthTable[static_cast<Bandwidth>(i)] = kBandwidthTargets[i];
    }
    InitializeVariables();
    // The image stays all zero until Update_Registers runs.
    image.fill(0);
}

// Resets every register field and derived quantity and clears fpdReplaced. CalculateOutput calls
// it first so that a reused object starts each plan from the same state.
void LMX2582::InitializeVariables() {
    LD_EN = 1;
    FCAL_HPFD_ADJ = 0;
    FCAL_LPFD_ADJ = 0;
    ACAL_EN = 1;
    FCAL_EN = 1;
    MUXOUT_SEL = 1;
    RESET = 0;
    POWERDOWN = 0;
    CAL_CLK_DIV = 0;
    ACAL_CMP_DELAY = 25;
    VCO_IDAC_OVR = 0;
    VCO_CAPCTRL_OVR = 0;
    OSC_2X = 0;
    REF_EN = 1;
    MULT = 1;
    PLL_R = 1;
    PLL_R_PRE = 1;
    CP_EN = 1;
    PFD_CTL = 0;
    CP_IDN = 3;
    CP_IUP = 3;
    CP_ICOARSE = 0;
    VCO_IDAC = 300;
    VCO_CAPCTRL = 300;
    R22_LOW_BYTE = 0;
    VCO_SEL_FORCE = 0;
    VCO_SEL = 1;
    FCAL_VCO_SEL_STRT = 0;
    MASH_DITHER = 0;
    VCO_DISTB_PD = 1;
    VCO_DISTA_PD = 0;
    CHDIV_DIST_PD = 0;
    CHDIV_EN = 1;
    CHDIV_SEG2 = 1;
    CHDIV_SEG3_EN = 0;
    CHDIV_SEG2_EN = 0;
    CHDIV_SEG1 = 1;
    CHDIV_SEG1_EN = 1;
    CHDIV_DISTB_EN = 0;
    CHDIV_DISTA_EN = 1;
    CHDIV_SEG_SEL = 1;
    CHDIV_SEG3 = 1;
    PLL_N_PRE = 0;
    PLL_N = 27;
    PFD_DLY = 2;
    PLL_DEN = 1;
    MASH_SEED = 0;
    PLL_NUM = 0;
    OUTA_PWR = 15;
    OUTB_PD = 0;
    OUTA_PD = 0;
    MASH_ORDER = 3;
    OUTA_MUX = 0;
    OUTB_PWR = 15;
    OUTB_MUX = 0;
    MUXOUT_HDRV = 0;
    LD_TYPE = 1;
    ACAL_FAST = 0;
    FCAL_FAST = 0;
    AJUMP_SIZE = 3;
    FJUMP_SIZE = 7;

    Icp = 0;
    Fosc = 100;
    Fpd = 100;
    Fvco = 5400;
    Kvco = 53;
    FoutA = 1800;
    // Matches what CalculateChDiv decodes from the initial codes: SEG1 = 1 means factor 3, and
    // SEG_SEL = 1 uses that segment alone.
    CHDIV = 3;
    // Output B starts where output A does: 5400 through the initial ratio 3.
    FoutB = 1800;
    fpdReplaced = false;
}

std::vector<int> LMX2582::CalculateOutput(const double* reference, double* output, Bandwidth bandwidth) noexcept {
    if (reference == nullptr || output == nullptr) {
        return {};
    }
    const double ref = *reference;
    const double requested = *output;
    if (!std::isfinite(ref) || !(ref > 0) || !std::isfinite(requested)) {
        return {};
    }
    // The callers sit behind C-linkage exports: nothing may escape from here.
    try {
        InitializeVariables();
        Fosc = ref;
        // Each step below rewrites fields that the following steps read, so this order is part of
        // the result.
        Fosc_FREQ_Update();
        Validate();
        FoutA = requested;
        FoutA_FREQ_Update();
        Validate();
        // Output B gets the same request, and its FoutUpdate rewrites Fvco last, so the VCO plan
        // that remains is the one made for B.
        FoutB = requested;
        FoutB_FREQ_Update();
        Validate();
        Fpd = 100;
        // Chooses the multiplier and both R dividers whose Fpd is closest to 100, then re-derives
        // N for the current Fvco.
        Fpd_Near(100);
        Fpd_FREQ_Update();
        Validate();
        BW(bandwidth);
        Validate();
        // Extreme references can drive the derivations to infinity, or the phase detector below
        // anything N can divide; such a plan cannot be programmed.
        if (fpdReplaced || !AllFinite({Fpd, Fvco, FoutA, FoutB})) {
            return {};
        }
        std::vector<int> words = Update_Registers();
        // Both outputs come from one Fvco and CHDIV in UpdateOutMux, so they can differ only
        // through different mux settings.
        if (FoutA == FoutB) {
            *output = FoutA;
        }
        return words;
    } catch (...) {
        return {};
    }
}

// ---- derivations -------------------------------------------------------------------------

void LMX2582::UpdateFpdFrequency() {
    // Example: Fosc 100, MULT 1, R_PRE 1, R 1 and OSC_2X 1 give Fpd 200.
    const int64_t divider = std::max<int64_t>(1, PLL_R_PRE * PLL_R);
    Fpd = (static_cast<double>(MULT) * Fosc) / static_cast<double>(divider) * static_cast<double>(OSC_2X + 1);
}

void LMX2582::UpdateVCOFrequency() {
    double fraction = 0;
    // A zero numerator leaves the fraction at 0 whatever PLL_DEN holds. The max keeps a zero
    // denominator from dividing.
    if (PLL_NUM >= 1) {
        fraction = static_cast<double>(PLL_NUM) / static_cast<double>(std::max<int64_t>(1, PLL_DEN));
    }
    // The prescaler factor is 2 or 4. Example: N 27, no fraction, N_PRE 0 and Fpd 100 give 27 · 2
    // · 100 = 5400, the initial Fvco.
    Fvco = (static_cast<double>(PLL_N) + fraction) * static_cast<double>(2 * PLL_N_PRE + 2) * Fpd;
    UpdateVCOGain();
}

// Piecewise linear over the cores, held flat outside them. Example: Fvco 5400 lies in core 5008 +
// 558, so Kvco = 32.29 + 392 · 10.79 / 558 ≈ 39.87.
void LMX2582::UpdateVCOGain() {
    if (Fvco < kVcoLowest) {
        Kvco = kVcoCores[0].gainLow;
        return;
    }
    for (const VcoCore& core : kVcoCores) {
        if (Fvco < core.low + core.width) {
            const double slope = (core.gainHigh - core.gainLow) / core.width;
            Kvco = core.gainLow + (Fvco - core.low) * slope;
            return;
        }
    }
    Kvco = kVcoCores[std::size(kVcoCores) - 1].gainHigh;
}

void LMX2582::UpdateNDivider() {
    const double prescaler = static_cast<double>(2 * PLL_N_PRE + 2);
    double q;
    if (Fpd < 1e-7) {
        Fpd = 1;
        fpdReplaced = true;
        q = Fvco / prescaler;
    } else {
        q = Fvco / Fpd / prescaler;
    }
    // Example: Fvco 5400, Fpd 100 and prescaler 2 give q = 27, so N = 27 and dec2rat(0) = 0/1. A q
    // of 27.25 would give 1/4.
    PLL_N = FloorToInt64(q);
    const auto fraction = dec2rat(q - static_cast<double>(PLL_N));
    PLL_NUM = fraction.first;
    PLL_DEN = fraction.second;
}

void LMX2582::CalculateChDiv() {
    // Segment 1 codes 0 and 1 mean factors 2 and 3. Segments 2 and 3 share one decoding.
    const auto segment1 = [](int64_t code) -> int64_t { return code == 0 ? 2 : (code == 1 ? 3 : 1); };
    const auto segment23 = [](int64_t code) -> int64_t {
        switch (code) {
        case 1: return 2;
        case 2: return 4;
        case 3: return 1;
        case 4: return 6;
        case 8: return 8;
        default: return 1;
        }
    };
    const int64_t s1 = segment1(CHDIV_SEG1);
    const int64_t s2 = segment23(CHDIV_SEG2);
    const int64_t s3 = segment23(CHDIV_SEG3);
    // Example: SEG1 1, SEG2 8, SEG3 8 and SEL 4 give 3 · 8 · 8 = 192.
    if (CHDIV_SEG_SEL == 4) {
        CHDIV = s1 * s2 * s3;
    } else if (CHDIV_SEG_SEL == 2) {
        CHDIV = s1 * s2;
    } else {
        CHDIV = s1;
    }
}

void LMX2582::UpdateOutMux() {
    // A nonzero mux takes the VCO directly; zero takes it through the channel divider.
    FoutA = OUTA_MUX != 0 ? Fvco : Fvco / static_cast<double>(CHDIV);
    FoutB = OUTB_MUX != 0 ? Fvco : Fvco / static_cast<double>(CHDIV);
}

void LMX2582::UpdateDistribution() {
    CalculateChDiv();
    UpdateOutMux();
}

void LMX2582::UpdateCPGain() {
    double m = 1.0;
    // Codes 0 to 3 select multipliers 1.0, 2.0, 1.5 and 2.5, as listed.
    switch (CP_ICOARSE) {
    case 1: m = 2.0; break;
    case 2: m = 1.5; break;
    case 3: m = 2.5; break;
    default: break;
    }
    const double i = static_cast<double>(CP_IUP);
    // Piecewise in the step. Example: CP_IUP 3 with coarse code 0 gives 3 · 0.156 = 0.468.
    if (CP_IUP <= 7) {
        Icp = m * i * 0.156;
    } else if (CP_IUP <= 15) {
        Icp = m * (i * 0.156 + 1.252);
    } else if (CP_IUP <= 23) {
        Icp = m * (i * 0.156 - 1.246);
    } else {
        Icp = m * (i * 0.156 - 0.0084);
    }
    // The down current always mirrors the up current.
    CP_IDN = CP_IUP;
}

// Takes the first and therefore smallest ratio in [lo, hi]. Example: an output of 1800 gives
// [1.97, 3.94], so ratio 2 and a VCO of 3600.
void LMX2582::UpdateChDiv(double lo, double hi) {
    for (const ChannelDivision& d : kChannelDivisions) {
        const double v = static_cast<double>(d.ratio);
        if (lo <= v && v <= hi) {
            CHDIV_SEG1 = d.seg1;
            CHDIV_SEG2 = d.seg2;
            CHDIV_SEG3 = d.seg3;
            CHDIV_SEG_SEL = d.segSel;
            CHDIV = d.ratio;
            return;
        }
    }
    // No fitting ratio leaves CHDIV 0. Any division by it then gives a non-finite output, which
    // CalculateOutput refuses.
    CHDIV = 0;
    CHDIV_SEG_SEL = 1;
}

// Moves the pre-divider until Fpd lies in [0.25, 200.01], then keeps raising it while N ≤ 10.
// Example: Fosc 1000 with the other factors 1 stops at r = 5, where Fpd = 200.
void LMX2582::Adapt() {
    const double base = static_cast<double>(OSC_2X + 1) * Fosc;
    const auto fpdFor = [&](int64_t r) {
        return base / static_cast<double>(r) * static_cast<double>(MULT) / static_cast<double>(PLL_R);
    };
    int64_t r = PLL_R_PRE;
    if (fpdFor(r) < 0.25 && r > 1) {
        while (fpdFor(r) < 0.25 && r > 1) {
            --r;
        }
    } else {
        // The pre-divider ends clamped to 128 anyway; stopping there keeps a huge reference
        // from looping for ever.
        while (fpdFor(r) > 200.01 && r < kPreDividerLimit) {
            ++r;
        }
    }
    PLL_R_PRE = r;
    Fpd = fpdFor(r);
    // Runs FpdChain, so N, Fvco and the outputs follow the new Fpd. That chain recomputes Fpd with
    // the same formula.
    PLL_R_PRE_Update();

    if (PLL_N <= 10) {
        // Each step lowers Fpd while Fvco stays put, so UpdateNDivider produces a larger N. The
        // loop ends at N > 10 or at pre-divider 128.
        while (PLL_R_PRE < kPreDividerLimit) {
            ++PLL_R_PRE;
            PLL_R_PRE_Update();
            if (PLL_N > 10) {
                break;
            }
        }
    }
}

void LMX2582::Validate() {
    // Example: Fosc 100 gives CAL_CLK_DIV 0, and Fosc 500 gives 2.
    if (Fosc < 200.01) {
        CAL_CLK_DIV = 0;
    } else if (Fosc < 400.01) {
        CAL_CLK_DIV = 1;
    } else if (Fosc < 800.01) {
        CAL_CLK_DIV = 2;
    } else {
        CAL_CLK_DIV = 3;
    }

    if (MULT == 2) {
        MULT = 1;
        MULT_Update();
    } else if (MULT > 6) {
        MULT = 1;
    }

    if (Fpd < 0.25 || Fpd > 200) {
        Adapt();
    }

    // Example: Fpd 100 keeps both adjustments 0, while Fpd 120 sets HPFD to 1.
    if (Fpd < 2.5) {
        FCAL_LPFD_ADJ = 3;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd < 5) {
        FCAL_LPFD_ADJ = 2;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd < 10) {
        FCAL_LPFD_ADJ = 1;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd < 100.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 0;
    } else if (Fpd < 150.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 1;
    } else if (Fpd < 200.1) {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 2;
    } else {
        FCAL_LPFD_ADJ = 0;
        FCAL_HPFD_ADJ = 3;
    }

    // Prescaler 4 from here on. PLL_N_PRE_Update recomputes N for the same Fvco, which roughly
    // halves it.
    if (PLL_N_PRE == 0 && Fpd < 5.0001) {
        PLL_N_PRE = 1;
        PLL_N_PRE_Update();
    }

    if (PLL_N <= 8) {
        Adapt();
    }

    PLL_N_Update();

    // PLL_N_Update has just raised any N ≤ 8 to 9, so one of these branches always applies.
    // Example: N 27 gives MASH order 3 and delay 2.
    if (PLL_N == 9 || PLL_N == 10) {
        MASH_ORDER = 0;
        PFD_DLY = 1;
    } else if (PLL_N >= 11 && PLL_N <= 15) {
        MASH_ORDER = 1;
        PFD_DLY = 1;
    } else if (PLL_N == 16 || PLL_N == 17) {
        MASH_ORDER = 2;
        PFD_DLY = 2;
    } else if (PLL_N >= 18 && PLL_N <= 29) {
        MASH_ORDER = 3;
        PFD_DLY = 2;
    } else if (PLL_N >= 30) {
        MASH_ORDER = 4;
        PFD_DLY = 8;
    }
}

// Runs in dependency order: Fpd feeds Fvco, and Fvco feeds the outputs.
void LMX2582::UpdateALL() {
    UpdateFpdFrequency();
    UpdateVCOFrequency();
    UpdateDistribution();
    UpdateCPGain();
    Validate();
}

// Each field goes through its own update, so clamps apply and FpdChain runs after every step. Then
// N is re-derived for the current Fvco.
void LMX2582::ApplyReferencePath(int64_t osc2x, int64_t mult, int64_t rPre, int64_t r) {
    OSC_2X = osc2x;
    OSC_2X_Update();
    MULT = mult;
    MULT_Update();
    PLL_R_PRE = rPre;
    PLL_R_PRE_Update();
    PLL_R = r;
    PLL_R_Update();
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::Fpd_Near(double target) {
    // Ties keep the first candidate: a candidate must be strictly closer to replace the best.
    ReferencePath best;
    // 4 multipliers × 127 × 127 candidates, with OSC_2X always 0. Example: Fosc 100 and target 100
    // keep m = 1, r = 1, rPre = 1, the first exact hit.
    for (int64_t m = 1; m <= 5; ++m) {
        // A multiplier of 2 is never chosen: Validate would turn it back into 1.
        if (m == 2) {
            continue;
        }
        for (int64_t r = 1; r <= kDividerSearchLimit; ++r) {
            for (int64_t rPre = 1; rPre <= kDividerSearchLimit; ++rPre) {
                const double candidate = static_cast<double>(m) * Fosc / static_cast<double>(r) / static_cast<double>(rPre);
                const double deviation = std::fabs(candidate - target);
                if (deviation < best.deviation) {
                    best = ReferencePath{deviation, 0, m, r, rPre};
                }
            }
        }
    }
    ApplyReferencePath(best.osc2x, best.mult, best.rPre, best.r);
}

// Like Fpd_Near, but the doubler takes the multiplier's place and MULT stays 1. Example: Fosc 50
// finds 100 exactly only with osc2x = 1.
void LMX2582::Fpd_Near2(double target) {
    ReferencePath best;
    for (int64_t osc2x = 0; osc2x <= 1; ++osc2x) {
        const double base = osc2x != 0 ? 2 * Fosc : Fosc;
        for (int64_t r = 1; r <= kDividerSearchLimit; ++r) {
            for (int64_t rPre = 1; rPre <= kDividerSearchLimit; ++rPre) {
                const double candidate = base / static_cast<double>(r) / static_cast<double>(rPre);
                const double deviation = std::fabs(candidate - target);
                if (deviation < best.deviation) {
                    best = ReferencePath{deviation, osc2x, 1, r, rPre};
                }
            }
        }
    }
    ApplyReferencePath(best.osc2x, 1, best.rPre, best.r);
}

void LMX2582::BW(Bandwidth bandwidth) {
    Fpd_Near2(100);
    Fpd_FREQ_Update();
    Validate();

    // Taken once after Validate, because the charge-pump updates below change only Icp and the
    // current fields.
    const double k = 2 * Kvco;
    const double f = Fpd;
    const double v = Fvco;
    const double target = bandwidthTable[bandwidth];

    // Current multipliers 1.0, 1.5, 2.0 and 2.5, by their coarse codes.
    constexpr int64_t kCoarseCodes[] = {0, 2, 1, 3};
    double bestDeviation = std::numeric_limits<double>::max();
    int64_t bestStep = 1;
    // Minimizes |2·Kvco·Icp·Fpd/Fvco − target|. Example: Kvco 39.87, Fpd 100 and Fvco 5400 give a
    // factor of about 1.48 on Icp. Target 0.172 then settles on step 1, whose Icp of 0.156 is the
    // smallest on offer.
    for (int64_t i = 1; i <= 31; ++i) {
        for (int64_t code : kCoarseCodes) {
            CP_ICOARSE = code;
            CP_IUP = i;
            CP_IUP_Update();
            const double deviation = std::fabs(k * Icp * f / v - target);
            if (deviation < bestDeviation) {
                bestDeviation = deviation;
                bestStep = i;
            }
        }
    }
    // Only the step is kept; the charge pump runs with the plain multiplier.
    CP_IUP = bestStep;
    CP_ICOARSE = 0;
    CP_IUP_Update();
}

// ---- field updates -----------------------------------------------------------------------

void LMX2582::FpdChain() {
    // Order matters: N is recomputed from the old Fvco and the new Fpd before Fvco is rebuilt from
    // N.
    UpdateFpdFrequency();
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::DistributionAndValidate() {
    UpdateDistribution();
    Validate();
}

void LMX2582::Fosc_FREQ_Update() {
    FpdChain();
}

void LMX2582::OSC_2X_Update() {
    // Clamped to 0 or 1.
    OSC_2X = std::min<int64_t>(1, std::max<int64_t>(0, OSC_2X));
    FpdChain();
}

void LMX2582::MULT_Update() {
    // Clamped to 1 to 6.
    if (MULT > 6) {
        MULT = 6;
    } else if (MULT <= 0) {
        MULT = 1;
    }
    FpdChain();
}

void LMX2582::PLL_R_PRE_Update() {
    PLL_R_PRE = std::min<int64_t>(kPreDividerLimit, std::max<int64_t>(1, PLL_R_PRE));
    FpdChain();
}

void LMX2582::PLL_R_Update() {
    // Clamped to 1 to 128.
    PLL_R = std::min<int64_t>(128, std::max<int64_t>(1, PLL_R));
    FpdChain();
}

void LMX2582::PLL_N_PRE_Update() {
    // Changing the prescaler keeps Fvco and recomputes N for it.
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::Fvco_FREQ_Update() {
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::PLL_N_Update() {
    if (PLL_N <= 8) {
        PLL_N = 9;
    } else if (PLL_N > 4059) {
        PLL_N = 4095;
    }
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::PLL_NUM_Update() {
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::PLL_DEN_Update() {
    UpdateVCOFrequency();
    UpdateDistribution();
}

void LMX2582::CP_IUP_Update() {
    // Same mirroring as UpdateCPGain, done before the gain is recomputed.
    CP_IDN = CP_IUP;
    UpdateCPGain();
}

void LMX2582::CP_EN_Update() {
    UpdateCPGain();
}

void LMX2582::CP_ICOARSE_Update() {
    UpdateCPGain();
}

void LMX2582::OutMuxUpdate(int64_t outMux, int64_t& chdivDistEn, int64_t& vcoDistPd) {
    // Mux 0 routes through the divider: the divider distribution is enabled and the direct VCO
    // path powered down. Any other mux reverses both.
    if (outMux == 0) {
        CHDIV_DIST_PD = 0;
        chdivDistEn = 1;
        vcoDistPd = 1;
    } else {
        chdivDistEn = 0;
        vcoDistPd = 0;
    }
    UpdateDistribution();
}

void LMX2582::OUTA_MUX_Update() {
    OutMuxUpdate(OUTA_MUX, CHDIV_DISTA_EN, VCO_DISTA_PD);
}

void LMX2582::OUTB_MUX_Update() {
    OutMuxUpdate(OUTB_MUX, CHDIV_DISTB_EN, VCO_DISTB_PD);
}

void LMX2582::OutPdUpdate(int64_t outPd, int64_t outMux, int64_t& vcoDistPd, int64_t& chdivDistEn) {
    // A powered-down output loses both paths. Otherwise the paths follow the mux as in
    // OutMuxUpdate.
    if (outPd == 1) {
        vcoDistPd = 1;
        chdivDistEn = 0;
    } else {
        const int64_t viaDivider = outMux == 0 ? 1 : 0;
        vcoDistPd = viaDivider;
        chdivDistEn = viaDivider;
    }
    DistributionAndValidate();
}

void LMX2582::OUTA_PD_Update() {
    OutPdUpdate(OUTA_PD, OUTA_MUX, VCO_DISTA_PD, CHDIV_DISTA_EN);
}

void LMX2582::OUTB_PD_Update() {
    OutPdUpdate(OUTB_PD, OUTB_MUX, VCO_DISTB_PD, CHDIV_DISTB_EN);
}

void LMX2582::CHDIV_SEG_SEL_Update() {
    // Enables follow the segment count. Other values leave the enables as they are.
    switch (CHDIV_SEG_SEL) {
    case 1:
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 0;
        CHDIV_SEG3_EN = 0;
        break;
    case 2:
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 1;
        CHDIV_SEG3_EN = 0;
        break;
    case 4:
        CHDIV_SEG1_EN = 1;
        CHDIV_SEG2_EN = 1;
        CHDIV_SEG3_EN = 1;
        break;
    default:
        break;
    }
    DistributionAndValidate();
}

void LMX2582::OUTA_PWR_Update() { Validate(); }
void LMX2582::OUTB_PWR_Update() { Validate(); }
void LMX2582::CHDIV_DIST_PD_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_DISTA_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_DISTB_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG1_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG2_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG3_EN_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG1_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG2_Update() { DistributionAndValidate(); }
void LMX2582::CHDIV_SEG3_Update() { DistributionAndValidate(); }
void LMX2582::VCO_DISTA_PD_Update() { DistributionAndValidate(); }
void LMX2582::VCO_DISTB_PD_Update() { DistributionAndValidate(); }

void LMX2582::FoutUpdate(double& fout, int64_t& outMux, int64_t& chdivDistEn, int64_t& vcoDistPd) {
    const double a = NumberUtilities::Round(fout, 15);
    // Example: 6000 is clamped to a VCO of 5500 with the mux set to 1, so the output returns as
    // 5500.
    if (a > kDirectThreshold) {
        // High enough for the VCO itself, which cannot go above its direct limit.
        Fvco = a > kVcoDirectLimit ? kVcoDirectLimit : a;
        // N is derived from the wanted Fvco, then Fvco is rebuilt from N and its reduced fraction.
        UpdateNDivider();
        UpdateVCOFrequency();
        outMux = 1;
        chdivDistEn = 0;
        vcoDistPd = 0;
        UpdateDistribution();
        return;
    }
    if (a < kLowestOutput) {
        // Below what the largest ratio reaches: lowest VCO through ratio 192.
        Fvco = kVcoLowest;
        UpdateNDivider();
        UpdateVCOFrequency();
        outMux = 0;
        vcoDistPd = 1;
        chdivDistEn = 1;
        CHDIV_SEG1 = 1;
        CHDIV_SEG2 = 8;
        CHDIV_SEG3 = 8;
        CHDIV_SEG_SEL = 4;
        CHDIV_SEG_SEL_Update();
        UpdateDistribution();
        return;
    }
    outMux = 0;
    chdivDistEn = 1;
    vcoDistPd = 1;
    // The smallest ratio that puts the VCO into its range.
    UpdateChDiv(kVcoLowest / fout, kVcoHighest / fout);
    Fvco = static_cast<double>(CHDIV) * fout;
    UpdateNDivider();
    UpdateVCOFrequency();
    // Sets the segment enables for the chosen ratio, then runs distribution and Validate.
    CHDIV_SEG_SEL_Update();
}

void LMX2582::FoutA_FREQ_Update() {
    FoutUpdate(FoutA, OUTA_MUX, CHDIV_DISTA_EN, VCO_DISTA_PD);
}

void LMX2582::FoutB_FREQ_Update() {
    FoutUpdate(FoutB, OUTB_MUX, CHDIV_DISTB_EN, VCO_DISTB_PD);
}

void LMX2582::Fpd_FREQ_Update() {
    // Above 5 the prescaler returns to 2 before N is recomputed.
    if (Fpd > 5) {
        PLL_N_PRE = 0;
    }
    const double b = static_cast<double>((OSC_2X + 1) * MULT) * Fosc / static_cast<double>(PLL_R_PRE);
    // A near-zero Fpd keeps the current R, since wanted becomes b / PLL_R.
    const double wanted = Fpd < 0.0001 ? b / static_cast<double>(PLL_R) : Fpd;
    // Nearest integer R for the wanted Fpd. Fpd is then the value that R can actually reach.
    // Example: b 100 and wanted 30 give R 3 and Fpd 33.33.
    const double r = std::floor(b / wanted + 0.5);
    // Written so that not-a-number lands on 1.
    PLL_R = r >= 128 ? 128 : (r >= 1 ? static_cast<int64_t>(r) : 1);
    Fpd = b / static_cast<double>(PLL_R);
    UpdateNDivider();
    UpdateVCOFrequency();
    UpdateDistribution();
}

// ---- fractions -----------------------------------------------------------------------------

long long LMX2582::gcd(long long a, long long b) {
    // Euclid's algorithm. With a = 0 it returns b, so dec2rat's gcd with 10^9 is never 0.
    while (b != 0) {
        const long long t = a % b;
        a = b;
        b = t;
    }
    return a;
}

std::pair<int64_t, int64_t> LMX2582::dec2rat(double x) {
    // Written so that not-a-number is refused too.
    if (x < 0 || !(x < 1)) {
        throw std::out_of_range("Decimal number should be between 0.0000 and 0.9999");
    }
    // Example: 0.25 gives n = 250000000, gcd 250000000, so 1/4. An x close enough to 1 rounds to n
    // = 10^9 and returns 1/1.
    const int64_t n = static_cast<int64_t>(x * static_cast<double>(kFractionScale) + 0.5);
    const int64_t g = gcd(n, kFractionScale);
    return {n / g, kFractionScale / g};
}

// ---- register image ------------------------------------------------------------------------

std::vector<int> LMX2582::Update_Registers() {
    // Fixed constants fill the bits that no field models. Each field is masked to its width by
    // Place. Example: CP_IUP 3 with coarse code 0 makes R14 3<<7 | 3<<2 = 0x18C.
    const std::array<uint16_t, kRegisterCount> words = {
        /* R0  */ static_cast<uint16_t>(0x0200 | Bit(LD_EN, 13) | Place(FCAL_HPFD_ADJ, 8, 7) |
                                        Place(FCAL_LPFD_ADJ, 6, 5) | Bit(ACAL_EN, 4) | Bit(FCAL_EN, 3) |
                                        Bit(MUXOUT_SEL, 2) | Bit(RESET, 1) | Bit(POWERDOWN, 0)),
        /* R1  */ static_cast<uint16_t>(0x0808 | Place(CAL_CLK_DIV, 2, 0)),
        /* R2  */ 0x0500,
        /* R4  */ static_cast<uint16_t>(0x0043 | Place(ACAL_CMP_DELAY, 15, 8)),
        /* R7  */ 0x28B2,
        /* R8  */ static_cast<uint16_t>(0x1084 | Bit(VCO_IDAC_OVR, 13) | Bit(VCO_CAPCTRL_OVR, 10)),
        /* R9  */ static_cast<uint16_t>(0x0102 | Bit(OSC_2X, 11) | Bit(REF_EN, 9)),
        /* R10 */ static_cast<uint16_t>(0x1058 | Place(MULT, 11, 7)),
        /* R11 */ static_cast<uint16_t>(0x0008 | Place(PLL_R, 11, 4)),
        /* R12 */ static_cast<uint16_t>(0x7000 | Place(PLL_R_PRE, 11, 0)),
        /* R13 */ static_cast<uint16_t>(Bit(CP_EN, 14) | Place(PFD_CTL, 9, 8)),
        // The step goes into both the up and the down current field.
        /* R14 */ static_cast<uint16_t>(Place(CP_IUP, 11, 7) | Place(CP_IUP, 6, 2) | Place(CP_ICOARSE, 1, 0)),
        /* R19 */ static_cast<uint16_t>(0x0005 | Place(VCO_IDAC, 11, 3)),
        /* R20 */ Place(VCO_CAPCTRL, 8, 0),
        /* R22 */ static_cast<uint16_t>(0x2300 | Place(R22_LOW_BYTE, 7, 0)),
        /* R23 */ static_cast<uint16_t>(0x8042 | Bit(VCO_SEL_FORCE, 14) | Place(VCO_SEL, 13, 11) |
                                        Bit(FCAL_VCO_SEL_STRT, 10)),
        /* R24 */ 0x0509,
        /* R25 */ 0x0000,
        /* R28 */ 0x2924,
        /* R29 */ 0x0084,
        /* R30 */ static_cast<uint16_t>(0x0034 | Bit(MASH_DITHER, 10)),
        /* R31 */ static_cast<uint16_t>(0x0001 | Bit(VCO_DISTB_PD, 10) | Bit(VCO_DISTA_PD, 9) | Bit(CHDIV_DIST_PD, 7)),
        /* R32 */ 0x210A,
        /* R33 */ 0x2A0A,
        /* R34 */ static_cast<uint16_t>(0xC3CA | Bit(CHDIV_EN, 5)),
        /* R35 */ static_cast<uint16_t>(0x0019 | Place(CHDIV_SEG2, 12, 9) | Bit(CHDIV_SEG3_EN, 8) |
                                        Bit(CHDIV_SEG2_EN, 7) | Bit(CHDIV_SEG1, 2) | Bit(CHDIV_SEG1_EN, 1)),
        /* R36 */ static_cast<uint16_t>(Bit(CHDIV_DISTB_EN, 11) | Bit(CHDIV_DISTA_EN, 10) |
                                        Place(CHDIV_SEG_SEL, 6, 4) | Place(CHDIV_SEG3, 3, 0)),
        /* R37 */ static_cast<uint16_t>(0x4000 | Bit(PLL_N_PRE, 12)),
        /* R38 */ Place(PLL_N, 12, 1),
        /* R39 */ static_cast<uint16_t>(0x8004 | Place(PFD_DLY, 12, 8)),
        /* R40 */ Place(PLL_DEN >> 16, 15, 0),
        /* R41 */ Place(PLL_DEN, 15, 0),
        /* R42 */ Place(MASH_SEED >> 16, 15, 0),
        /* R43 */ Place(MASH_SEED, 15, 0),
        /* R44 */ Place(PLL_NUM >> 16, 15, 0),
        /* R45 */ Place(PLL_NUM, 15, 0),
        /* R46 */ static_cast<uint16_t>(0x0020 | Place(OUTA_PWR, 12, 8) | Bit(OUTB_PD, 7) | Bit(OUTA_PD, 6) |
                                        Place(MASH_ORDER, 2, 0)),
        /* R47 */ static_cast<uint16_t>(0x00C0 | Place(OUTA_MUX, 12, 11) | Place(OUTB_PWR, 5, 0)),
        /* R48 */ static_cast<uint16_t>(0x03FC | Place(OUTB_MUX, 7, 0)),
        /* R59 */ Bit(MUXOUT_HDRV, 5),
        /* R61 */ Bit(LD_TYPE, 0),
        /* R62 */ 0x0000,
        /* R64 */ static_cast<uint16_t>(0x0010 | Bit(ACAL_FAST, 9) | Bit(FCAL_FAST, 8) | Place(AJUMP_SIZE, 7, 5) |
                                        Place(FJUMP_SIZE, 3, 0)),
        /* R68 */ 0x0089,
        /* R69 */ 0x0000,
        /* R70 */ 0x0000,
    };

    // Cleared first so that both member lists hold only this image, in the same order as the
    // returned words.
    registerNumbers.clear();
    registerValues.clear();
    std::vector<int> result;
    result.reserve(kRegisterCount);
    for (std::size_t i = 0; i < kRegisterCount; ++i) {
        image[i] = words[i];
        registerNumbers.push_back(kRegisterNumbers[i]);
        registerValues.push_back(words[i]);
        // Stored as int, so each 16-bit word comes back zero-extended and never negative.
        result.push_back(words[i]);
    }
    return result;
}
