#ifndef ZT_LINK_COMMONBLOCK_H
#define ZT_LINK_COMMONBLOCK_H

#include "link/BlockBuilder.h"

namespace ZT {
namespace BertAcquisitionManager {

// The board-information read and the Si5346 command take other arguments than the builder's
// placeholders of the same names, which they deliberately hide.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif

// Plain 24-bit byte addresses, stream mode 0x00; also carries the ready-made exchanges.
class CommonBlock : public BlockBuilder {
public:
    static constexpr int kBerPacketSize = 1024;
    static constexpr int kLmxRegisterCount = 46;

    explicit CommonBlock(ztconnection* connection);

    bool AddWriteBlock(int address, unsigned short* words, int count, int chip) override;
    bool AddReadBlock(int address, int length, int chip) override;
    bool AddChipResetBlock() override;
    bool SetTI(std::vector<int> registers, std::vector<int> values, double rate) override;

    bool AddWriteByte(int address, unsigned char value);
    bool ConfigureBER(unsigned short mask);
    bool StartBER(bool start);
    // 1024 when the packet was fetched, 0 when not; `packet` must hold 1024 bytes.
    int ReadBERPacket(unsigned char* packet, int& sequence);
    // Appends the 16 identity blocks and reads them; `info` is left untouched on failure.
    bool GetInfo(BoardInfo& info);
    bool SetTI3(std::vector<int> registers, std::vector<int> values, double rate);
    // Programs the Si5346 for an output frequency in MHz (defined with the clock calculator).
    // False, with nothing sent, when the board cannot be identified or the frequency is out of
    // reach; otherwise the result of the writes. Leaves the builder's queue empty.
    bool SetSilab(double frequency);

protected:
    CommonBlock(ztconnection* connection, unsigned char writeMode, unsigned char readMode);

private:
    bool SendRegisterTables(const std::vector<int>& registers, const std::vector<int>& values, int registerAddress,
                            int valueAddress);
};

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
