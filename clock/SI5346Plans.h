#ifndef ZTBERT_CLOCK_SI5346PLANS_H
#define ZTBERT_CLOCK_SI5346PLANS_H

// The register plans of the Si5346 calculator as data: for each plan the register list it writes
// and which entries of that list are computed for the call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZTBERT {
namespace si5346plans {

// Plan numbers. Mode 3 shares plan 2; the empty plan has no list.
constexpr int kImagePlan = 9;
constexpr int kEmptyPlan = 10;
constexpr int kTwoPllImagePlan = 11;
constexpr int kFixedReferenceImagePlan = 12;

// Where the bytes of a row come from.
enum class Source : std::uint8_t {
    Fixed,  // the row's own value, in each of its registers
    // From the divider search.
    OutputControlA,
    OutputControlB,
    RCodeA,          // c, the output divider code of PLL A
    RCodeAOdd,       // 2c + 1
    InputDividerA,   // P of PLL A
    InputDividerB,   // P of PLL B
    // From the arithmetic of an image plan.
    Output0Control,
    Output1Control,
    Output2Control,
    Output3Control,
    Output0RCode,
    Output1RCode,
    Output2RCode,
    Output3RCode,
    InputP,
    InputRatioNumerator,
    InputRatioDenominator,
    InputRatioSelect,   // 0x01 for a whole ratio, else 0x11
    NNumeratorA,
    NDenominatorA,
    NNumeratorB,
    NDenominatorB,
    MNumeratorA,
    MDenominatorA,
    MNumeratorB,
    MDenominatorB,
    MSelectA,           // 0x2B for a whole feedback ratio, else 0x31
    MSelectB,
    MBandwidthB,        // 0xFE for a whole feedback ratio, else 0xDE
    Count
};

// One row of a plan: `bytes` consecutive registers from `address`. A computed row writes its
// value least significant byte first; a fixed row writes `value` into each register.
struct Row {
    std::uint16_t address;
    std::uint8_t bytes;
    Source source;
    std::uint8_t value;
};

// The values of the computed rows, indexed by Source.
using Values = std::array<std::uint64_t, static_cast<std::size_t>(Source::Count)>;

inline std::uint64_t& At(Values& values, Source source) { return values[static_cast<std::size_t>(source)]; }

struct PlanLayout;

// The plan of that number, or null for numbers without a list (3, 10 and beyond 12).
const PlanLayout* FindPlan(int plan);

// Whether every computed divider the plan's list writes for the flag fits its register field as
// the list gives it registers.
bool RowsFit(const PlanLayout& plan, const Values& values, bool flag);

// Appends the plan's list: its head, its body with the computed entries filled in, and its tail
// for the flag.
void AppendPlan(const PlanLayout& plan, const Values& values, bool flag, std::vector<std::uint16_t>& addresses,
                std::vector<std::uint16_t>& values16);

// The body's register addresses in list order; for checks of the tables.
std::vector<std::uint16_t> BodyAddresses(const PlanLayout& plan);

}  // namespace si5346plans
}  // namespace ZTBERT

#endif
