/*
 * Keeps running totals for each entry across calls and writes them back into the Talon FEC section
 * after each call, so the section carries the totals rather than only the latest read.
 */
#include "core/Talon_FECAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

Talon_FECAccumulator::Talon_FECAccumulator(ConfigurationSettings configuration)
    : IMeasurementAccumulator(configuration) {}

void Talon_FECAccumulator::Accumulate(MeasurementsData& data) {
    TalonFecSection& talon = data.talonFecSection;
    for (int i = 0; i < kMeasurementEntries; ++i) {
        // Entries with a negative link channel are skipped, and their totals stay unchanged.
        if (talon.linkChannel[i] < 0) {
            continue;
        }
        EntryTotals& t = entries[i];
        // An unlocked read adds a fixed time. A locked read adds the time its FEC bits take at the
        // line rate, plus its codewords.
        double dt = kUnlockedReadMs;
        if (talon.locked[i]) {
            dt = MillisecondsFor(static_cast<double>(talon.fecBits[i]), configuration.lineRate);
            t.codewords.Add(talon, i);
        }
        t.elapsedMs += dt;
        talon.elapsedMs[i] = t.elapsedMs;
        t.codewords.WriteTo(talon, i);
    }
}

} // namespace BertAcquisitionManager
} // namespace ZT
