#ifndef ZT_MODELS_OPERATIONS_JITTERSETTINGS_H
#define ZT_MODELS_OPERATIONS_JITTERSETTINGS_H

#include "core/ConfigurationSettings.h"

namespace ZT {
namespace BertAcquisitionManager {

// Every PM and FM jitter setting off or 0, but the PM phase shift, which keeps its value.
inline void ClearJitterSettings(ConfigurationSettings& s) {
    s.pmEnable = false;
    s.pmRjEnable = false;
    s.pmAmplitude = 0;
    s.pmFrequency = 0;
    s.pmRjAmplitude = 0;
    s.pmPrbsAmplitude = 0;
    s.pmDataSwing = 0;
    s.pmDataPattern = 0;
    s.fmEnable = false;
    s.fmRjEnable = false;
    s.fmAmplitude = 0;
    s.fmFrequency = 0;
    s.fmRjAmplitude = 0;
    s.fmShift = 0;
}

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
