#include "core/BERAccumulator.h"

#include "BertAcquisitionManagerLib.h"

#include <mutex>

extern "C" {
std::vector<bool> unlockChannel(16, false);
bool resetAccumulateBerRealTime[16] = {};
}

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Captures on several instances share the process-wide flags; a vector<bool> packs its
// entries into one word, so even writes to different channels must not overlap.
std::mutex& SharedFlagsMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

BERAccumulator::BERAccumulator(ConfigurationSettings configuration, bool nimbus, bool eln,
                               std::vector<bool>& unlockList, bool* resetFlags)
    : IMeasurementAccumulator(configuration),
      nrz(configuration.eyeMode == NRZ),
      nimbus(nimbus),
      eln(eln),
      unlockList(unlockList) {
    if (resetFlags != nullptr) {
        std::lock_guard<std::mutex> lock(SharedFlagsMutex());
        for (int c = 0; c < kMeasurementEntries; ++c) {
            resetFlags[c] = true;
        }
    }
}

void BERAccumulator::Accumulate(MeasurementsData& data) {
    const bool halveErrors = nrz && !nimbus && !eln;
    const uint16_t unlocked = totals.Accumulate(data.berSection, configuration.lineRate, halveErrors);
    if (unlocked != 0) {
        std::lock_guard<std::mutex> lock(SharedFlagsMutex());
        for (int c = 0; c < kMeasurementEntries && c < static_cast<int>(unlockList.size()); ++c) {
            if (unlocked & (1u << c)) {
                unlockList[c] = true;
            }
        }
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
