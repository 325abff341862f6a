#ifndef ZTSIM_SIMBOARDS_H
#define ZTSIM_SIMBOARDS_H

// The boards the simulator plays by identifier: what each instrument reports about itself (its
// identity, channel count, FEC links, firmware and capability words) and which modules it
// carries. Written from the instruments' descriptions, not from the library's model table, so
// that a test against these profiles checks the library rather than repeating it.

#include "sim/SimInstrument.h"

#include <cstdint>
#include <vector>

namespace ztsim {

// How an instrument carries pluggable modules.
enum class BoardModules {
    None,
    Adapter,          // an adapter whose type sets the channel count (8110, 8117)
    AdapterWhenWord,  // an adapter announced by capability word 59 (8118)
    DaughterCards,    // module ports on daughter cards (8123)
};

struct BoardRow {
    uint16_t boardId;
    const char* model;
    int channels;      // without an adapter, or with the board's default adapter
    int fecLinks;
    uint16_t hardwareRevision;
    bool noiseGenerator; // capability word 26 is 1
    BoardModules modules;
};

// An adapter type of the adapter boards and the channels and FEC links it gives them.
struct AdapterRow {
    uint16_t type;
    int channels;
    int fecLinks;
};

// The nineteen board identifiers, in order.
const std::vector<BoardRow>& Boards();
// The row of `boardId`, or null for a board the simulator plays as the generic instrument.
const BoardRow* FindBoard(uint16_t boardId);

// The adapter types an adapter board can carry (one row per distinct module class and count).
const std::vector<AdapterRow>& AdapterTypes();
// The adapter type an adapter board carries when none is asked for.
constexpr uint16_t kDefaultAdapterType = 0;
// The daughter cards of 8123: card type 1 (QSFP-DD) with two module ports.
constexpr uint16_t kDaughterCardType = 1;
constexpr uint16_t kDaughterCardPorts = 2;

// The channels and FEC links of `row` with adapter type `adapterType` (only adapter boards
// depend on it).
AdapterRow ChannelsWith(const BoardRow& row, uint16_t adapterType);

// The profile that plays `row`: identity, a firmware new enough for every answer of the model,
// capability words that switch on every feature its model tests, the ready byte 1 from the first
// read (so the boards whose connect waits for it connect at once), and its modules.
Profile BoardProfile(const BoardRow& row, uint16_t adapterType = kDefaultAdapterType);

// The generic board: `boardId` with four channels and capability words all zero.
Profile GenericBoardProfile(uint16_t boardId);

// The mailbox bases of the modules `row` carries when played by `profile` (none, the adapter's,
// or one per daughter-card port).
std::vector<uint32_t> ModuleMailboxes(const BoardRow& row, const Profile& profile);

} // namespace ztsim

#endif
