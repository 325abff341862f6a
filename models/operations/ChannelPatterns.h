#ifndef ZT_MODELS_OPERATIONS_CHANNELPATTERNS_H
#define ZT_MODELS_OPERATIONS_CHANNELPATTERNS_H

// A channel's generator and checker: pattern and inversion, the generator's user pattern, the
// enables and their state as the instrument reports it. One body per operation, parameterised by
// the side; the apply flags of these setters change nothing on the wire.

#include "link/ConfigBlock.h"
#include "models/ModelView.h"
#include "link/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

enum class ChannelSide {
    Generator, // transmitter
    Checker,   // receiver
};

bool SetPatternBody(const ModelView& m, ChannelSide side, int channel, const PatternConfig& pattern);
// The single-length user pattern; a model that stores double-length ones keeps the instrument's
// own form.
bool SetUserDefinedPatternBody(const ModelView& m, int channel, UserDefinedPatternDefinition pattern, bool apply);
// A double-length pattern, loaded and selected as the generator's pattern in one request.
bool SetUserDefinedDoublePatternBody(const ModelView& m, int channel,
                                     const UserDefinedDoublePatternDefinition& pattern);
bool EnableBody(const ModelView& m, ChannelSide side, int channel, bool enable);
bool GetEnableBody(const ModelView& m, ChannelSide side, int channel, bool* enabled);

// Where a user pattern lies in a channel's registers: two four-word blocks and two bytes.
struct UserPatternRegisters {
    int firstWord;
    int secondWord;
    int firstByte;
    int secondByte;
};
constexpr UserPatternRegisters kGeneratorUserPattern{Reg::kUserPatternWord0, Reg::kUserPatternWord1,
                                                     Reg::kUserPatternByte0, Reg::kUserPatternByte1};
constexpr UserPatternRegisters kNoiseUserPattern{Reg::kNoiseUserPatternWord0, Reg::kNoiseUserPatternWord1,
                                                 Reg::kNoiseUserPatternByte0, Reg::kNoiseUserPatternByte1};

// Queues a user pattern's registers of one channel: both words most significant first, then the
// two bytes; the generator's registers unless others are named.
bool QueueUserPattern(ConfigBlock& block, int channel, const UserDefinedPatternDefinition& pattern,
                      const UserPatternRegisters& registers = kGeneratorUserPattern);

// A double-length user pattern holds four 64-bit values (two in each of its 16-byte words), kept
// in the host's byte order; the generator registers take them in order, then the two bytes.
constexpr int kDoublePatternValues = 4;
uint64_t DoublePatternValue(const UserDefinedDoublePatternDefinition& pattern, int index);
void SetDoublePatternValue(UserDefinedDoublePatternDefinition& pattern, int index, uint64_t value);
bool QueueDoubleUserPattern(ConfigBlock& block, int channel, const UserDefinedDoublePatternDefinition& pattern);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
