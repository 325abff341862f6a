/*
 * Writes common addresses in mode 0x10, with the header built from the byte address.
 */
#include "link/ConfigCommonBlock.h"

namespace ZT {
namespace BertAcquisitionManager {

ConfigCommonBlock::ConfigCommonBlock(ztconnection* connection) : CommonBlock(connection, 0x10, 0x10) {}

bool ConfigCommonBlock::AddWriteBlock(int address, unsigned short* words, int count, int chip) {
    unsigned char header[3];
    // Example: byte address 0x40 gives register 0x20 and header {0x00, chip, 0x20}.
    ConfigurationHeader(address >> 1, chip, header);
    return QueueWords(address, header, words, count);
}

bool ConfigCommonBlock::AddWriteByte(int address, unsigned char value) {
    unsigned char header[3];
    ConfigurationHeader(address >> 1, 0, header);
    return QueueWrite(address, 1, header, 3, &value, 1);
}

} // namespace BertAcquisitionManager
} // namespace ZT
