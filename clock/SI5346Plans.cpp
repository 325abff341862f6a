// The Si5346 register plans as tables: each plan's body is a register address set in ascending
// order with a value per register; the rows below give the values that are known or computed.
// Registers that no row names are written with 0x00.
#include "clock/SI5346Plans.h"
#include "clock/SI5346Registers.h"

#include <algorithm>

namespace ZTBERT {
namespace si5346plans {

namespace {

// A non-owning pointer and count over a static table. The default {} view iterates nothing, and
// that is how empty entries in kPlans mean "no ranges" or "no rows".
template <typename T>
struct View {
    const T* data = nullptr;
    std::size_t size = 0;
    const T* begin() const { return data; }
    const T* end() const { return data + size; }
};

// Takes the count from the array type, so a view's size cannot drift from its table.
template <typename T, std::size_t N>
constexpr View<T> Of(const T (&items)[N]) {
    return View<T>{items, N};
}

struct Range {
    std::uint16_t first;
    // Inclusive, so a single register is written as {a, a}.
    std::uint16_t last;  // inclusive
};

// A fixed row repeats one value across all its bytes: Fix(0x0212, 0x00, 7) writes 0x00 to 0x0212
// through 0x0218.
constexpr Row Fix(std::uint16_t address, std::uint8_t value, std::uint8_t bytes = 1) {
    return Row{address, bytes, Source::Fixed, value};
}
// The stored value stays 0. ByteOf takes the bytes from values[source], lowest byte at the row's
// address.
constexpr Row Put(std::uint16_t address, std::uint8_t bytes, Source source) { return Row{address, bytes, source, 0}; }

// ---- Body address sets -------------------------------------------------------------------------

// Bodies of the search plans, built on plan 0's set.
constexpr Range kSearchBody[] = {
    {0x000B, 0x000B}, {0x0016, 0x001A}, {0x002B, 0x003D}, {0x003F, 0x003F}, {0x0041, 0x004F}, {0x0051, 0x0069},
    {0x0092, 0x0093}, {0x0095, 0x0096}, {0x0098, 0x0098}, {0x009A, 0x009B}, {0x009D, 0x009E}, {0x00A0, 0x00A0},
    {0x00A2, 0x00AC}, {0x0102, 0x0102}, {0x0112, 0x0116}, {0x0118, 0x011B}, {0x0126, 0x012F}, {0x013F, 0x0142},
    {0x0202, 0x0206}, {0x0219, 0x021B}, {0x0222, 0x022F}, {0x0231, 0x023E}, {0x0240, 0x0246}, {0x026B, 0x0272},
    {0x0318, 0x0321}, {0x0323, 0x032C}, {0x0339, 0x0339}, {0x033B, 0x0352}, {0x0402, 0x0402}, {0x0408, 0x0413},
    {0x0421, 0x042F}, {0x0431, 0x0434}, {0x0436, 0x0439}, {0x0502, 0x0502}, {0x0508, 0x0513}, {0x0521, 0x0529},
    {0x052B, 0x052F}, {0x0531, 0x0534}, {0x0536, 0x0537}, {0x0539, 0x0539}, {0x090E, 0x090E}, {0x0943, 0x0943},
    {0x0949, 0x094A}, {0x0A03, 0x0A05}, {0x0B44, 0x0B48}, {0x0B4A, 0x0B4A},
};

// Bodies of the image plans, built on plan 9's set.
constexpr Range kImageBody[] = {
    {0x000B, 0x000B}, {0x0016, 0x001A}, {0x0020, 0x0020}, {0x002B, 0x003D}, {0x003F, 0x0069}, {0x0092, 0x0093},
    {0x0095, 0x0096}, {0x0098, 0x0098}, {0x009A, 0x009B}, {0x009D, 0x009E}, {0x00A0, 0x00A0}, {0x00A2, 0x00AC},
    {0x0102, 0x0102}, {0x0112, 0x011B}, {0x0126, 0x012F}, {0x013F, 0x0142}, {0x0202, 0x0206}, {0x0208, 0x022F},
    {0x0231, 0x023E}, {0x0250, 0x0255}, {0x025C, 0x0261}, {0x026B, 0x0272}, {0x0302, 0x032D}, {0x0338, 0x0338},
    {0x033B, 0x0352}, {0x0408, 0x0413}, {0x0415, 0x041F}, {0x0421, 0x042F}, {0x0431, 0x0434}, {0x0436, 0x0439},
    {0x0508, 0x0513}, {0x0515, 0x051F}, {0x0521, 0x052F}, {0x0531, 0x0539}, {0x0542, 0x0545}, {0x0802, 0x0861},
    {0x090E, 0x090E}, {0x0943, 0x0943}, {0x0949, 0x094A}, {0x0A03, 0x0A05}, {0x0B44, 0x0B48}, {0x0B4A, 0x0B4A},
};

// Removed from the search body for plans 1 and 7, so those plans send no output-control registers
// at 0x0112, 0x0126 or 0x012B.
constexpr Range kWithoutOutputControls[] = {{0x0112, 0x0112}, {0x0126, 0x0126}, {0x012B, 0x012B}};
// Added to the search body for plans 1 and 7. 0x020E..0x0211 fall in the gap between 0x0206 and
// 0x0219, so they do not repeat any base address.
constexpr Range kWithInputDenominatorA[] = {{0x020E, 0x0211}};
// Plan 2 drops these six registers from its body because its tails write them as the 6-byte
// InputDividerB at 0x0226.
constexpr Range kWithoutInputDividerB[] = {{0x0226, 0x022B}};
constexpr Range kPlan2Additions[] = {{0x0117, 0x0117}, {0x0208, 0x0218}, {0x021C, 0x0221}, {0x0538, 0x0538}};
// Shared by plans 4 and 8. Neither plan has a tail, so registers that other plans write in their
// tails are placed in the body here instead.
constexpr Range kPlan4Additions[] = {
    {0x0040, 0x0040}, {0x0117, 0x0117}, {0x0218, 0x0218}, {0x052A, 0x052A}, {0x0538, 0x0538}};
constexpr Range kPlan5Additions[] = {{0x0117, 0x0117}};
constexpr Range kPlan6Additions[] = {{0x0040, 0x0040}, {0x0117, 0x0117}, {0x052A, 0x052A}, {0x0538, 0x0538}};
constexpr Range kPlan11Additions[] = {{0x0435, 0x0435}, {0x0442, 0x0445}};
constexpr Range kPlan12Additions[] = {{0x0B57, 0x0B58}};

// ---- Body rows -----------------------------------------------------------------------------------

// Every body starts with this register.
constexpr Row kEveryBody[] = {Fix(0x000B, 0x6C)};

// Each address here lies inside kSearchBody (0x0112..0x0116, 0x0126..0x012F), so PatchBody finds
// it; a row outside the body would be skipped without notice.
constexpr Row kPlan0Rows[] = {
    Fix(0x0B44, 0x3F),
    Put(0x0112, 1, Source::OutputControlA), Put(0x0126, 1, Source::OutputControlB),
    Put(0x012B, 1, Source::OutputControlB),
};
// Plan 1 sets only 0x0B44 because its output-control registers are not in its body.
constexpr Row kPlan1Rows[] = {Fix(0x0B44, 0x1F)};
// 0x0117 is writable only because kPlan2Additions puts it in plan 2's body.
constexpr Row kPlan2Rows[] = {
    Fix(0x0B44, 0x1F), Fix(0x0112, 0x02), Fix(0x0117, 0x01), Fix(0x0126, 0x02), Fix(0x012B, 0x02),
};
constexpr Row kPlan4Rows[] = {
    Fix(0x0B44, 0x1F), Fix(0x0040, 0x02), Fix(0x052A, 0x02), Fix(0x0538, 0x01),
    Put(0x0112, 1, Source::OutputControlA), Put(0x0117, 1, Source::OutputControlA),
    Put(0x0126, 1, Source::OutputControlB), Put(0x012B, 1, Source::OutputControlB),
};
constexpr Row kPlan5Rows[] = {
    Fix(0x0B44, 0x3F),
    Put(0x0112, 1, Source::OutputControlA), Put(0x0117, 1, Source::OutputControlA),
    Put(0x0126, 1, Source::OutputControlA), Put(0x012B, 1, Source::OutputControlA),
};
constexpr Row kPlan6Rows[] = {
    Fix(0x0B44, 0x1F), Fix(0x0040, 0x02), Fix(0x052A, 0x05), Fix(0x0538, 0x00),
    Put(0x0112, 1, Source::OutputControlA), Put(0x0117, 1, Source::OutputControlA),
    Put(0x0126, 1, Source::OutputControlB), Put(0x012B, 1, Source::OutputControlB),
};
constexpr Row kPlan7Rows[] = {Fix(0x0B44, 0x2F)};
constexpr Row kPlan8Rows[] = {
    Fix(0x0B44, 0x2F), Fix(0x0040, 0x03), Fix(0x052A, 0x01), Fix(0x0538, 0x00),
    Fix(0x0112, 0x02), Fix(0x0117, 0x01), Fix(0x0126, 0x01), Fix(0x012B, 0x01),
};

// Plans 9 and 12: one PLL behind input dividers of 105 (105 x 2^24 over 2^24, and 105 over 1),
// so that its phase detector runs at reference A / 105. The PLL's N and M sit at PLL B's registers.
constexpr Row kOnePllImageRows[] = {
    Fix(0x0208, 0x00, 3), Fix(0x020B, 0x69), Fix(0x020C, 0x00, 2),
    Fix(0x020E, 0x00, 3), Fix(0x0211, 0x01),
    Fix(0x0212, 0x69), Fix(0x0213, 0x00, 5), Fix(0x0218, 0x01), Fix(0x0219, 0x00, 3),
    Fix(0x051B, 0x00),
    Put(0x0112, 1, Source::Output0Control), Put(0x0117, 1, Source::Output1Control),
    Put(0x0126, 1, Source::Output2Control), Put(0x012B, 1, Source::Output3Control),
    Put(0x0250, 3, Source::Output0RCode), Put(0x0253, 3, Source::Output1RCode),
    Put(0x025C, 3, Source::Output2RCode), Put(0x025F, 3, Source::Output3RCode),
    Put(0x030D, 6, Source::NNumeratorB), Put(0x0313, 4, Source::NDenominatorB),
    Put(0x0515, 6, Source::MNumeratorB), Put(0x051C, 4, Source::MDenominatorB),
    Put(0x0521, 1, Source::MSelectB), Put(0x0B44, 1, Source::MBandwidthB),
};

// Plan 11: two PLLs behind a whole input divider P.
constexpr Row kTwoPllImageRows[] = {
    Fix(0x012B, 0x01), Fix(0x020E, 0x01), Fix(0x020F, 0x00, 3), Fix(0x025F, 0x00, 3), Fix(0x0B44, 0xCC),
    Put(0x0112, 1, Source::Output0Control), Put(0x0117, 1, Source::Output1Control),
    Put(0x0126, 1, Source::Output2Control),
    Put(0x0208, 6, Source::InputP),
    Put(0x0212, 6, Source::InputRatioNumerator), Put(0x0218, 4, Source::InputRatioDenominator),
    Put(0x0232, 1, Source::InputRatioSelect),
    Put(0x0250, 3, Source::Output0RCode), Put(0x0253, 3, Source::Output1RCode),
    Put(0x025C, 3, Source::Output2RCode),
    Put(0x0302, 6, Source::NNumeratorA), Put(0x0308, 4, Source::NDenominatorA),
    Put(0x030D, 6, Source::NNumeratorB), Put(0x0313, 4, Source::NDenominatorB),
    Put(0x0415, 7, Source::MNumeratorA), Put(0x041C, 4, Source::MDenominatorA), Put(0x0421, 1, Source::MSelectA),
    Put(0x0515, 7, Source::MNumeratorB), Put(0x051C, 4, Source::MDenominatorB), Put(0x0521, 1, Source::MSelectB),
};

// ---- Heads and tails -----------------------------------------------------------------------------

constexpr Row kOnePllImageHead[] = {Fix(0x0B24, 0xD8), Fix(0x0B25, 0x00), Fix(0x0B4E, 0x1A)};
// 0x0B24 and 0x0B25 are written twice, once by the head before the body and again here after it,
// with different values.
constexpr Row kOnePllImageTail[] = {Fix(0x0514, 0x01), Fix(0x001C, 0x01), Fix(0x0B24, 0xDB), Fix(0x0B25, 0x02)};
// The two-PLL tail below also writes 0x0414; the one-PLL tail does not.
constexpr Row kTwoPllImageHead[] = {Fix(0x0B4E, 0x1A)};
constexpr Row kTwoPllImageTail[] = {
    Fix(0x0414, 0x01), Fix(0x0514, 0x01), Fix(0x001C, 0x01), Fix(0x0B24, 0xDB), Fix(0x0B25, 0x02)};

// The search body leaves out 0x0040, 0x0117, 0x0212..0x0218, 0x0253..0x0255, 0x052A and 0x0538, so
// the tails are where these registers are sent. kFlagTail covers the same 0x0212..0x0218 run with
// a 6-byte InputDividerA plus 0x0218.
constexpr Row kPlan0Tail[] = {
    Fix(0x0040, 0x04), Fix(0x0117, 0x01), Fix(0x0212, 0x00, 7), Put(0x0253, 3, Source::RCodeA),
    Fix(0x052A, 0x05), Fix(0x0538, 0x00)};
// Plans 1 and 7 differ from each other only in 0x0117 and 0x052A. Plan 0 also differs in 0x0040.
constexpr Row kPlan1Tail[] = {
    Fix(0x0040, 0x00), Fix(0x0117, 0x02), Fix(0x0212, 0x00, 7), Put(0x0253, 3, Source::RCodeA),
    Fix(0x052A, 0x00), Fix(0x0538, 0x00)};
constexpr Row kPlan7Tail[] = {
    Fix(0x0040, 0x00), Fix(0x0117, 0x01), Fix(0x0212, 0x00, 7), Put(0x0253, 3, Source::RCodeA),
    Fix(0x052A, 0x01), Fix(0x0538, 0x00)};
// Plans 0, 1 and 7 with the flag.
constexpr Row kFlagTail[] = {
    Fix(0x0040, 0x00), Put(0x0117, 1, Source::OutputControlA), Put(0x0212, 6, Source::InputDividerA),
    Fix(0x0218, 0x01), Put(0x0253, 3, Source::RCodeAOdd), Fix(0x052A, 0x01), Fix(0x0538, 0x01)};
// Plan 2 uses the same tail shape whether or not the flag is set. The R code source and the values
// at 0x0040 and 0x052A are what change with the flag.
constexpr Row kPlan2Tail[] = {
    Fix(0x0040, 0x03), Put(0x0253, 3, Source::RCodeA), Fix(0x052A, 0x07), Put(0x0226, 6, Source::InputDividerB)};
constexpr Row kPlan2FlagTail[] = {
    Fix(0x0040, 0x00), Put(0x0253, 3, Source::RCodeAOdd), Fix(0x052A, 0x01), Put(0x0226, 6, Source::InputDividerB)};
// Plan 5 uses this tail for both flag states. 0x0117 is also in its body, so it is sent twice with
// the same OutputControlA byte.
constexpr Row kPlan5Tail[] = {
    Fix(0x0040, 0x04), Put(0x0117, 1, Source::OutputControlA), Fix(0x0212, 0x00, 7), Put(0x0253, 3, Source::RCodeA),
    Fix(0x052A, 0x05), Fix(0x0538, 0x00)};
// The 11 zero bytes cover 0x020E through 0x0218. 0x0117, 0x052A and 0x0538 repeat the body's
// values after the body.
constexpr Row kPlan6Tail[] = {
    Put(0x0117, 1, Source::OutputControlA), Fix(0x020E, 0x00, 11), Put(0x0253, 3, Source::RCodeA),
    Fix(0x052A, 0x05), Fix(0x0538, 0x00)};

}  // namespace

// A plan's body is base minus without, plus with, and rows patch values into it. head is sent
// before the body and the tail after it, with tail or flagTail chosen by the caller's flag.
struct PlanLayout {
    // The key FindPlan matches. The numbers are not contiguous.
    int number;
    View<Range> base;
    View<Range> without;
    View<Range> with;
    View<Row> rows;      // body entries with known or computed values
    View<Row> head;
    View<Row> tail;      // flag clear
    View<Row> flagTail;  // flag set
};

namespace {

// Plans 4 and 8 have no tails, so the flag changes nothing for them. Plans 5 and 6 and the three
// image plans give the same tail for both flag states.
const PlanLayout kPlans[] = {
    {0, Of(kSearchBody), {}, {}, Of(kPlan0Rows), {}, Of(kPlan0Tail), Of(kFlagTail)},
    {1, Of(kSearchBody), Of(kWithoutOutputControls), Of(kWithInputDenominatorA), Of(kPlan1Rows), {}, Of(kPlan1Tail),
     Of(kFlagTail)},
    {2, Of(kSearchBody), Of(kWithoutInputDividerB), Of(kPlan2Additions), Of(kPlan2Rows), {}, Of(kPlan2Tail),
     Of(kPlan2FlagTail)},
    {4, Of(kSearchBody), {}, Of(kPlan4Additions), Of(kPlan4Rows), {}, {}, {}},
    {5, Of(kSearchBody), {}, Of(kPlan5Additions), Of(kPlan5Rows), {}, Of(kPlan5Tail), Of(kPlan5Tail)},
    {6, Of(kSearchBody), {}, Of(kPlan6Additions), Of(kPlan6Rows), {}, Of(kPlan6Tail), Of(kPlan6Tail)},
    {7, Of(kSearchBody), Of(kWithoutOutputControls), Of(kWithInputDenominatorA), Of(kPlan7Rows), {}, Of(kPlan7Tail),
     Of(kFlagTail)},
    {8, Of(kSearchBody), {}, Of(kPlan4Additions), Of(kPlan8Rows), {}, {}, {}},
    {kImagePlan, Of(kImageBody), {}, {}, Of(kOnePllImageRows), Of(kOnePllImageHead), Of(kOnePllImageTail),
     Of(kOnePllImageTail)},
    {kTwoPllImagePlan, Of(kImageBody), {}, Of(kPlan11Additions), Of(kTwoPllImageRows), Of(kTwoPllImageHead),
     Of(kTwoPllImageTail), Of(kTwoPllImageTail)},
    {kFixedReferenceImagePlan, Of(kImageBody), {}, Of(kPlan12Additions), Of(kOnePllImageRows),
     Of(kOnePllImageHead), Of(kOnePllImageTail), Of(kOnePllImageTail)},
};

// A linear scan. An empty view contains nothing, so passing {} keeps every address.
bool Contains(View<Range> ranges, std::uint16_t address) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [address](const Range& r) { return address >= r.first && address <= r.last; });
}

// Fixed rows return the same byte at every offset. Other sources index Values by the Source
// enumerator, so that enumeration's order and the Values layout must agree.
std::uint8_t ByteOf(const Row& row, const Values& values, unsigned i) {
    if (row.source == Source::Fixed) {
        return row.value;
    }
    return static_cast<std::uint8_t>(values[static_cast<std::size_t>(row.source)] >> (8 * i));
}

// Appends in table order, not sorted. Put(0x0250, 3, ...) with value 0x123456 sends 0x56, 0x34 and
// 0x12 to 0x0250..0x0252.
void AppendRows(View<Row> rows, const Values& values, std::vector<std::uint16_t>& addresses,
                std::vector<std::uint16_t>& values16) {
    for (const Row& row : rows) {
        for (unsigned i = 0; i < row.bytes; ++i) {
            addresses.push_back(static_cast<std::uint16_t>(row.address + i));
            values16.push_back(ByteOf(row, values, i));
        }
    }
}

// Writes a row into the body at its registers, which the tables guarantee are there.
void PatchBody(const Row& row, const Values& values, const std::vector<std::uint16_t>& bodyAddresses,
               std::uint16_t* bodyValues) {
    // Each byte of the row is located on its own, so a multi-byte row may span neighbouring ranges
    // of the body.
    for (unsigned i = 0; i < row.bytes; ++i) {
        const std::uint16_t address = static_cast<std::uint16_t>(row.address + i);
        // The binary search relies on BodyAddresses having sorted the body.
        const auto at = std::lower_bound(bodyAddresses.begin(), bodyAddresses.end(), address);
        if (at != bodyAddresses.end() && *at == address) {
            bodyValues[at - bodyAddresses.begin()] = ByteOf(row, values, i);
        }
    }
}

// The register field a computed row loads; false for rows whose values are settings chosen from
// constants rather than dividers.
bool FieldOf(Source source, si5346::DividerField& field) {
    using si5346::DividerField;
    // Sources not named below fall to default and are not range-checked. These include Fixed, the
    // output and per-output controls, MSelectA/B and MBandwidthB.
    switch (source) {
    case Source::RCodeA:
    case Source::RCodeAOdd:
    case Source::Output0RCode:
    case Source::Output1RCode:
    case Source::Output2RCode:
    case Source::Output3RCode:
        field = DividerField::OutputDividerCode;
        return true;
    case Source::InputDividerA:
    case Source::InputDividerB:
    // P and the input-ratio numerator are checked against the input divider's width.
    case Source::InputP:
    case Source::InputRatioNumerator:
        field = DividerField::InputDivider;
        return true;
    case Source::NNumeratorA:
    case Source::NNumeratorB:
        field = DividerField::NNumerator;
        return true;
    case Source::MNumeratorA:
    case Source::MNumeratorB:
        field = DividerField::MNumerator;
        return true;
    // The input-ratio denominator shares the width of the N and M denominators.
    case Source::InputRatioDenominator:
    case Source::NDenominatorA:
    case Source::NDenominatorB:
    case Source::MDenominatorA:
    case Source::MDenominatorB:
        field = DividerField::Denominator;
        return true;
    default:
        return false;
    }
}

// Each computed row is checked against its own byte count. An empty view passes, because all_of is
// true over nothing.
bool RowsFit(View<Row> rows, const Values& values) {
    return std::all_of(rows.begin(), rows.end(), [&values](const Row& row) {
        si5346::DividerField field{};
        return !FieldOf(row.source, field) ||
               si5346::FitsField(field, values[static_cast<std::size_t>(row.source)], row.bytes);
    });
}

}  // namespace

// Checks the same head, rows and tail that AppendPlan would send for this flag. kEveryBody is
// fixed, so it needs no check.
bool RowsFit(const PlanLayout& plan, const Values& values, bool flag) {
    return RowsFit(plan.head, values) && RowsFit(plan.rows, values) &&
           RowsFit(flag ? plan.flagTail : plan.tail, values);
}

// Returns nullptr for a number that no table has. BodyAddresses and AppendPlan take a reference,
// so callers must test the result first.
const PlanLayout* FindPlan(int plan) {
    for (const PlanLayout& layout : kPlans) {
        if (layout.number == plan) {
            return &layout;
        }
    }
    return nullptr;
}

// The with ranges are added without the without filter. In every table they are disjoint from the
// base, so no address repeats.
std::vector<std::uint16_t> BodyAddresses(const PlanLayout& plan) {
    std::vector<std::uint16_t> body;
    auto add = [&body](View<Range> ranges, View<Range> without) {
        for (const Range& r : ranges) {
            // An unsigned counter rather than uint16_t means a range that ends at 0xFFFF cannot
            // wrap and loop forever.
            for (unsigned a = r.first; a <= r.last; ++a) {
                if (!Contains(without, static_cast<std::uint16_t>(a))) {
                    body.push_back(static_cast<std::uint16_t>(a));
                }
            }
        }
    };
    add(plan.base, plan.without);
    add(plan.with, {});
    // The with ranges land between base ranges (0x020E..0x0211 sits between 0x0206 and 0x0219), so
    // sorting is needed before PatchBody's lower_bound.
    std::sort(body.begin(), body.end());
    return body;
}

// Sends the head rows, then the whole sorted body, then one tail. It appends after any entries
// already in the two vectors.
void AppendPlan(const PlanLayout& plan, const Values& values, bool flag, std::vector<std::uint16_t>& addresses,
                std::vector<std::uint16_t>& values16) {
    AppendRows(plan.head, values, addresses, values16);

    const std::vector<std::uint16_t> body = BodyAddresses(plan);
    // The body's offset is taken before insertion, so the patches index only this plan's values,
    // even when the vectors already hold earlier entries.
    const std::size_t start = values16.size();
    addresses.insert(addresses.end(), body.begin(), body.end());
    // Every body register starts at 0x00 until a row patches it.
    values16.resize(start + body.size(), 0x00);
    // The common 0x000B row goes in first, then the plan's own rows.
    for (const Row& row : kEveryBody) {
        PatchBody(row, values, body, values16.data() + start);
    }
    for (const Row& row : plan.rows) {
        PatchBody(row, values, body, values16.data() + start);
    }

    AppendRows(flag ? plan.flagTail : plan.tail, values, addresses, values16);
}

}  // namespace si5346plans
}  // namespace ZTBERT
