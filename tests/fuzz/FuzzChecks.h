/*
 * Helpers shared by the fuzz targets. Check aborts with a message when a condition fails, so
 * libFuzzer keeps the input. FecModeFrom and BoardFrom turn a fuzzer byte into a FEC mode or a
 * board identifier by taking it modulo the table length. AccumulatorSet builds one of each
 * accumulator from a line rate and eye mode, then routes each parsed snapshot through whichever of
 * them its valid sections call for, checking the elapsed times afterwards.
 */
#ifndef ZT_TESTS_FUZZ_FUZZCHECKS_H
#define ZT_TESTS_FUZZ_FUZZCHECKS_H

#include "core/BERAccumulator.h"
#include "core/FECAccumulator.h"
#include "core/FECEmulatorAccumulator.h"
#include "core/IBERMeasurementParser.h"
#include "core/Talon_FECAccumulator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ztfuzz {

using namespace ZT::BertAcquisitionManager;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public records of these names
using ZT::BertAcquisitionManager::MeasurementsData;

// A broken promise is a finding: stop the run so libFuzzer keeps the input.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// FEC modes the choice distinguishes: off, the compact-count modes, plain symbol-error modes and
// the Talon range.
inline IBERT_FECMODE FecModeFrom(uint8_t selector) {
    static const IBERT_FECMODE modes[] = {FEC_DISABLED,  FEC_100G_KP2_TO_KP1, FEC_50G_KP1_TO_KP1,
                                          FEC_50G_KR2_TO_KR1, FEC_400G_KP,   FEC_25G_FC, FEC_200G_KP4,
                                          FEC_400G_KP8_TO_KP4};
    // Eight modes, so selector 9 picks FEC_100G_KP2_TO_KP1.
    return modes[selector % (sizeof modes / sizeof modes[0])];
}

inline unsigned short BoardFrom(uint8_t selector) {
    // 0 is included among the boards, so the targets also exercise an identifier with no board
    // behind it.
    static const unsigned short boards[] = {8121, 8122, 8116, 0};
    return boards[selector % 4];
}

// Feeds every parsed snapshot through the accumulator matching its sections.
class AccumulatorSet {
public:
    // unlock and reset are members, so they are initialised before this body passes them to
    // BERAccumulator.
    AccumulatorSet(double lineRate, IBERT_EYEMODE_POPLAR eyeMode, bool flag) {
        ConfigurationSettings config;
        config.lineRate = lineRate;
        config.eyeMode = eyeMode;
        ber = std::make_unique<BERAccumulator>(config, flag, false, unlock, reset);
        fec = std::make_unique<FECAccumulator>(config, flag);
        emulator = std::make_unique<FECEmulatorAccumulator>(config);
        talon = std::make_unique<Talon_FECAccumulator>(config);
    }

    void Feed(MeasurementsData data) {
        // An extended-FEC snapshot goes to the emulator instead of the BER accumulator. Later
        // stages see the data returned by earlier ones.
        if (data.extendedFecSection.extendedFecValid) {
            data = emulator->update(data);
        } else if (data.berSection.berValid) {
            data = ber->update(data);
        }
        if (data.fecSymbolSection.fecValid) {
            data = fec->update(data);
        }
        if (data.talonFecSection.talonFecValid) {
            // Even entries link to themselves and odd entries get -1, so the Talon update sees
            // both linked and unlinked channels.
            for (int i = 0; i < kMeasurementEntries; ++i) {
                data.talonFecSection.linkChannel[i] = (i % 2 == 0) ? i : -1;
            }
            data = talon->update(data);
        }
        for (int e = 0; e < kMeasurementEntries; ++e) {
            // The test is written as !(x < 0) so that a NaN elapsed time passes and only a
            // negative one aborts.
            Check(!(data.berSection.elapsedMs[e] < 0.0), "elapsed time went negative");
        }
    }

private:
    std::vector<bool> unlock = std::vector<bool>(5, false); // shorter than 16 on purpose
    bool reset[16] = {};
    std::unique_ptr<BERAccumulator> ber;
    std::unique_ptr<FECAccumulator> fec;
    std::unique_ptr<FECEmulatorAccumulator> emulator;
    std::unique_ptr<Talon_FECAccumulator> talon;
};

} // namespace ztfuzz

#endif
