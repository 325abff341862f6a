/*
 * Chooses, for each board identifier, the class of its instrument object and the step that
 * connecting performs afterwards. FindModel scans a fixed table of identifier ranges and falls
 * back to a generic row. CreateModel first checks a test override for the exact identifier, then
 * the row's factory, then the generic IBert. SetModelOverride installs or removes overrides under
 * a mutex shared with CreateModel.
 */
#include "api/ModelTable.h"

#include "core/FWOptions.h"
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

#include <map>
#include <mutex>

namespace ZT {
namespace api {

using namespace BertAcquisitionManager;

namespace {

// The capability words are ignored. Only AlderE boards choose their class from them.
template <typename Model>
IBert* Make(ztconnection* connection, const FWOptionWords&) {
    return new Model(connection);
}

// The AlderE boards carry a noise generator when capability word 26 says so.
IBert* MakeAlderE(ztconnection* connection, const FWOptionWords& words) {
    // Exactly 1 selects AlderEN. Any other value, including 0, selects AlderE.
    if (words[FWOPT_NOISE_GENERATOR] == 1) {
        return new AlderEN(connection);
    }
    return new AlderE(connection);
}

template <typename Model>
void AdapterChannels(IBert& object, int adapterType) {
    // A test's own model may stand on the board; only the real one has adapter counts.
    if (auto* model = dynamic_cast<Model*>(&object)) {
        model->SetChannels(static_cast<ADAPTERTYPE>(adapterType));
    }
}

// Board identifier to instrument object and connect step. Boards whose model class is not part of
// this build use the generic instrument and keep their connect step.
const ModelRow kModels[] = {
    {8101, 8104, Make<AlderXF>, ConnectStep::MonitorFirst, nullptr},
    {8105, 8105, Make<AlderXF>, ConnectStep::ReadinessPoll, nullptr},
    {8110, 8110, Make<BirchB>, ConnectStep::Adapter, AdapterChannels<BirchB>},
    {8111, 8111, Make<MapleD>, ConnectStep::None, nullptr},
    {8112, 8113, MakeAlderE, ConnectStep::None, nullptr},
    {8114, 8114, Make<AlderD>, ConnectStep::None, nullptr},
    {8115, 8115, Make<MapleE>, ConnectStep::None, nullptr},
    {8116, 8116, Make<MapleEN>, ConnectStep::ReadinessPoll, nullptr},
    {8117, 8117, Make<BirchE>, ConnectStep::Adapter, AdapterChannels<BirchE>},
    {8118, 8118, Make<Cedar>, ConnectStep::AdapterThenPoll, nullptr},
    {8119, 8119, Make<AlderXEN>, ConnectStep::ReadinessPoll, nullptr},
    {8120, 8120, Make<AlderB>, ConnectStep::None, nullptr},
    {8121, 8121, Make<MapleELN>, ConnectStep::None, nullptr},
    {8122, 8122, Make<SpruceFX>, ConnectStep::None, nullptr},
    {8123, 8123, Make<HazelEL>, ConnectStep::DaughterCards, nullptr},
};
// Spans every identifier with no factory and no connect step, so CreateModel builds a plain IBert.
const ModelRow kGeneric{0, 0xFFFF, nullptr, ConnectStep::None, nullptr};

// Guards the override map. CreateModel holds it while calling an override factory, so that factory
// must not call SetModelOverride, since the mutex is not recursive.
std::mutex g_overridesMutex;
std::map<uint16_t, ModelOverride>& Overrides() {
    static std::map<uint16_t, ModelOverride> overrides;
    return overrides;
}

} // namespace

// The first row whose range contains the identifier wins. For example, 8103 gives AlderXF with
// MonitorFirst, 8105 gives AlderXF with ReadinessPoll, and 9000 gives kGeneric.
const ModelRow& FindModel(uint16_t boardId) {
    for (const auto& row : kModels) {
        if (boardId >= row.firstBoard && boardId <= row.lastBoard) {
            return row;
        }
    }
    return kGeneric;
}

// An override applies even to identifiers that fall on the generic row. The row is still the
// caller's for choosing the connect step.
IBert* CreateModel(const ModelRow& row, uint16_t boardId, ztconnection* connection, const FWOptionWords& words) {
    {
        std::lock_guard<std::mutex> lock(g_overridesMutex);
        auto it = Overrides().find(boardId);
        if (it != Overrides().end()) {
            return it->second(connection);
        }
    }
    return row.create ? row.create(connection, words) : new IBert(connection);
}

// A non-null factory replaces any earlier one for that identifier. A null one erases it, and
// erasing an absent key does nothing.
void SetModelOverride(uint16_t boardId, ModelOverride create) {
    std::lock_guard<std::mutex> lock(g_overridesMutex);
    if (create) {
        Overrides()[boardId] = std::move(create);
    } else {
        Overrides().erase(boardId);
    }
}

} // namespace api
} // namespace ZT
