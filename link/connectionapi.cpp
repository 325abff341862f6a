/*
 * Exposes the transport to C callers as functions over a ztconnection handle. Each body runs
 * inside Guarded, so a failure comes back as false or null rather than as an exception.
 * ztconnection_createInstance checks the address and builds an Ethernet or FPGA connection object,
 * ztconnection_destroyInstance frees the handle, and the other calls forward to that object.
 * Stream calls first copy the caller's block list into korvex::BlockInfo entries on the stack. The
 * board ID read relies on ReadBoardIdReply to say where the value sits in the reply.
 */
#include "link/connectionapi.h"

#include "link/Ethernet.h"
#include "link/FPGA.h"
#include "link/RegisterMap.h"
#include "link/socket.h"

#include <cstring>
#include <new>

using ZT::BertAcquisitionManager::Block_Info;

namespace {

// No C++ exception may cross the C boundary; the transport reports every failure as false.
template <typename Result, typename Body>
Result Guarded(Result onFailure, Body&& body) noexcept {
    // Catches everything, so a std::bad_alloc from make_unique in createInstance also becomes
    // onFailure.
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

// Converts the caller's Block_Info list into the transport's BlockInfo type field by field. count
// is capped at kFrameSize because copy is an array of that many entries. A count of 0 reads no
// blocks, so a null pointer is accepted then.
bool CopyBlocks(int count, const Block_Info* blocks, korvex::BlockInfo* copy) {
    if (count < 0 || count > korvex::kFrameSize || (count > 0 && blocks == nullptr)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        copy[i].address = blocks[i].address;
        copy[i].length = blocks[i].length;
    }
    return true;
}

} // namespace

namespace korvex {

bool ReadBoardIdReply(ztconnection& connection, unsigned char (&reply)[kBoardIdReplySize], size_t& valueOffset) {
    std::memset(reply, 0, kBoardIdReplySize);
    Connection& link = *connection.connectionObject;
    const bool ok = link.accessRegister(REG_READ, ZT::BertAcquisitionManager::Reg::kBridgeBoardId,
                                        reinterpret_cast<unsigned short*>(reply));
    // A register bridge hands back the value word itself; the block stream a reply frame with
    // the value in bytes 1 (low) and 2 (high).
    valueOffset = dynamic_cast<FPGAConnection*>(&link) != nullptr ? 0 : 1;
    return ok;
}

} // namespace korvex

extern "C" {

// The caller owns the returned handle and frees it with ztconnection_destroyInstance. If detection
// yields a type other than Ethernet or FPGA, null is returned and the unique_ptr frees the
// half-built handle.
ztconnection* ztconnection_createInstance(const char* address) {
    return Guarded<ztconnection*>(nullptr, [&]() -> ztconnection* {
        // Only a dotted IPv4 address is an instrument's address: nothing else is probed.
        if (!korvex::Connection::AddressFits(address) || !korvex::connectivity::ParseDottedIPv4(address, nullptr)) {
            return nullptr;
        }
        korvex::CONNTYPE type = korvex::CONNTYPE_NONE;
        if (!korvex::Connection::detectConnectionType(address, &type)) {
            return nullptr;
        }
        auto handle = std::make_unique<ztconnection>();
        if (type == korvex::CONNTYPE_ETHERNET) {
            handle->connectionObject = std::make_unique<korvex::EthernetConnection>(address);
        } else if (type == korvex::CONNTYPE_FPGA) {
            handle->connectionObject = std::make_unique<korvex::FPGAConnection>(address);
        } else {
            return nullptr;
        }
        return handle.release();
    });
}

void ztconnection_destroyInstance(ztconnection* connection) {
    delete connection; // the socket stays open unless closed first
}

bool ztconnection_openConnection(ztconnection* connection) {
    // A null handle short-circuits to false before the connection object is touched; the register
    // and stream calls below do the same.
    return Guarded(false, [&] { return connection && connection->connectionObject->connect(); });
}

bool ztconnection_closeConnection(ztconnection* connection) {
    return Guarded(false, [&] { return connection && connection->connectionObject->disconnect(); });
}

bool ztconnection_accessRegister(ztconnection* connection, korvex::REGACCESS access, korvex::RegisterInfo reg,
                                 unsigned short* data) {
    return Guarded(false, [&] {
        return connection && connection->connectionObject->accessRegister(access, reg, data);
    });
}

bool ztconnection_readBoardID(ztconnection* connection, unsigned short* id) {
    return Guarded(false, [&] {
        if (!connection || !id) {
            return false;
        }
        // Aligned because accessRegister writes into this buffer through an unsigned short
        // pointer.
        alignas(unsigned short) unsigned char reply[korvex::kBoardIdReplySize];
        size_t at = 0;
        // The id is assembled low byte first from the offset given back. For example, at 1 with
        // bytes 0x34 and 0x12 it gives 0x1234. It is written even when the access fails, and the
        // reply was zero-filled first, so any byte not written reads as 0.
        const bool ok = korvex::ReadBoardIdReply(*connection, reply, at);
        *id = static_cast<unsigned short>(reply[at] | (reply[at + 1] << 8));
        return ok;
    });
}

bool ztconnection_streamWrite(ztconnection* connection, unsigned char mode, int count, Block_Info* blocks,
                              unsigned char* data, int& sequence) {
    return Guarded(false, [&] {
        // A count outside 0 to kFrameSize, or a missing block list, fails in CopyBlocks before
        // anything is sent.
        korvex::BlockInfo copy[korvex::kFrameSize];
        return connection && CopyBlocks(count, blocks, copy) &&
               connection->connectionObject->streamWrite(mode, count, copy, data, sequence);
    });
}

bool ztconnection_streamRead(ztconnection* connection, unsigned char mode, int count, Block_Info* blocks,
                             unsigned char* reply, int& sequence) {
    return Guarded(false, [&] {
        korvex::BlockInfo copy[korvex::kFrameSize];
        return connection && CopyBlocks(count, blocks, copy) &&
               connection->connectionObject->streamRead(mode, count, copy, reply, sequence);
    });
}

bool ztconnection_streamReceive(ztconnection* connection, unsigned char* reply) {
    return Guarded(false, [&] { return connection && connection->connectionObject->streamReceive(reply); });
}

} // extern "C"
