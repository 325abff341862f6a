// One row missing: must not compile.
#include "tests/compile/ModelTableFixture.h"

namespace fixture {

// This table has fourteen rows, one short of a full table. The check below must reject it, so a
// build failure is the outcome this fixture expects.
constexpr Row kRows[] = {
    {ModelId::AlderB, 4},
    {ModelId::AlderD, 4},
    {ModelId::AlderE, 4},
    {ModelId::AlderEN, 4},
    {ModelId::BirchB, 4},
    {ModelId::MapleD, 4},
    {ModelId::MapleE, 4},
    {ModelId::BirchE, 4},
    {ModelId::HazelEL, 4},
    {ModelId::MapleELN, 4},
    {ModelId::SpruceFX, 4},
    {ModelId::AlderXF, 4},
    {ModelId::MapleEN, 4},
    {ModelId::AlderXEN, 4},
};
// Naming checked is what makes the compiler evaluate the table's check.
static_assert(ModelIndexed<kRows>::checked);

} // namespace fixture
