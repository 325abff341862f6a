#ifndef ZT_LINK_CONFIGURATIONSETTING_H
#define ZT_LINK_CONFIGURATIONSETTING_H

#include "BertAcquisitionManagerLib.h"

namespace ZT {
namespace BertAcquisitionManager {

// Per-channel registers written one at a time through ConfigurationSetting.
enum CONFIG_ADDR : int32_t {
    CONFIG_PRE_EMPHASIS = 0x200,
    CONFIG_POST_EMPHASIS = 0x201,
    CONFIG_MAIN_TAP = 0x202,
    CONFIG_INNER_EYE_LEVEL = 0x203,
    CONFIG_OUTER_EYE_LEVEL = 0x204,
    CONFIG_SCALING_LEVEL = 0x207,
    CONFIG_VGA_GAIN = 0x254,
    CONFIG_NOISE_ENABLE = 0x41C,
    CONFIG_NOISE_LEVEL = 0x421,
};

// Writes one per-channel configuration register as a request of its own.
class ConfigurationSetting {
public:
    ConfigurationSetting() = default;
    explicit ConfigurationSetting(ztconnection* connection) : connection(connection) {}

    bool SetConfiguration(CONFIG_ADDR registerNumber, int channel, unsigned short* words, int count);

private:
    ztconnection* connection = nullptr;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
