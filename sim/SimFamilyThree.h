#ifndef ZTSIM_SIMFAMILYTHREE_H
#define ZTSIM_SIMFAMILYTHREE_H

// The instruments with an LMX2582 and an Si5346 synthesizer as the simulator plays them: boards
// 8116 (eight channels) and 8119 (four), in the hardware revisions they were built in.

#include "sim/SimInstrument.h"

#include <cstdint>

namespace ztsim {

constexpr uint16_t kFamilyThreeBoards[] = {8116, 8119};
// The revisions: 0x0201 switches the clean clock for jitter; 0x0301 and 0x0302 have the
// clean-clock divider register.
constexpr uint16_t kFamilyThreeRevisions[] = {0x0201, 0x0301, 0x0302};

// The board table's profile of `board` (one of the two above) built in `revision`.
Profile FamilyThreeProfile(uint16_t board, uint16_t revision = 0x0301);

} // namespace ztsim

#endif
