// Instance lifecycle, connecting and disconnecting.
#include "BertAcquisitionManagerLib.h"

#include "api/CallFrame.h"
#include "api/Capture.h"
#include "api/InstanceRegistry.h"
#include "api/ModelTable.h"
#include "core/FWOptions.h"
#include "core/Pacing.h"
#include "link/RegisterMap.h"
#include "models/ReadinessWait.h"
#include "modules/ITransceiverFactory.h"

#include <chrono>
#include <memory>
#include <set>

using namespace ZT::BertAcquisitionManager;
using ZT::api::CallSite;
using ZT::api::LogInfo;
using ZT::api::Text;

namespace {

const ztbertmgr_api_version api_version{1, 7, 6};

// Boards that must report ready before they are handed out get 25 polls, five seconds apart.
constexpr ReadinessWait kConnectWait = ShortWait(5000);
constexpr int kAlderXFWordsPerChannel = 27;

// Deletes every module object once: the current one may also be in the list.
void DeleteModules(ztbertmgr& instance) {
    std::set<ITransceiver*> owned(instance.transceivers.begin(), instance.transceivers.end());
    owned.insert(instance.transceiver);
    for (ITransceiver* module : owned) {
        delete module;
    }
    instance.transceivers.clear();
    instance.transceiver = nullptr;
}

// Closes and frees the transport handle, if any.
bool ReleaseTransport(ztbertmgr& instance, const CallSite& site) {
    LogInfo(site, "ztconnection_closeConnection started");
    const bool closed = ztconnection_closeConnection(instance.connection);
    LogInfo(site, "ztconnection_closeConnection finished : ", closed);
    if (instance.connection != nullptr) {
        LogInfo(site, "ztconnection_destroyInstance started");
        ztconnection_destroyInstance(instance.connection);
        LogInfo(site, "ztconnection_destroyInstance finished");
        instance.connection = nullptr;
    }
    return closed;
}

// Everything the record holds for a connection goes: the acquisition is stopped and its thread
// joined first, then the objects are deleted under both mutexes, so a host call that waited for
// the API mutex finds them gone instead of deleted under its feet. The caller holds threadMutex:
// no start may slip in anywhere from the stop to the deletion, as its thread would run
// unstopped, or read what is deleted.
bool ReleaseConnectionLocked(ztbertmgr& instance, const CallSite& site) {
    if (instance.device != nullptr) {
        LogInfo(site, "ztbertmgr_stopBER started");
        ztbertmgr_stopBER(&instance);
        LogInfo(site, "ztbertmgr_stopBER finished");
    }
    if (instance.captureThread.joinable()) {
        instance.captureThread.join();
    }
    std::lock_guard<std::mutex> queue(instance.queueMutex);
    ZT::api::ApiLock api(instance);
    const bool closed = ReleaseTransport(instance, site);
    delete instance.monitor;
    instance.monitor = nullptr;
    delete instance.device;
    instance.device = nullptr;
    DeleteModules(instance);
    instance.captureStarted = false;
    return closed;
}

bool ReleaseConnection(ztbertmgr& instance, const CallSite& site) {
    std::lock_guard<std::mutex> thread(instance.threadMutex);
    return ReleaseConnectionLocked(instance, site);
}

bool PollReadiness(IBert& device) { return WaitForReadiness(device, kConnectWait); }

bool AttachAdapter(ztbertmgr& instance, const ZT::api::ModelRow& row) {
    ADAPTERTYPE type{};
    if (!ITransceiver::DetectAdapterType(instance.connection, &type)) {
        return false;
    }
    instance.transceiver = ITransceiverFactory::getAdapterTransceiver(instance.connection, type);
    if (row.setChannels != nullptr) {
        row.setChannels(*instance.device, type);
    }
    return true;
}

bool AttachDaughterCardModules(ztbertmgr& instance) {
    DAUGHTERCARDTYPE cardType = DAUGHTERCARDTYPE_UNKNOWN;
    ITransceiver::DetectDaughterCardType(instance.connection, &cardType);
    std::vector<DAUGHTERCARDTYPE> ports;
    if (!ITransceiver::DetectTransceiverType(instance.connection, ports, cardType)) {
        return false;
    }
    // A fresh copy: the bases advance by one module's register span per module of a type.
    DaughterCardAddressMap bases = createMap();
    for (DAUGHTERCARDTYPE port : ports) {
        ITransceiver* module = ITransceiverFactory::getDaughterCardTransceiver(instance.connection, port);
        instance.transceiver = module;
        auto row = bases.find(port);
        if (row != bases.end()) {
            for (size_t key = 0; key < row->second.size(); ++key) {
                module->SetAddress(static_cast<FORMFACTOROPERATION>(key), row->second[key]);
                row->second[key] = static_cast<COMMON_ADDR>(row->second[key] + Reg::kModulePortStride);
            }
        }
        instance.transceivers.push_back(module);
    }
    return true;
}

// The board's connect step; answers the connect result where the step decides it.
bool RunConnectStep(ztbertmgr& instance, const ZT::api::ModelRow& row, const FWOptionWords& words,
                    bool capabilityResult) {
    switch (row.step) {
    case ZT::api::ConnectStep::None:
    case ZT::api::ConnectStep::MonitorFirst:
        return capabilityResult;
    case ZT::api::ConnectStep::ReadinessPoll:
        return PollReadiness(*instance.device);
    case ZT::api::ConnectStep::Adapter:
        return AttachAdapter(instance, row);
    case ZT::api::ConnectStep::AdapterThenPoll:
        if (words[FWOPT_ADAPTER_TYPE] >= 1 && words[FWOPT_ADAPTER_TYPE] <= 4) {
            ADAPTERTYPE type{};
            if (ITransceiver::DetectAdapterType(instance.connection, &type)) {
                instance.transceiver = ITransceiverFactory::getAdapterTransceiver(instance.connection, type);
            }
        }
        return PollReadiness(*instance.device);
    case ZT::api::ConnectStep::DaughterCards:
        return AttachDaughterCardModules(instance);
    }
    return capabilityResult;
}

bool Connect(ztbertmgr& instance, const char* address, const CallSite& site) {
    // No capture thread runs while the record is filled: one started before this connect has
    // ended (it found no instrument object) and is joined here, and a start made meanwhile waits
    // for the connect to finish. Otherwise a late thread would send its requests on the socket
    // the connect is using, and replies would be swapped.
    std::lock_guard<std::mutex> thread(instance.threadMutex);
    // A record that still holds a connection lets it go first, as closing would.
    if (instance.connection != nullptr || instance.device != nullptr || instance.monitor != nullptr ||
        instance.transceiver != nullptr || !instance.transceivers.empty()) {
        ReleaseConnectionLocked(instance, site);
    } else if (instance.captureThread.joinable()) {
        instance.captureThread.join();
    }
    // Whether a capture ever started is a property of this connection.
    instance.captureStarted = false;
    LogInfo(site, "ztconnection_createInstance started");
    instance.connection = ztconnection_createInstance(address);
    LogInfo(site, "ztconnection_createInstance Finished");

    LogInfo(site, "ztconnection_openConnection started");
    const bool opened = ztconnection_openConnection(instance.connection);
    LogInfo(site, "ztconnection_openConnection Finished : ", opened);
    if (!opened) {
        return false;
    }

    FWOptionWords words{};
    bool result;
    {
        // A generic probe reads the capability words before the model is known.
        IBert probe(instance.connection);
        LogInfo(site, "ztconnection_readBoardID started");
        const bool idRead = ztconnection_readBoardID(instance.connection, &instance.boardId);
        LogInfo(site, "ztconnection_readBoardID Finished : ", idRead);
        LogInfo(site, "ReadFWOptions started");
        unsigned long copy[kFWOptionWordCount] = {};
        result = probe.ReadFWOptions(copy, true);
        std::copy(copy, copy + kFWOptionWordCount, words.begin());
        LogInfo(site, "ReadFWOptions Finished : ", result);
    }

    const ZT::api::ModelRow& row = ZT::api::FindModel(instance.boardId);
    if (row.step == ZT::api::ConnectStep::MonitorFirst) {
        instance.monitor = new IMonitor(instance.connection, false, false);
        instance.monitor->wordsPerChannel = kAlderXFWordsPerChannel;
    }
    instance.device = ZT::api::CreateModel(row, instance.boardId, instance.connection, words);
    result = RunConnectStep(instance, row, words, result);

    // Whatever the step answered, the record gets a usable monitor and module list.
    if (instance.monitor == nullptr) {
        instance.monitor = new IMonitor(instance.connection, instance.device->GetELNStatus(), instance.device->GetNRZMode());
    }
    instance.monitor->channelCount = instance.device->GetNumberOfChannels();
    if (instance.transceivers.empty()) {
        instance.transceivers.push_back(instance.transceiver);
    }
    return result;
}

} // namespace

DaughterCardAddressMap createMap() {
    return DaughterCardAddressMap{
        {DAUGHTERCARDTYPE_OSFP, {COMMON_ADDR_MAILBOX, COMMON_ADDR_OSFP_PINS}},
        {DAUGHTERCARDTYPE_QSFP_DD, {COMMON_ADDR_MAILBOX, COMMON_ADDR_QSFP_DD_PINS}},
    };
}

// Built after the logging storage, like every process-wide object; connecting works on copies.
DaughterCardAddressMap mp = createMap();

extern "C" {

ztbertmgr* ztbertmgr_createInstance() {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier<ztbertmgr*>(site, __func__, nullptr, [&]() -> ztbertmgr* {
        auto instance = std::make_unique<ztbertmgr>();
        LogInfo(site, "ztbertmgr_createInstance Success");
        // Last: nothing may throw once the record is known, or it would be freed while known.
        ZT::api::InstanceRegistry::Add(instance.get());
        return instance.release();
    });
}

void ztbertmgr_destroyInstance(ztbertmgr* instance) {
    const CallSite site = ZT_SITE();
    ZT::api::Barrier(site, __func__, 0, [&] {
        LogInfo(site, "ztbertmgr_destroyInstance started");
        if (instance != nullptr) {
            ztbertmgr_closeConnection(instance);
            if (instance->connection != nullptr) {
                ReleaseConnection(*instance, site); // a lone transport handle from a failed connect
            }
            ZT::api::JoinCaptureThread(*instance);
            ZT::api::InstanceRegistry::Remove(instance);
            delete instance;
        }
        LogInfo(site, "ztbertmgr_destroyInstance finished");
        return 0;
    });
}

const ztbertmgr_api_version* ztbertmgr_APIVersion() {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, &api_version, [&] {
        LogInfo(site, "ztbertmgr_APIVersion returned");
        return &api_version;
    });
}

ITransceiver* ztbertmgr_getTransPtr(ztbertmgr* instance, int index) {
    if (instance == nullptr || index < 0 || static_cast<size_t>(index) >= instance->transceivers.size()) {
        return nullptr;
    }
    return instance->transceivers[static_cast<size_t>(index)];
}

BERTMGR_STATUS ztbertmgr_openConnection(ztbertmgr* instance, const char* address) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        LogInfo(site, "ztbertmgr_openConnection started");
        bool result = false;
        if (instance != nullptr) {
            result = Connect(*instance, address, site);
            instance->connected = result;
        }
        LogInfo(site, "ztbertmgr_openConnection finished : ", result);
        return result ? BERTMGR_SUCCESS : BERTMGR_FAILED;
    });
}

BERTMGR_STATUS ztbertmgr_closeConnection(ztbertmgr* instance) {
    const CallSite site = ZT_SITE();
    return ZT::api::Barrier(site, __func__, BERTMGR_FAILED, [&] {
        LogInfo(site, "ztbertmgr_closeConnection started");
        if (instance == nullptr) {
            return BERTMGR_NULL_INSTANCE;
        }
        if (instance->device == nullptr) {
            // A failed connect may have left a transport handle: it is freed all the same.
            if (instance->connection != nullptr) {
                ReleaseConnection(*instance, site);
            }
            return BERTMGR_NOT_CONNECTED;
        }
        const bool closed = ReleaseConnection(*instance, site);
        LogInfo(site, "ztbertmgr_closeConnection finished : ", closed);
        return closed ? BERTMGR_SUCCESS : BERTMGR_FAILED;
    });
}

} // extern "C"
