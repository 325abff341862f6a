#include "link/ConfigurationSetting.h"

#include "link/ConfigBlock.h"

namespace ZT {
namespace BertAcquisitionManager {

bool ConfigurationSetting::SetConfiguration(CONFIG_ADDR registerNumber, int channel, unsigned short* words, int count) {
    // The same block a ConfigBlock would send, alone in its request.
    ConfigBlock block(connection);
    return block.AddWriteBlock(registerNumber, words, count, channel) && block.Send();
}

} // namespace BertAcquisitionManager
} // namespace ZT
