// The Si5346 register program: the choice of plan by board, mode and variant code, the divider
// search or the image arithmetic behind the plan, and the assembly of the program.
#include "clock/SI5346.h"
#include "clock/SI5346Plans.h"
#include "clock/SI5346Registers.h"

#include <cmath>
#include <cstdint>

namespace ZTBERT {

namespace {

using si5346plans::At;
using si5346plans::Source;
using si5346plans::Values;
using si5346plans::kEmptyPlan;
using si5346plans::kFixedReferenceImagePlan;
using si5346plans::kImagePlan;
using si5346plans::kTwoPllImagePlan;

// References a plan fixes before it computes, stored into the caller's values in this order.
enum class FixedReferences : std::uint8_t {
    None,
    A50,          // reference A := 50
    B20ThenA,     // reference B := 20, then reference A := reference B
    A156ThenB,    // reference A := 156.25, then reference B := reference A
    A156,         // reference A := 156.25
    B156ThenA50,  // reference B := 156.25, then reference A := 50
};

// Which of the four frequencies the divider search is given, positions 1 to 4.
enum class SearchInputs : std::uint8_t {
    Straight,      // reference A, output A, reference B, output B
    FromB,         // reference B, output A, reference B, output B
    BOnly,         // reference B, output B, reference B, output B
    OutputATwice,  // reference A, output A, reference B, output A
};

constexpr int kLastPlanMode = 12;
constexpr int kLastSearchPlan = 8;
constexpr int kCallersMode = -1;

// Outputs of the one-PLL image, bit k for output k.
constexpr std::uint8_t kOutputs01 = 0x03;
constexpr std::uint8_t kOutputs03 = 0x09;
constexpr std::uint8_t kOutputs0123 = 0x0F;

struct PlanChoice {
    int plan;
    FixedReferences references;
    SearchInputs inputs;
    std::uint8_t outputs;  // one-PLL image plans
    int modeNumber;        // handed to addRemainingRegisters; kCallersMode for the caller's own
    bool remaining;        // addRemainingRegisters follows the list
};

// Generic boards, by mode.
constexpr PlanChoice kGenericByMode[kLastPlanMode + 1] = {
    {0, FixedReferences::A50, SearchInputs::Straight, 0, 0, true},
    {1, FixedReferences::None, SearchInputs::Straight, 0, 1, true},
    {2, FixedReferences::None, SearchInputs::Straight, 0, kCallersMode, true},
    {2, FixedReferences::None, SearchInputs::Straight, 0, kCallersMode, true},
    {4, FixedReferences::B20ThenA, SearchInputs::Straight, 0, 4, true},
    {5, FixedReferences::A156ThenB, SearchInputs::Straight, 0, 5, true},
    {6, FixedReferences::None, SearchInputs::FromB, 0, 6, true},
    {7, FixedReferences::None, SearchInputs::BOnly, 0, 7, true},
    {8, FixedReferences::None, SearchInputs::BOnly, 0, 8, true},
    {kImagePlan, FixedReferences::None, SearchInputs::Straight, kOutputs01, 9, true},
    {kEmptyPlan, FixedReferences::None, SearchInputs::Straight, 0, kCallersMode, true},
    {kTwoPllImagePlan, FixedReferences::None, SearchInputs::Straight, 0, 11, true},
    {kFixedReferenceImagePlan, FixedReferences::A156, SearchInputs::Straight, kOutputs01, 12, true},
};
constexpr PlanChoice kAboveLastMode = {kEmptyPlan, FixedReferences::None, SearchInputs::Straight, 0, kCallersMode,
                                       true};

constexpr PlanChoice OnePllImage(std::uint8_t outputs) {
    return {kImagePlan, FixedReferences::None, SearchInputs::Straight, outputs, kImagePlan, false};
}
constexpr PlanChoice kImageThenDividers = {kImagePlan, FixedReferences::None, SearchInputs::Straight, kOutputs01,
                                           kImagePlan, true};
constexpr PlanChoice kTwoPllImage = {kTwoPllImagePlan, FixedReferences::None, SearchInputs::Straight, 0,
                                     kTwoPllImagePlan, false};
constexpr PlanChoice kFixedReferenceImage = {kFixedReferenceImagePlan, FixedReferences::A156, SearchInputs::Straight,
                                             kOutputs01, kFixedReferenceImagePlan, false};

constexpr std::uint32_t kAnyMode = 0xFFFFFFFFu;  // also modes above 12 and negative ones
constexpr std::uint32_t Mode(int m) { return 1u << m; }

struct BoardRule {
    std::int32_t board;
    std::uint32_t modes;   // bit m for mode m, or kAnyMode
    bool anyVariant;
    std::int32_t variant;  // when not anyVariant
    PlanChoice choice;
};

constexpr std::int32_t kVariantTwoPll = 268;  // boards 8112 and 8113 that run both PLLs
constexpr std::int32_t kVariantOwnPlans = 14; // board 8131 with its own plans in modes 1 to 3

// The boards with plans of their own; the first rule that matches wins, every other board is
// generic.
constexpr BoardRule kBoardRules[] = {
    {8130, kAnyMode, true, 0, OnePllImage(kOutputs0123)},
    {8110, kAnyMode, true, 0, OnePllImage(kOutputs03)},
    {8120, kAnyMode, true, 0, OnePllImage(kOutputs03)},
    {8141, kAnyMode, true, 0, OnePllImage(kOutputs03)},
    {8142, kAnyMode, true, 0, OnePllImage(kOutputs03)},
    {8111, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8114, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8134, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8135, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8136, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8138, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8140, kAnyMode, true, 0, OnePllImage(kOutputs01)},
    {8132, kAnyMode, true, 0, kImageThenDividers},
    {8133, kAnyMode, true, 0, kImageThenDividers},
    {8112, kAnyMode, false, kVariantTwoPll, kTwoPllImage},
    {8113, kAnyMode, false, kVariantTwoPll, kTwoPllImage},
    {8112, kAnyMode, true, 0, kFixedReferenceImage},
    {8113, kAnyMode, true, 0, kFixedReferenceImage},
    {8115, kAnyMode, true, 0, kFixedReferenceImage},
    {8116, kAnyMode, true, 0, kTwoPllImage},
    {8137, kAnyMode, true, 0, {0, FixedReferences::B156ThenA50, SearchInputs::OutputATwice, 0, 0, true}},
    {8139, Mode(0), true, 0, {4, FixedReferences::B20ThenA, SearchInputs::OutputATwice, 0, 4, true}},
    {8123, Mode(0) | Mode(2) | Mode(3) | Mode(6), true, 0, kGenericByMode[6]},
    {8131, Mode(1), false, kVariantOwnPlans, kGenericByMode[7]},
    {8131, Mode(2) | Mode(3), false, kVariantOwnPlans, kGenericByMode[8]},
};

PlanChoice ChoosePlan(std::int32_t boardId, Si5436Mode mode, std::int32_t variant) {
    // Compared unsigned: a negative mode counts as one above 12.
    const std::uint32_t m = static_cast<std::uint32_t>(mode);
    const bool planMode = m <= static_cast<std::uint32_t>(kLastPlanMode);
    for (const BoardRule& rule : kBoardRules) {
        const bool modeMatches = rule.modes == kAnyMode || (planMode && (rule.modes & Mode(static_cast<int>(m))) != 0);
        if (rule.board == boardId && modeMatches && (rule.anyVariant || rule.variant == variant)) {
            return rule.choice;
        }
    }
    return planMode ? kGenericByMode[m] : kAboveLastMode;
}

// The mode the plan hands to addRemainingRegisters.
Si5436Mode ModeNumber(const PlanChoice& choice, Si5436Mode mode) {
    return static_cast<Si5436Mode>(choice.modeNumber == kCallersMode ? static_cast<int>(mode) : choice.modeNumber);
}

void FixReferences(FixedReferences references, Decimal* referenceA, Decimal* referenceB) {
    switch (references) {
    case FixedReferences::None:
        break;
    case FixedReferences::A50:
        *referenceA = Decimal(50);
        break;
    case FixedReferences::B20ThenA:
        *referenceB = Decimal(20);
        *referenceA = *referenceB;
        break;
    case FixedReferences::A156ThenB:
        *referenceA = Decimal(156.25);
        *referenceB = *referenceA;
        break;
    case FixedReferences::A156:
        *referenceA = Decimal(156.25);
        break;
    case FixedReferences::B156ThenA50:
        *referenceB = Decimal(156.25);
        *referenceA = Decimal(50);
        break;
    }
}

// ---- Image arithmetic, in extended precision ----------------------------------------------------

constexpr long double kVcoMHz = 14200.0L;
constexpr long double kMinDividerInput = 800.0L;   // window for R x output
constexpr long double kMaxDividerInput = 2000.0L;
constexpr long double kMaxImageOutput = 1000.0L;
constexpr long double kImagePreDivider = 105.0L;  // the one-PLL images' fixed input divider
constexpr long double kSecondInputDividend = 156.25L;
// Beyond this a long double walk no longer counts whole dividers exactly; what the register
// fields can hold is checked once the dividers are found.
constexpr long double kWholeLimit = 4503599627370496.0L;  // 2^52
constexpr long double kMinInputReference = 5.0L;
constexpr std::uint64_t kFirstInputDivider = 75;

// Even output divider R with R x output within 800 to 2000. The walk of 2 per step starts at 4;
// for small outputs it starts where the climb from 4 would first come near 800, which ends in
// the same R. Refuses outputs not above 0 or above 1000 MHz, where no R fits the window, and
// outputs so small that R could not be counted.
bool OutputDivider(long double output, std::uint64_t& r) {
    if (!(output > 0.0L && output <= kMaxImageOutput)) {
        return false;
    }
    const long double lowest = kMinDividerInput / output;
    if (!(lowest < kWholeLimit)) {
        return false;
    }
    r = 4;
    if (lowest > 8.0L) {
        r = (static_cast<std::uint64_t>(lowest) / 2) * 2 - 2;
    }
    for (int step = 0; step < 16; ++step) {
        const long double f = static_cast<long double>(r) * output;
        if (f < kMinDividerInput) {
            r += 2;
        } else if (f > kMaxDividerInput) {
            r -= 2;
        } else {
            return true;
        }
    }
    return false;
}

std::uint64_t OutputDividerCode(std::uint64_t r) {
    return static_cast<std::uint64_t>(static_cast<double>(r) * 0.5 - 1.0);
}

std::uint64_t OutputControl(std::uint64_t r) { return r == 2 ? 0x06 : 0x02; }

// Whole input divider P for reference b: the walk from 75 of the two-PLL image. For b above 150
// it only climbs, so it starts just below where the climb ends. Refuses references at or below
// 5 MHz, where the walk never settles, and references whose P could not be counted.
bool InputDivider(long double b, std::uint64_t& p) {
    if (!(b > kMinInputReference && b < kWholeLimit)) {
        return false;
    }
    p = kFirstInputDivider;
    if (b > 150.0L) {
        const std::uint64_t half = static_cast<std::uint64_t>(b / 2.0L);
        p = half > kFirstInputDivider + 2 ? half - 2 : kFirstInputDivider;
    }
    for (int step = 0; step < 256; ++step) {
        const long double pl = static_cast<long double>(p);
        const double f = static_cast<double>(b / pl);
        if (f <= 1.0) {
            --p;
        } else if (f <= 2.0 && p >= 5) {
            if (pl <= 125.0L * b) {
                return true;
            }
            --p;
        } else if (pl > 125.0L * b) {
            --p;
        } else {
            ++p;
        }
    }
    return false;
}

std::uint64_t Bits(std::int64_t x) { return static_cast<std::uint64_t>(x); }

}  // namespace

bool SI5346::CalculateOutput(double* referenceA, double* outputA, double* referenceB, double* outputB,
                             std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                             Si5436Mode mode, bool flag, std::int32_t boardId, std::int32_t variant,
                             SiPLLsToReset pllsToReset) {
    Decimal refA(*referenceA);
    Decimal outA(*outputA);
    Decimal refB(*referenceB);
    Decimal outB(*outputB);
    const bool made =
        Calculate(&refA, &outA, &refB, &outB, addresses, values, mode, flag, boardId, variant, pllsToReset);
    *referenceA = refA.ToDouble();
    *outputA = outA.ToDouble();
    *referenceB = refB.ToDouble();
    *outputB = outB.ToDouble();
    return made;
}

bool SI5346::Calculate(Decimal* referenceA, Decimal* outputA, Decimal* referenceB, Decimal* outputB,
                       std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values, Si5436Mode mode,
                       bool flag, std::int32_t boardId, std::int32_t variant, SiPLLsToReset pllsToReset) {
    addresses.clear();
    values.clear();
    SiDividerSet d;
    Values v{};

    const PlanChoice choice = ChoosePlan(boardId, mode, variant);
    FixReferences(choice.references, referenceA, referenceB);

    bool computed = true;
    if (choice.plan <= kLastSearchPlan) {
        Decimal* inputs[4] = {referenceA, outputA, referenceB, outputB};
        switch (choice.inputs) {
        case SearchInputs::Straight:
            break;
        case SearchInputs::FromB:
            inputs[0] = referenceB;
            break;
        case SearchInputs::BOnly:
            inputs[0] = referenceB;
            inputs[1] = outputB;
            break;
        case SearchInputs::OutputATwice:
            inputs[3] = outputA;
            break;
        }
        computed = LoopAndGetDividers(inputs[0], inputs[1], inputs[2], inputs[3], &d.pA, &d.pB, &d.rCodeA,
                                      &d.rCodeA2, &d.rCodeB, &d.rCodeB2, &d.mNumA, &d.nNumA, &d.mDenA, &d.nDenA,
                                      &d.mNumB, &d.nNumB, &d.mDenB, &d.nDenB, &d.outputControlA, &d.outputControlB);
        At(v, Source::OutputControlA) = d.outputControlA;
        At(v, Source::OutputControlB) = d.outputControlB;
        At(v, Source::RCodeA) = d.rCodeA;
        At(v, Source::RCodeAOdd) = 2 * d.rCodeA + 1;
        At(v, Source::InputDividerA) = d.pA;
        At(v, Source::InputDividerB) = d.pB;
        computed = computed && DividersFit(d, ModeNumber(choice, mode));
    } else if (choice.plan == kImagePlan || choice.plan == kFixedReferenceImagePlan) {
        const long double a = outputA->ToDouble();
        const long double ref = referenceA->ToDouble();
        std::uint64_t r = 0;
        // A reference that is not a positive frequency gives no phase-detector frequency.
        computed = ref > 0.0L && std::isfinite(ref) && OutputDivider(a, r);
        if (computed) {
            const long double fpfd = ref / kImagePreDivider;
            const long double f = static_cast<long double>(r) * a;
            const auto n = dec2rat2(kVcoMHz / f, 44, 32, DEFTOLERANCE);
            const auto m = dec2rat2(f / fpfd, 56, 32, DEFTOLERANCE);
            const Source controls[4] = {Source::Output0Control, Source::Output1Control, Source::Output2Control,
                                        Source::Output3Control};
            const Source codes[4] = {Source::Output0RCode, Source::Output1RCode, Source::Output2RCode,
                                     Source::Output3RCode};
            for (int k = 0; k < 4; ++k) {
                const bool used = (choice.outputs >> k) & 1;
                At(v, controls[k]) = used ? OutputControl(r) : 0x01;
                At(v, codes[k]) = used ? OutputDividerCode(r) : 0x00;
            }
            At(v, Source::NNumeratorB) = Bits(n.first);
            At(v, Source::NDenominatorB) = Bits(n.second);
            At(v, Source::MNumeratorB) = Bits(m.first);
            At(v, Source::MDenominatorB) = Bits(m.second);
            At(v, Source::MSelectB) = m.second == 1 ? 0x2B : 0x31;
            At(v, Source::MBandwidthB) = m.second == 1 ? 0xFE : 0xDE;
        }
    } else if (choice.plan == kTwoPllImagePlan) {
        const long double a = outputA->ToDouble();
        const long double c = outputB->ToDouble();
        const long double b = referenceB->ToDouble();
        std::uint64_t p = 0;
        std::uint64_t rA = 0;
        std::uint64_t rB = 0;
        computed = InputDivider(b, p) && OutputDivider(a, rA) && OutputDivider(c, rB);
        if (computed) {
            const long double fpfd = b / static_cast<long double>(p);
            const auto ratio = dec2rat2(kSecondInputDividend / fpfd, 24, 32, DEFTOLERANCE);
            const long double fA = static_cast<long double>(rA) * a;
            const long double fB = static_cast<long double>(rB) * c;
            const auto nA = dec2rat2(kVcoMHz / fA, 44, 32, DEFTOLERANCE);
            const auto mA = dec2rat2(fA / fpfd, 56, 32, DEFTOLERANCE);
            const auto nB = dec2rat2(kVcoMHz / fB, 44, 32, DEFTOLERANCE);
            const auto mB = dec2rat2(fB / fpfd, 56, 32, DEFTOLERANCE);
            At(v, Source::Output0Control) = OutputControl(rA);
            At(v, Source::Output1Control) = OutputControl(rB);
            At(v, Source::Output2Control) = OutputControl(rB);
            At(v, Source::Output0RCode) = OutputDividerCode(rA);
            At(v, Source::Output1RCode) = OutputDividerCode(rA);
            At(v, Source::Output2RCode) = OutputDividerCode(rB);
            At(v, Source::InputP) = p;
            At(v, Source::InputRatioNumerator) = Bits(ratio.first);
            At(v, Source::InputRatioDenominator) = Bits(ratio.second);
            At(v, Source::InputRatioSelect) = ratio.second == 1 ? 0x01 : 0x11;
            At(v, Source::NNumeratorA) = Bits(nA.first);
            At(v, Source::NDenominatorA) = Bits(nA.second);
            At(v, Source::MNumeratorA) = Bits(mA.first);
            At(v, Source::MDenominatorA) = Bits(mA.second);
            At(v, Source::MSelectA) = mA.second == 1 ? 0x2B : 0x31;
            At(v, Source::NNumeratorB) = Bits(nB.first);
            At(v, Source::NDenominatorB) = Bits(nB.second);
            At(v, Source::MNumeratorB) = Bits(mB.first);
            At(v, Source::MDenominatorB) = Bits(mB.second);
            At(v, Source::MSelectB) = mB.second == 1 ? 0x2B : 0x31;
        }
    }
    const si5346plans::PlanLayout* plan = si5346plans::FindPlan(choice.plan);
    if (!computed || (plan != nullptr && !si5346plans::RowsFit(*plan, v, flag))) {
        // No divider for these inputs, or one its register cannot hold: no program rather than
        // a program for another frequency.
        return false;
    }

    addresses.push_back(si5346::kConfigControl);
    values.push_back(si5346::kPreambleValue);
    addresses.push_back(si5346::kConfigControl2);
    values.push_back(si5346::kPreambleValue2);
    if (plan != nullptr) {
        si5346plans::AppendPlan(*plan, v, flag, addresses, values);
    }
    if (choice.remaining) {
        addRemainingRegisters(addresses, values, d, pllsToReset, ModeNumber(choice, mode));
    }
    return true;
}

}  // namespace ZTBERT
