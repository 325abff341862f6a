/*
 * Keeps running totals per FEC symbol-error entry and writes them back into every snapshot it
 * receives. Counts, rates and codeword totals are added only from locked reads. Elapsed time grows
 * on every present read.
 */
#include "core/FECAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {
constexpr double kCodewordBits = 5440.0;
} // namespace

FECAccumulator::FECAccumulator(ConfigurationSettings configuration, bool codewordTimeBase)
    : IMeasurementAccumulator(configuration), codewordTimeBase(codewordTimeBase) {}

void FECAccumulator::Accumulate(MeasurementsData& data) {
    FecSymbolSection& fec = data.fecSymbolSection;
    const double lineRate = configuration.lineRate;
    for (int e = 0; e < kMeasurementEntries; ++e) {
        // An entry absent from this snapshot is neither credited nor written back, so its output
        // fields keep whatever the parser left.
        if (!fec.present[e]) {
            continue;
        }
        EntryTotals& t = entries[e];
        // An unlocked read is still credited the fixed kUnlockedReadMs, which lets elapsed time
        // advance while the counts stand still.
        double dt = kUnlockedReadMs;
        if (fec.locked[e]) {
            ++t.lockedReads;
            // Example with the codeword time base: 1000 codewords count as 5440 × 1000 / 2 =
            // 2,720,000 bits for MillisecondsFor. Without the time base, the read's own fecBits
            // are used instead.
            dt = codewordTimeBase ? MillisecondsFor(kCodewordBits * fec.codewords[e] / 2.0, lineRate)
                                  : MillisecondsFor(static_cast<double>(fec.fecBits[e]), lineRate);
            t.countA += fec.countA[e];
            t.countB += fec.countB[e];
            t.countC += fec.countC[e];
            t.countD += fec.countD[e];
            t.codewordBits += fec.codewordBits[e];
            t.codewords.Add(fec, e);
            t.rateASum += fec.rateA[e];
            t.rateBSum += fec.rateB[e];
            t.rateCSum += fec.rateC[e];
        }

        t.elapsedMs += dt;
        // The cumulative values are written back even after an unlocked read, so each snapshot
        // shows the totals up to and including itself.
        fec.elapsedMs[e] = t.elapsedMs;
        fec.cumCountA[e] = t.countA;
        fec.cumCountB[e] = t.countB;
        fec.cumCountC[e] = t.countC;
        fec.cumCountD[e] = t.countD;
        fec.cumCodewordBits[e] = t.codewordBits;
        t.codewords.WriteTo(fec, e);
        // Not a number until the entry's first locked read.
        const double lockedReads = static_cast<double>(t.lockedReads);
        // Each average is a plain mean over locked reads only. The sums and the divisor grow
        // together.
        fec.avgRateA[e] = t.rateASum / lockedReads;
        fec.avgRateB[e] = t.rateBSum / lockedReads;
        fec.avgRateC[e] = t.rateCSum / lockedReads;
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
