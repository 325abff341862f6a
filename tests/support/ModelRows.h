#ifndef ZT_TESTS_MODELROWS_H
#define ZT_TESTS_MODELROWS_H

// Rows of a table test: the models of the suite's list that a test runs once for, each row named
// after its model (see RowName), so that the family labels follow the row.

#include "tests/support/ModelList.h"

#include <initializer_list>
#include <vector>

namespace zttest {

// Every model, in the list's order.
inline std::vector<const Model*> ModelRows() {
    std::vector<const Model*> rows;
    for (const Model& model : Models()) rows.push_back(&model);
    return rows;
}

// The models of one family.
inline std::vector<const Model*> ModelRows(Family family) {
    std::vector<const Model*> rows;
    for (const Model& model : ModelsOf(family)) rows.push_back(&model);
    return rows;
}

// The models named, in the list's order.
inline std::vector<const Model*> ModelRows(std::initializer_list<ZT::BertAcquisitionManager::ModelId> ids) {
    std::vector<const Model*> rows;
    for (const Model& model : Models()) {
        for (const auto id : ids) {
            if (id == model.id) rows.push_back(&model);
        }
    }
    return rows;
}

// The models that a table of cases (each with a `model` identifier) names, in the list's order;
// a test run for one of them takes the cases of its model.
template <typename Cases>
std::vector<const Model*> ModelRowsOf(const Cases& cases) {
    std::vector<const Model*> rows;
    for (const Model& model : Models()) {
        for (const auto& c : cases) {
            if (c.model == model.id) {
                rows.push_back(&model);
                break;
            }
        }
    }
    return rows;
}

// The models named, in the order named.
template <typename Ids>
std::vector<const Model*> RowsOf(const Ids& ids) {
    std::vector<const Model*> rows;
    for (auto id : ids) rows.push_back(&ModelOf(id));
    return rows;
}

} // namespace zttest

#endif
