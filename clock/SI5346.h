#ifndef ZTBERT_CLOCK_SI5346_H
#define ZTBERT_CLOCK_SI5346_H

#include "clock/Decimal.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ZTBERT {

// Plan variant of the calculator, used by number: 0 to 12, anything else takes the empty plan.
// The divider registers leave out the input dividers for 2 and 3.
enum Si5436Mode : std::int32_t {};

// PLLs to reset; carried along, no result depends on it.
enum SiPLLsToReset : std::int32_t {};

// The sixteen results of a divider search, in the order LoopAndGetDividers hands them out and
// addRemainingRegisters takes them. All zero until a search fills them.
struct SiDividerSet {
    std::uint64_t pA = 0;       // input divider P of PLL A
    std::uint64_t pB = 0;       // input divider P of PLL B
    std::uint64_t rCodeA = 0;   // output divider of PLL A as R/2 - 1
    std::uint64_t rCodeA2 = 0;  // the same code again
    std::uint64_t rCodeB = 0;   // output divider of PLL B as R/2 - 1
    std::uint64_t rCodeB2 = 0;  // the same code again
    std::uint64_t mNumA = 0;    // feedback ratio of PLL A
    std::uint64_t nNumA = 0;    // oscillator divider of PLL A
    std::uint64_t mDenA = 0;
    std::uint64_t nDenA = 0;
    std::uint64_t mNumB = 0;
    std::uint64_t nNumB = 0;
    std::uint64_t mDenB = 0;
    std::uint64_t nDenB = 0;
    std::uint16_t outputControlA = 0;  // 6 or 2
    std::uint16_t outputControlB = 0;
};

// Whether every divider that addRemainingRegisters writes for `mode` fits its register field.
// A divider set that does not would program another frequency.
bool DividersFit(const SiDividerSet& dividers, Si5436Mode mode);

// Register-list calculator of the Si5346 clock synthesizer. Holds no state: one object serves any
// number of calculations, on any thread.
class SI5346 {
public:
    // Tolerance the register plans hand to dec2rat2.
    static constexpr long double DEFTOLERANCE = 1e-20L;

    SI5346() = default;
    // Virtual so that a derived calculator is destroyed whole through a base pointer.
    virtual ~SI5346();

    // x rounded to 9 decimals as numerator / denominator, the denominator a power of ten stored
    // through `denominator`; returns the numerator.
    virtual double dec2frac(double x, double* denominator);

    // The register program for a board: the four frequencies in MHz (reference A, output A,
    // reference B, output B) go in as decimals and come back as the calculation leaves them (fixed
    // references, achieved outputs). Returns false, with both lists empty, when the inputs lie
    // outside what the plan's searches can reach.
    virtual bool CalculateOutput(double* referenceA, double* outputA, double* referenceB, double* outputB,
                                 std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                                 Si5436Mode mode, bool flag, std::int32_t boardId, std::int32_t variant,
                                 SiPLLsToReset pllsToReset);

    // Chooses the plan by board, mode and variant code and builds its program afresh: the preamble,
    // the plan's list, then the divider registers where the plan has them. `flag` picks the second
    // tail of plans 0, 1, 2 and 7. Returns false, with both lists empty, when the plan's search
    // finds no divider for the inputs.
    virtual bool Calculate(Decimal* referenceA, Decimal* outputA, Decimal* referenceB, Decimal* outputB,
                           std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                           Si5436Mode mode, bool flag, std::int32_t boardId, std::int32_t variant,
                           SiPLLsToReset pllsToReset);

    // Finds P, R, M and N for PLL A (reference A to output A) and PLL B (reference B to output B)
    // around a 14,200 MHz oscillator; the first candidate in order of R, then P, wins. Outputs A and
    // B come back as the frequencies the dividers achieve; the references stay as they are. Any of
    // the four may point at the same value. Returns false when a PLL has no acceptable candidate
    // (reference at or below 1 MHz, output not above 0, at 355, at or above 710 MHz): the outputs
    // and output control values are then left alone and the divider words keep their start values.
    virtual bool LoopAndGetDividers(Decimal* referenceA, Decimal* outputA, Decimal* referenceB, Decimal* outputB,
                                    std::uint64_t* pA, std::uint64_t* pB, std::uint64_t* rCodeA,
                                    std::uint64_t* rCodeA2, std::uint64_t* rCodeB, std::uint64_t* rCodeB2,
                                    std::uint64_t* mNumA, std::uint64_t* nNumA, std::uint64_t* mDenA,
                                    std::uint64_t* nDenA, std::uint64_t* mNumB, std::uint64_t* nNumB,
                                    std::uint64_t* mDenB, std::uint64_t* nDenB, std::uint16_t* outputControlA,
                                    std::uint16_t* outputControlB);

    // Continued-fraction approximation of x within numeratorBits / denominatorBits, in extended
    // precision; returns (numerator, denominator).
    std::pair<std::int64_t, std::int64_t> dec2rat2(long double x, std::uint16_t numeratorBits,
                                                   std::uint16_t denominatorBits, long double tolerance) const;

    // Appends the divider registers, the fixed loads and the end-of-configuration writes.
    void addRemainingRegisters(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                               std::uint64_t pA, std::uint64_t pB, std::uint64_t rCodeA, std::uint64_t rCodeA2,
                               std::uint64_t rCodeB, std::uint64_t rCodeB2, std::uint64_t mNumA,
                               std::uint64_t nNumA, std::uint64_t mDenA, std::uint64_t nDenA,
                               std::uint64_t mNumB, std::uint64_t nNumB, std::uint64_t mDenB,
                               std::uint64_t nDenB, std::uint16_t outputControlA, std::uint16_t outputControlB,
                               SiPLLsToReset pllsToReset, Si5436Mode mode) const;
    void addRemainingRegisters(std::vector<std::uint16_t>& addresses, std::vector<std::uint16_t>& values,
                               const SiDividerSet& dividers, SiPLLsToReset pllsToReset, Si5436Mode mode) const;
};

// x in fixed-point notation with `digits` decimals, runs of two or more trailing zeros removed
// ("429.76", "632.", "0.123456780"). Always the "C" notation, whatever the host's locale.
std::string prd(double x, std::int32_t digits);
std::string prd(const Decimal& x, std::int32_t digits);

}  // namespace ZTBERT

#endif
