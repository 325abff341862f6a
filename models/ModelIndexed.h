#ifndef ZT_MODELS_MODELINDEXED_H
#define ZT_MODELS_MODELINDEXED_H

// The compile-time check of a table indexed by model: one row per model, in ModelId order, so a
// missing or misplaced row cannot build.

#include "models/ModelId.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ZT {
namespace BertAcquisitionManager {

constexpr std::size_t ModelIndex(ModelId id) { return static_cast<std::size_t>(id); }

// Whether row i carries model i, for every row.
template <typename Row, std::size_t N>
constexpr bool InModelOrder(const Row (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (ModelIndex(rows[i].id) != i) {
            return false;
        }
    }
    return true;
}

// Instantiated over a table to check it: ModelIndexed<kRows>::checked.
template <const auto& rows>
struct ModelIndexed {
    static constexpr std::size_t count = std::extent<std::remove_reference_t<decltype(rows)>>::value;
    static_assert(count == kModelCount, "a per-model table needs exactly one row per model");
    static_assert(InModelOrder(rows), "a per-model table's rows must follow ModelId order");
    static constexpr bool checked = true;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
