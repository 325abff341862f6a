#ifndef ZT_MODELS_MODELID_H
#define ZT_MODELS_MODELID_H

#include <cstddef>
#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Every instrument model class. Its row in the model sheet (ModelTraits) says what it is and which
// variant of each topic it uses; the order here is the sheet's order.
enum class ModelId : int32_t {
    AlderB,
    AlderD,
    AlderE,
    AlderEN,
    BirchB,
    MapleD,
    MapleE,
    BirchE,
    Cedar,
    HazelEL,
    MapleELN,
    SpruceFX,
    AlderXF,
    MapleEN,
    AlderXEN,
};

// The one place the number of models is written.
constexpr std::size_t kModelCount = static_cast<std::size_t>(ModelId::AlderXEN) + 1;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
