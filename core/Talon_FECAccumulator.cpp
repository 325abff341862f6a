#include "core/Talon_FECAccumulator.h"

namespace ZT {
namespace BertAcquisitionManager {

Talon_FECAccumulator::Talon_FECAccumulator(ConfigurationSettings configuration)
    : IMeasurementAccumulator(configuration) {}

MeasurementsData Talon_FECAccumulator::update(MeasurementsData data) {
    TalonFecSection& talon = data.talonFecSection;
    for (int i = 0; i < kMeasurementEntries; ++i) {
        if (talon.linkChannel[i] < 0) {
            continue;
        }
        EntryTotals& t = entries[i];
        double dt = kUnlockedReadMs;
        if (talon.locked[i]) {
            dt = MillisecondsFor(static_cast<double>(talon.fecBits[i]), configuration.lineRate);
            t.countE += talon.countE[i];
            t.countF += talon.countF[i];
            t.codewords += talon.codewords[i];
            t.countESum += talon.countE[i];
            t.codewordsSum += talon.codewords[i];
            t.codewordRatio = t.countESum / t.codewordsSum;
            t.bins.Add(talon.histogram[i]);
        }
        t.elapsedMs += dt;
        talon.elapsedMs[i] = t.elapsedMs;
        talon.cumCountE[i] = t.countE;
        talon.cumCountF[i] = t.countF;
        talon.cumCodewords[i] = t.codewords;
        talon.cumCodewordRatio[i] = t.codewordRatio;
        t.bins.WriteTo(talon.histogram[i]);
    }
    return data;
}

} // namespace BertAcquisitionManager
} // namespace ZT
