#ifndef ZT_LINK_CONNECTIONAPI_H
#define ZT_LINK_CONNECTIONAPI_H

#include "BertAcquisitionManagerLib.h"
#include "link/Connection.h"

#include <cstddef>
#include <memory>

// The transport handle: one connection object, owned.
struct ztconnection {
    std::unique_ptr<korvex::Connection> connectionObject;
};

namespace korvex {

constexpr size_t kBoardIdReplySize = 2048;

// Reads the board identifier register into `reply` (zero-filled first) and returns the access's
// result. `valueOffset` receives where the value's low byte lies: a register bridge hands back
// the value itself, the block stream a reply frame with the value from byte 1.
bool ReadBoardIdReply(ztconnection& connection, unsigned char (&reply)[kBoardIdReplySize], size_t& valueOffset);

} // namespace korvex

#endif
