#ifndef ZT_TESTS_MODELLIST_H
#define ZT_TESTS_MODELLIST_H

// The suite's own list of the fifteen model classes: what the instruments' descriptions say of
// each (family, boards, channels, calibration modes). It is the check on the library's model
// tables, so it never reads them; the identifier only names the class.

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/AlderXEN.h"
#include "models/classes/AlderXF.h"
#include "models/classes/BirchB.h"
#include "models/classes/BirchE.h"
#include "models/classes/Cedar.h"
#include "models/classes/HazelEL.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "models/classes/MapleELN.h"
#include "models/classes/MapleEN.h"
#include "models/classes/SpruceFX.h"
#include "tests/support/OpenModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zttest {

enum class Family { One = 1, Two = 2, Three = 3 };

struct Model {
    const char* name;                        // the class name; every table row's name starts with it
    ZT::BertAcquisitionManager::ModelId id;  // only to name the class
    Family family;
    uint16_t board;                          // the board the tables play
    std::vector<uint16_t> moreBoards;        // other boards that select the class
    int channels;                            // on `board`, without an adapter
    int lowCalibrationMode, highCalibrationMode; // below and at or above the rate threshold
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> (*make)(ztconnection*);
    ModelHandle (*open)(ztconnection*);      // the same with its configurations and status reachable
};

template <typename Class>
std::unique_ptr<ZT::BertAcquisitionManager::IBert> MakeModel(ztconnection* connection) {
    return std::make_unique<Class>(connection);
}

namespace detail {

template <typename Class>
Model Entry(const char* name, ZT::BertAcquisitionManager::ModelId id, Family family, uint16_t board,
            std::vector<uint16_t> moreBoards, int channels, int low, int high) {
    return {name, id, family, board, std::move(moreBoards), channels, low, high, MakeModel<Class>, OpenFamilyOne<Class>};
}

} // namespace detail

// All fifteen: family one, two, three.
inline const std::vector<Model>& Models() {
    namespace zb = ZT::BertAcquisitionManager;
    using zb::ModelId;
    using detail::Entry;
    static const std::vector<Model> models{
        // AlderE and AlderEN share boards 8112 and 8113; capability word 26 (the noise generator)
        // picks the class: 0 AlderE, 1 AlderEN. Each plays the board whose simulator profile
        // sets the word its way.
        Entry<zb::AlderB>("AlderB", ModelId::AlderB, Family::One, 8120, {}, 4, 1, 3),
        Entry<zb::AlderD>("AlderD", ModelId::AlderD, Family::One, 8114, {}, 4, 0, 2),
        Entry<zb::AlderE>("AlderE", ModelId::AlderE, Family::One, 8112, {8113}, 4, 1, 3),
        Entry<zb::AlderEN>("AlderEN", ModelId::AlderEN, Family::One, 8113, {8112}, 4, 1, 3),
        Entry<zb::BirchB>("BirchB", ModelId::BirchB, Family::One, 8110, {}, 8, 1, 3),
        Entry<zb::MapleD>("MapleD", ModelId::MapleD, Family::One, 8111, {}, 8, 0, 2),
        Entry<zb::MapleE>("MapleE", ModelId::MapleE, Family::One, 8115, {}, 8, 1, 3),
        Entry<zb::BirchE>("BirchE", ModelId::BirchE, Family::Two, 8117, {}, 8, 1, 3),
        Entry<zb::Cedar>("Cedar", ModelId::Cedar, Family::Two, 8118, {}, 8, 1, 3),
        Entry<zb::HazelEL>("HazelEL", ModelId::HazelEL, Family::Two, 8123, {}, 16, 1, 3),
        Entry<zb::MapleELN>("MapleELN", ModelId::MapleELN, Family::Two, 8121, {}, 8, 1, 3),
        Entry<zb::SpruceFX>("SpruceFX", ModelId::SpruceFX, Family::Two, 8122, {}, 8, 1, 3),
        Entry<zb::AlderXF>("AlderXF", ModelId::AlderXF, Family::Two, 8105, {8101, 8102, 8103, 8104}, 4, 1, 3),
        Entry<zb::MapleEN>("MapleEN", ModelId::MapleEN, Family::Three, 8116, {}, 8, 1, 3),
        Entry<zb::AlderXEN>("AlderXEN", ModelId::AlderXEN, Family::Three, 8119, {}, 4, 1, 3),
    };
    return models;
}

// The models of one family, in the order of Models(); kept for the whole run, so rows may point
// into it.
inline const std::vector<Model>& ModelsOf(Family family) {
    static const auto of = [](Family wanted) {
        std::vector<Model> models;
        for (const Model& model : Models()) {
            if (model.family == wanted) models.push_back(model);
        }
        return models;
    };
    static const std::vector<Model> one = of(Family::One), two = of(Family::Two), three = of(Family::Three);
    switch (family) {
    case Family::One: return one;
    case Family::Two: return two;
    case Family::Three: return three;
    }
    throw std::invalid_argument("not a family");
}

inline const Model& ModelNamed(const std::string& name) {
    for (const Model& model : Models()) {
        if (name == model.name) return model;
    }
    throw std::invalid_argument("no model " + name);
}

inline const Model& ModelOf(ZT::BertAcquisitionManager::ModelId id) {
    for (const Model& model : Models()) {
        if (model.id == id) return model;
    }
    throw std::invalid_argument("not a model identifier");
}

// The CTest label of a family's tests.
inline const char* FamilyLabel(Family family) {
    switch (family) {
    case Family::One: return "family1";
    case Family::Two: return "family2";
    case Family::Three: return "family3";
    }
    throw std::invalid_argument("not a family");
}

// The class of a model, handed to `visit` as a ModelTag, so that a test can instantiate its own
// template for any model named by its identifier.
template <typename Class>
struct ModelTag {
    using type = Class;
};

template <typename Visit>
auto VisitModelClass(ZT::BertAcquisitionManager::ModelId id, Visit&& visit) {
    namespace zb = ZT::BertAcquisitionManager;
    switch (id) {
    case zb::ModelId::AlderB: return visit(ModelTag<zb::AlderB>{});
    case zb::ModelId::AlderD: return visit(ModelTag<zb::AlderD>{});
    case zb::ModelId::AlderE: return visit(ModelTag<zb::AlderE>{});
    case zb::ModelId::AlderEN: return visit(ModelTag<zb::AlderEN>{});
    case zb::ModelId::BirchB: return visit(ModelTag<zb::BirchB>{});
    case zb::ModelId::MapleD: return visit(ModelTag<zb::MapleD>{});
    case zb::ModelId::MapleE: return visit(ModelTag<zb::MapleE>{});
    case zb::ModelId::BirchE: return visit(ModelTag<zb::BirchE>{});
    case zb::ModelId::Cedar: return visit(ModelTag<zb::Cedar>{});
    case zb::ModelId::HazelEL: return visit(ModelTag<zb::HazelEL>{});
    case zb::ModelId::MapleELN: return visit(ModelTag<zb::MapleELN>{});
    case zb::ModelId::SpruceFX: return visit(ModelTag<zb::SpruceFX>{});
    case zb::ModelId::AlderXF: return visit(ModelTag<zb::AlderXF>{});
    case zb::ModelId::MapleEN: return visit(ModelTag<zb::MapleEN>{});
    case zb::ModelId::AlderXEN: return visit(ModelTag<zb::AlderXEN>{});
    }
    throw std::invalid_argument("not a model identifier");
}

namespace detail {

template <typename Row, typename = void>
struct HasVariant : std::false_type {};
template <typename Row>
struct HasVariant<Row, std::void_t<decltype(std::declval<const Row&>().variant)>> : std::true_type {};

inline std::string RowName(const Model& model, const char* variant) {
    std::string name = model.name;
    if (variant != nullptr && *variant != '\0') name += std::string("_") + variant;
    return name;
}

} // namespace detail

// The name of a table row, which the CTest labels read the family from: "<Model>" or
// "<Model>_<Variant>". A row is a `const Model*`, or a record with `const Model* model` and,
// optionally, `const char* variant` (null or empty: none).
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    if constexpr (std::is_convertible_v<const Row&, const Model*>) {
        return detail::RowName(*info.param, nullptr);
    } else if constexpr (detail::HasVariant<Row>::value) {
        return detail::RowName(*info.param.model, info.param.variant);
    } else {
        return detail::RowName(*info.param.model, nullptr);
    }
}

} // namespace zttest

#endif
