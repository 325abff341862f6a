#ifndef ZT_TESTS_OPENMODEL_H
#define ZT_TESTS_OPENMODEL_H

// Any model class with the state the tests arrange and inspect opened up, behind one handle so
// that a table of cases can run over every model.

#include "core/IBert.h"

#include <cstdint>
#include <memory>

namespace zttest {

template <typename Model>
class OpenModel : public Model {
public:
    using Model::Model;
    using Model::activeConfig;
    using Model::errorStatus;
    using Model::numberOfChannels;
    using Model::pendingConfig;
};

// One model object made for a test, with its protected state reachable through the handle.
struct ModelHandle {
    std::unique_ptr<ZT::BertAcquisitionManager::IBert> object;
    ZT::BertAcquisitionManager::ConfigurationSettings* pending = nullptr;
    ZT::BertAcquisitionManager::ConfigurationSettings* active = nullptr;
    int32_t* errorStatus = nullptr;
    int32_t* channels = nullptr;

    ZT::BertAcquisitionManager::IBert* operator->() { return object.get(); }
    ZT::BertAcquisitionManager::IBert& operator*() { return *object; }
};

// The handle of a model object made open (an OpenModel or a class derived from one).
template <typename Open>
ModelHandle HandleOf(std::unique_ptr<Open> made) {
    ModelHandle handle;
    handle.pending = &made->pendingConfig;
    handle.active = &made->activeConfig;
    handle.errorStatus = &made->errorStatus;
    handle.channels = &made->numberOfChannels;
    handle.object = std::move(made);
    return handle;
}

// Makes a model class with its protected state reachable through the handle.
template <typename Model>
ModelHandle OpenFamilyOne(ztconnection* connection) {
    return HandleOf(std::make_unique<OpenModel<Model>>(connection));
}

} // namespace zttest

#endif
