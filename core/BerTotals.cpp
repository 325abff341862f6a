/*
 * Folds each read of the BER section into per-channel running totals and writes the read's own
 * ratios and the cumulative ones back into the section. Only present channels take part; a locked
 * channel adds its bits, counters and errors, while an unlocked one adds only a fixed read time
 * and sets its bit in the returned mask.
 */
#include "core/BerTotals.h"

#include "core/IMeasurementAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {
double Ratio(uint64_t count, uint64_t bits) {
    return static_cast<double>(count) / static_cast<double>(bits);
}
} // namespace

uint16_t BerTotals::Accumulate(BerSection& ber, double lineRate, bool halveErrors) {
    uint16_t unlocked = 0;
    for (int c = 0; c < kMeasurementEntries; ++c) {
        if (!ber.present[c]) {
            continue;
        }
        // An unlocked read reports every ratio as 1: nothing it counted can be trusted.
        ber.ber[c] = ber.cumBer[c] = 1.0;
        ber.ratioA[c] = ber.cumRatioA[c] = 1.0;
        ber.ratioB[c] = ber.cumRatioB[c] = 1.0;

        // An unlocked read still advances elapsed time by the fixed per-read figure, so time moves
        // on while the bit total does not.
        double dt = IMeasurementAccumulator::kUnlockedReadMs;
        if (ber.locked[c]) {
            bits[c] += ber.bits[c];
            dt = IMeasurementAccumulator::MillisecondsFor(static_cast<double>(ber.bits[c]), lineRate);
            counterA[c] += ber.counterA[c];
            counterB[c] += ber.counterB[c];
            if (halveErrors) {
                // Halved before it is added, so both the read's ratio and the running total use
                // the halved count; 7 errors become 3.
                ber.errors[c] >>= 1;
            }
            errors[c] += ber.errors[c];
            ber.ber[c] = Ratio(ber.errors[c], ber.bits[c]);
            ber.cumBer[c] = Ratio(errors[c], bits[c]);
            ber.ratioA[c] = Ratio(ber.counterA[c], ber.bits[c]);
            ber.cumRatioA[c] = Ratio(counterA[c], bits[c]);
            ber.ratioB[c] = Ratio(ber.counterB[c], ber.bits[c]);
            ber.cumRatioB[c] = Ratio(counterB[c], bits[c]);
        } else {
            unlocked = static_cast<uint16_t>(unlocked | (1u << c));
        }

        elapsedMs[c] += dt;
        ber.elapsedMs[c] = elapsedMs[c];
        ber.cumErrors[c] = errors[c];
        // Overwritten with the running total, so after this call the section carries cumulative
        // bits rather than the read's own count.
        ber.bits[c] = bits[c];
        ber.cumCounterA[c] = counterA[c];
        ber.cumCounterB[c] = counterB[c];
    }
    return unlocked;
}

} // namespace BertAcquisitionManager
} // namespace ZT
