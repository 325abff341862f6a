#ifndef ZT_LINK_CONFIGURATIONSETTING_H
#define ZT_LINK_CONFIGURATIONSETTING_H

#include "BertAcquisitionManagerLib.h"
#include "link/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

// Per-channel registers written one at a time through ConfigurationSetting.
enum CONFIG_ADDR : int32_t {
    CONFIG_PRE_EMPHASIS = Reg::kPreEmphasis,
    CONFIG_POST_EMPHASIS = Reg::kPostEmphasis,
    CONFIG_MAIN_TAP = Reg::kMainTap,
    CONFIG_INNER_EYE_LEVEL = Reg::kInnerEyeLevel,
    CONFIG_OUTER_EYE_LEVEL = Reg::kOuterEyeLevel,
    CONFIG_SCALING_LEVEL = Reg::kScalingLevel,
    CONFIG_VGA_GAIN = Reg::kVgaGainSetting,
    CONFIG_NOISE_ENABLE = Reg::kNoiseEnable,
    CONFIG_NOISE_LEVEL = Reg::kNoiseLevel,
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
