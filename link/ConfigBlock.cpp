/*
 * Queues per-channel blocks. A negative register or channel is refused; otherwise the pair is
 * mapped to a byte address with ChannelAddress. Writes carry the three-byte header of register and
 * channel ahead of the words, and reads carry none.
 */
#include "link/ConfigBlock.h"

namespace ZT {
namespace BertAcquisitionManager {

ConfigBlock::ConfigBlock(ztconnection* connection) : BlockBuilder(connection, 0x10, 0x00) {}

bool ConfigBlock::AddWriteBlock(int registerNumber, unsigned short* words, int count, int channel) {
    if (registerNumber < 0 || channel < 0) {
        return false;
    }
    unsigned char header[3];
    ConfigurationHeader(registerNumber, channel, header);
    return QueueWords(ChannelAddress(registerNumber, channel), header, words, count);
}

bool ConfigBlock::AddReadBlock(int registerNumber, int length, int channel) {
    if (registerNumber < 0 || channel < 0) {
        return false;
    }
    return QueueRead(ChannelAddress(registerNumber, channel), length);
}

} // namespace BertAcquisitionManager
} // namespace ZT
