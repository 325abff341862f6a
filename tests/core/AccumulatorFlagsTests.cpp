// Two BER acquisitions on two instances share the process-wide unlock and reset flags; their
// writes must not race (the ThreadSanitizer build runs this).
#include "BertAcquisitionManagerLib.h"
#include "core/BERAccumulator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
// The instrument's snapshot types, not the host's records of the same names.
using ZT::BertAcquisitionManager::FECBinBlock;
using ZT::BertAcquisitionManager::MeasurementsData;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public record of that name

void Capture(int firstChannel) {
    ConfigurationSettings config;
    config.lineRate = 25.0;
    for (int run = 0; run < 20; ++run) {
        BERAccumulator accumulator(config, false, false, unlockChannel, resetAccumulateBerRealTime);
        for (int read = 0; read < 50; ++read) {
            MeasurementsData data;
            data.berSection.berValid = true;
            for (int c = firstChannel; c < firstChannel + 8; ++c) {
                data.berSection.present[c] = true;
                data.berSection.locked[c] = (read + c) % 3 != 0;
                data.berSection.bits[c] = 1000;
            }
            accumulator.update(data);
        }
    }
}

TEST(SharedBerFlags, TwoCapturesAtOnceMarkTheirOwnChannels) {
    std::thread first(Capture, 0);
    std::thread second(Capture, 8);
    first.join();
    second.join();
    for (int c = 0; c < 16; ++c) {
        EXPECT_TRUE(unlockChannel[c]) << c;
        EXPECT_TRUE(resetAccumulateBerRealTime[c]) << c;
    }
}

} // namespace
