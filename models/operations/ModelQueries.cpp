#include "models/operations/ModelQueries.h"

#include "core/Pacing.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "models/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

bool ReadBoardInfo(const ModelView& m, BoardInfo& info) {
    m.errorStatus = kStatusFailed;
    CommonBlock block(m.connection);
    return block.GetInfo(info);
}

bool WriteWords(const ModelView& m, int address, unsigned short* words, int count) {
    m.errorStatus = kStatusFailed;
    CommonBlock block(m.connection);
    return block.AddWriteBlock(address, words, count, 0) && block.Send();
}

bool ReadCdrLock(const ModelView& m, int channel, int& lock) {
    if (channel < 0 || channel >= kMaxChannels) {
        return false;
    }
    CommonBlock block(m.connection);
    unsigned char reply[1] = {};
    int length = 0;
    if (!block.AddReadBlock(Reg::kCdrLock + channel, 1, 0) || !block.GetResponse(reply, length)) {
        return false;
    }
    lock = reply[0];
    return true;
}

bool ReadVgaGain(const ModelView& m, int channel, int& gain) {
    if (channel < 0 || channel >= kMaxChannels) {
        return false;
    }
    CommonBlock block(m.connection);
    unsigned char reply[2] = {};
    int length = 0;
    // Switches the receivers' gain read-out on; the gain is read whether or not that worked.
    if (block.AddReadBlock(Reg::kVgaControl, 2, 0) && block.GetResponse(reply, length)) {
        block.ClearBlocks();
        if (block.AddWriteWord(Reg::kVgaControl, static_cast<unsigned short>(ReadU16BE(reply) | Reg::kVgaReadout))) {
            block.Send();
        }
    }
    PauseMilliseconds(100);
    block.ClearBlocks();
    if (!block.AddReadBlock(Reg::kVgaGain + 2 * channel, 2, 0) || !block.GetResponse(reply, length)) {
        return false;
    }
    gain = ReadU16BE(reply);
    return true;
}

bool AnswerUseCheckSum(const ModelView& m) {
    return m.traits.checksum.Holds(m.board.firmwareVersion);
}

bool AnswerUseRequestAck(const ModelView& m) {
    return m.traits.requestAck.Holds(m.board.firmwareVersion);
}

int32_t AnswerFECTypeBytes(const ModelView& m) {
    return m.traits.twoByteFecType.Holds(m.board.firmwareVersion) ? 2 : 1;
}

} // namespace BertAcquisitionManager
} // namespace ZT
