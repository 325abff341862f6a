#ifndef ZTBERT_CLOCK_SI5346COMMAND_H
#define ZTBERT_CLOCK_SI5346COMMAND_H

#include "BertAcquisitionManagerLib.h"
#include "link/BoardInfo.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Longest program whose address block still fits one request frame (1024 bytes, 11 of them
// taken by the frame and its one block header).
constexpr int kSi5346MaxSentEntries = (1024 - 11) / 2;

// The synthesizer's reference inputs, and the frequency its second output is held at.
constexpr double kSi5346ReferenceMHz = 156.25;

// The plan variant a board's identity selects: the two-PLL plan for board 8113 at hardware
// revision 12, none (-1) for every other board.
std::int32_t Si5346VariantFor(const BoardInfo& info);

// Sends a program in two requests: the address block, then, only when the instrument took it,
// the value block. Returns false without sending anything for a negative count, missing arrays
// or a program too long for one frame; otherwise the result of the last request made.
bool SendSi5346Program(ztconnection* connection, const std::uint16_t* addresses, const std::uint16_t* values,
                       int count);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
