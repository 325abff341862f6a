#ifndef ZT_TESTS_TAPSRECORDS_H
#define ZT_TESTS_TAPSRECORDS_H

// Taps records as the amplitude tests write and compare them.

#include "core/ConfigurationSettings.h"

#include <vector>

namespace zttest {

inline ZT::BertAcquisitionManager::IBERT_CALIBRATION_MODES Mode(int mode) {
    return static_cast<ZT::BertAcquisitionManager::IBERT_CALIBRATION_MODES>(mode);
}

inline ZT::BertAcquisitionManager::AdvancedAmplitude Record(int main, int post, int pre, int inner, int outer,
                                                            int scaling) {
    ZT::BertAcquisitionManager::AdvancedAmplitude r;
    r.mainTap = main;
    r.postEmphasis = post;
    r.preEmphasis = pre;
    r.innerLevel = inner;
    r.outterLevel = outer;
    r.scalingLevel = scaling;
    return r;
}

// The six leading fields: main tap, post-emphasis, pre-emphasis, inner, outer, scaling level.
inline std::vector<int> Six(const ZT::BertAcquisitionManager::AdvancedAmplitude& r) {
    return {r.mainTap, r.postEmphasis, r.preEmphasis, r.innerLevel, r.outterLevel, r.scalingLevel};
}

} // namespace zttest

#endif
