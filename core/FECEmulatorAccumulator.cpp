/*
 * Accumulates extended FEC link counts and histograms by slot, then the channels' BER totals. A
 * snapshot whose section is not valid returns before both.
 */
#include "core/FECEmulatorAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

FECEmulatorAccumulator::FECEmulatorAccumulator(ConfigurationSettings configuration)
    : IMeasurementAccumulator(configuration) {}

void FECEmulatorAccumulator::Accumulate(MeasurementsData& data) {
    ExtendedFecSection& fec = data.extendedFecSection;
    if (!fec.extendedFecValid) {
        return;
    }
    for (int l = 0; l < kMeasurementEntries; ++l) {
        // Totals are keyed by slot position, and the parser numbers slots in the order records
        // appear. A given slot therefore stays one link only while the frame layout stays the
        // same.
        if (fec.linkChannel[l] < 0) {
            continue;
        }
        LinkTotals& t = links[l];
        if (fec.locked[l]) {
            t.countA += fec.linkCountA[l];
            t.countB += fec.linkCountB[l];
            t.countC += fec.linkCountC[l];
            t.bins.Add(fec.histogram[l]);
        }
        fec.cumLinkCountA[l] = t.countA;
        fec.cumLinkCountB[l] = t.countB;
        fec.cumLinkCountC[l] = t.countC;
        // The histogram in the snapshot is overwritten by the running bins, including after an
        // unlocked read.
        t.bins.WriteTo(fec.histogram[l]);
    }
    // This runs only for valid snapshots, because the early return also skips the BER totals.
    channels.Accumulate(data.berSection, configuration.lineRate, false);
}

} // namespace BertAcquisitionManager
} // namespace ZT
