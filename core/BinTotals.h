#ifndef ZT_CORE_BINTOTALS_H
#define ZT_CORE_BINTOTALS_H

#include "core/MeasurementsData.h"

#include <algorithm>
#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Cumulative values of one FEC error histogram. Only the bins a snapshot says are in use take
// part, and a bin count outside the histogram is held to it.
class BinTotals {
public:
    void Add(const FECBinBlock& histogram) {
        for (int j = 0; j < BinsInUse(histogram); ++j) {
            totals[j] += histogram.bins[j];
        }
    }

    void WriteTo(FECBinBlock& histogram) const {
        for (int j = 0; j < BinsInUse(histogram); ++j) {
            histogram.cumBins[j] = totals[j];
        }
    }

private:
    static int BinsInUse(const FECBinBlock& histogram) { return std::clamp(histogram.binCount, 0, kFecBins); }

    uint64_t totals[kFecBins] = {};
};

// Running codeword counts of one FEC entry: the figures the symbol-error and Talon sections share
// (counts E and F, codewords, their ratio and the error histogram), under the same field names.
struct CodewordTotals {
    uint64_t countE = 0;
    uint64_t countF = 0;
    uint64_t codewords = 0;
    double countESum = 0.0;
    double codewordsSum = 0.0;
    double codewordRatio = 0.0;
    BinTotals bins;

    template <typename Section>
    void Add(const Section& section, int entry) {
        countE += section.countE[entry];
        countF += section.countF[entry];
        codewords += section.codewords[entry];
        countESum += section.countE[entry];
        codewordsSum += section.codewords[entry];
        codewordRatio = countESum / codewordsSum;
        bins.Add(section.histogram[entry]);
    }

    template <typename Section>
    void WriteTo(Section& section, int entry) const {
        section.cumCountE[entry] = countE;
        section.cumCountF[entry] = countF;
        section.cumCodewords[entry] = codewords;
        section.cumCodewordRatio[entry] = codewordRatio;
        bins.WriteTo(section.histogram[entry]);
    }
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
