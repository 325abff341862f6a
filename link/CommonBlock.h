#ifndef ZT_LINK_COMMONBLOCK_H
#define ZT_LINK_COMMONBLOCK_H

#include "link/BlockBuilder.h"

namespace ZT {
namespace BertAcquisitionManager {

// Fixed addresses of the instrument's common space used by the ready-made exchanges.
namespace CommonAddress {
constexpr int kApply = 0x1500;           // the apply (chip reset) register
constexpr int kBerChannelMask = 0x13000; // bit n for channel n
constexpr int kBerStart = 0x13004;       // 1 starts BER counting, 0 stops it
constexpr int kBerPacket = 0x13A00;      // 1024-byte measurement packet
constexpr int kInfoSelector = 0x1424;    // 1: the second set of identification words
constexpr int kAdapterType = 0x18028;
constexpr int kDaughterCardType = 0x142C;
constexpr int kLmxRegisters = 0x1092;    // LMX2582 register numbers and values
constexpr int kLmxValues = 0x110C;
constexpr int kLmx3Registers = 0x100;    // the second LMX2582 of two-synthesizer boards
constexpr int kLmx3Values = 0x180;
} // namespace CommonAddress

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
