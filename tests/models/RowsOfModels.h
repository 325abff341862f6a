#ifndef ZT_TESTS_ROWSOFMODELS_H
#define ZT_TESTS_ROWSOFMODELS_H

// Table rows named after the models they run on, from a list of model identifiers, so that each
// row carries its model's family label.

#include "tests/support/ModelList.h"

#include <vector>

namespace zttest {

template <typename Ids>
std::vector<const Model*> RowsOf(const Ids& ids) {
    std::vector<const Model*> rows;
    for (auto id : ids) rows.push_back(&ModelOf(id));
    return rows;
}

} // namespace zttest

#endif
