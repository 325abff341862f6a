#ifndef ZT_API_MODELTABLE_H
#define ZT_API_MODELTABLE_H

#include "BertAcquisitionManagerLib.h"
#include "core/IBert.h"

#include <cstdint>
#include <functional>

namespace ZT {
namespace api {

// What connecting does after creating the instrument object of a board.
enum class ConnectStep {
    None,           // the result is that of the capability read
    MonitorFirst,   // the monitor is made before the model, with 27 words per channel
    ReadinessPoll,  // up to 25 readiness polls, 5 s apart
    Adapter,        // the adapter module, then the model's channel count from its type
    AdapterThenPoll,// the adapter module when capability word 59 names one, then the poll
    DaughterCards,  // one module per module port of the daughter cards
};

using ModelFactory = BertAcquisitionManager::IBert* (*)(ztconnection*, const BertAcquisitionManager::FWOptionWords&);
// Sets a model's channel and FEC-link counts from its adapter type.
using AdapterChannels = void (*)(BertAcquisitionManager::IBert&, int adapterType);

struct ModelRow {
    uint16_t firstBoard;
    uint16_t lastBoard;
    ModelFactory create;        // null: the generic instrument
    ConnectStep step;
    AdapterChannels setChannels; // Adapter rows only; null: the counts stay
};

// The row of a board identifier; boards outside the table get the generic row.
const ModelRow& FindModel(uint16_t boardId);

// Creates the instrument object for a board (the generic one when the row has no factory).
BertAcquisitionManager::IBert* CreateModel(const ModelRow& row, uint16_t boardId, ztconnection* connection,
                                           const BertAcquisitionManager::FWOptionWords& words);

// Test support: a model class of the test's own for one board identifier, created instead of
// the row's factory; the row's connect step stays. Null removes the override.
using ModelOverride = std::function<BertAcquisitionManager::IBert*(ztconnection*)>;
void SetModelOverride(uint16_t boardId, ModelOverride create);

} // namespace api
} // namespace ZT

#endif
