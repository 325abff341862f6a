/*
 * Groups one snapshot into a BER section, a FEC symbol section, two link-level FEC sections and
 * two flag views. Each section carries a validity flag and arrays indexed by entry 0 to 15.
 * Per-read counts sit beside cum fields for running totals; the cumulative fields are 64-bit so
 * that summed 32-bit reads have more room before they wrap.
 */
#ifndef ZT_CORE_MEASUREMENTSDATA_H
#define ZT_CORE_MEASUREMENTSDATA_H

// One measurement snapshot for up to 16 channels: a plain value type, created, copied, passed
// and queued whole. Every field starts at zero (the Nimbus flags false), so a consumer never
// reads an unset value, whichever sections the producing parser filled.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Length of every per-entry array; valid indexes are 0 to 15.
constexpr int kMeasurementEntries = 16;
constexpr int kFecBins = 31;
// Of the kFecBins slots in each histogram, this many are counted as in use; the rest still take
// space in every record.
constexpr int kFecBinsInUse = 15;

// One FEC error histogram.
struct FECBinBlock {
    int32_t binCount = 0;
    uint32_t bins[kFecBins] = {};
    // Running bin totals, kept wider than the 32-bit per-read bins.
    uint64_t cumBins[kFecBins] = {};
};

struct BerSection {
    // Marks whether the producing parser filled this section; the arrays stay zero otherwise.
    bool berValid = false;
    // Per entry, whether it appears in this snapshot; the accumulator hands absent entries back
    // unchanged.
    bool present[kMeasurementEntries] = {};
    // An entry whose read was not locked is credited IMeasurementAccumulator::kUnlockedReadMs of
    // time.
    bool locked[kMeasurementEntries] = {};
    // Milliseconds. For example, MillisecondsFor turns 1e9 bits at 10 Gb/s into 1e9 / (10 * 1e6) =
    // 100 ms.
    double elapsedMs[kMeasurementEntries] = {};
    uint64_t bits[kMeasurementEntries] = {};
    uint32_t counterA[kMeasurementEntries] = {};
    uint32_t counterB[kMeasurementEntries] = {};
    uint64_t errors[kMeasurementEntries] = {};
    uint64_t cumCounterA[kMeasurementEntries] = {};
    double ratioA[kMeasurementEntries] = {};
    double cumRatioA[kMeasurementEntries] = {};
    uint64_t cumCounterB[kMeasurementEntries] = {};
    double ratioB[kMeasurementEntries] = {};
    double cumRatioB[kMeasurementEntries] = {};
    uint64_t cumErrors[kMeasurementEntries] = {};
    // Per-read and cumulative ratios are doubles, beside the integer counts they come from.
    double ber[kMeasurementEntries] = {};
    double cumBer[kMeasurementEntries] = {};
};

struct FecSymbolSection {
    bool fecValid = false;
    bool present[kMeasurementEntries] = {};
    bool locked[kMeasurementEntries] = {};
    double elapsedMs[kMeasurementEntries] = {};
    uint64_t fecBits[kMeasurementEntries] = {};
    uint32_t countA[kMeasurementEntries] = {};
    uint32_t countB[kMeasurementEntries] = {};
    uint64_t countC[kMeasurementEntries] = {};
    uint32_t countD[kMeasurementEntries] = {};
    uint32_t codewordBits[kMeasurementEntries] = {};
    double rateA[kMeasurementEntries] = {};
    double rateB[kMeasurementEntries] = {};
    double rateC[kMeasurementEntries] = {};
    uint32_t countE[kMeasurementEntries] = {};
    uint32_t countF[kMeasurementEntries] = {};
    uint32_t codewords[kMeasurementEntries] = {};
    double codewordRatio[kMeasurementEntries] = {};
    uint64_t cumCountA[kMeasurementEntries] = {};
    uint64_t cumCountB[kMeasurementEntries] = {};
    uint64_t cumCountC[kMeasurementEntries] = {};
    uint64_t cumCountD[kMeasurementEntries] = {};
    uint64_t cumCodewordBits[kMeasurementEntries] = {};
    double avgRateA[kMeasurementEntries] = {};
    double avgRateB[kMeasurementEntries] = {};
    double avgRateC[kMeasurementEntries] = {};
    uint64_t cumCountE[kMeasurementEntries] = {};
    uint64_t cumCountF[kMeasurementEntries] = {};
    uint64_t cumCodewords[kMeasurementEntries] = {};
    double cumCodewordRatio[kMeasurementEntries] = {};
    // Declared without an initializer, yet each element is still zeroed by FECBinBlock's own
    // member initializers.
    FECBinBlock histogram[kMeasurementEntries];
};

struct ExtendedFecSection {
    bool extendedFecValid = false;
    // Per-entry link channel number, 0 until a parser sets it.
    int32_t linkChannel[kMeasurementEntries] = {};
    bool locked[kMeasurementEntries] = {};
    uint32_t linkCountA[kMeasurementEntries] = {};
    uint32_t linkCountB[kMeasurementEntries] = {};
    uint32_t linkCountC[kMeasurementEntries] = {};
    uint64_t cumLinkCountA[kMeasurementEntries] = {};
    uint64_t cumLinkCountB[kMeasurementEntries] = {};
    uint64_t cumLinkCountC[kMeasurementEntries] = {};
    // Zeroed through FECBinBlock's member initializers, as in the symbol section.
    FECBinBlock histogram[kMeasurementEntries];
};

struct TalonFecSection {
    bool talonFecValid = false;
    int32_t linkChannel[kMeasurementEntries] = {};
    bool locked[kMeasurementEntries] = {};
    double elapsedMs[kMeasurementEntries] = {};
    uint64_t fecBits[kMeasurementEntries] = {};
    uint32_t codewordBits[kMeasurementEntries] = {};
    uint32_t countE[kMeasurementEntries] = {};
    uint32_t countF[kMeasurementEntries] = {};
    uint32_t codewords[kMeasurementEntries] = {};
    double codewordRatio[kMeasurementEntries] = {};
    uint64_t cumCountE[kMeasurementEntries] = {};
    uint64_t cumCountF[kMeasurementEntries] = {};
    uint64_t cumCodewords[kMeasurementEntries] = {};
    double cumCodewordRatio[kMeasurementEntries] = {};
    // Zeroed through FECBinBlock's member initializers.
    FECBinBlock histogram[kMeasurementEntries];
};

// The two views the hand-off reads flags of; nothing in the measurement chain sets them.
struct NimbusView {
    bool valid = false;
    bool channels[kMeasurementEntries] = {};
};

struct MeasurementsData {
    BerSection berSection;
    FecSymbolSection fecSymbolSection;
    ExtendedFecSection extendedFecSection;
    TalonFecSection talonFecSection;
    // Two independent views, each with its own validity flag and per-entry channel flags.
    NimbusView nimbusSection[2];
};

// The result of one record parse.
struct ParsedMeasurement {
    // Stays false unless the parse succeeded; data is then all zero.
    bool ok = false;
    MeasurementsData data;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
