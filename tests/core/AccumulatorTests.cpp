// Accumulators: running totals across snapshots, the time credited per read, the NRZ error
// halving, the codeword time base, rate averages, the pass-through cases and the bins in use.
#include "BertAcquisitionManagerLib.h"
#include "core/BERAccumulator.h"
#include "core/FECAccumulator.h"
#include "core/FECEmulatorAccumulator.h"
#include "core/Talon_FECAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
// The instrument's snapshot types, not the host's records of the same names.
using ZT::BertAcquisitionManager::FECBinBlock;
using ZT::BertAcquisitionManager::MeasurementsData;
using ZT::BertAcquisitionManager::ConfigurationSettings; // not the public record of that name

// Only the line rate and eye mode are set. The PAM4 default keeps NRZ error halving off unless a
// test asks for NRZ.
ConfigurationSettings Config(double lineRate, IBERT_EYEMODE_POPLAR eyeMode = PAM4) {
    ConfigurationSettings config;
    config.lineRate = lineRate;
    config.eyeMode = eyeMode;
    return config;
}

// Builds a snapshot with a valid BER section and exactly one present channel. Every other channel
// keeps its default fields, so it is absent.
MeasurementsData BerRead(int channel, bool locked, uint64_t bits, uint64_t errors, uint32_t counterA = 0,
                         uint32_t counterB = 0) {
    MeasurementsData data;
    BerSection& ber = data.berSection;
    ber.berValid = true;
    ber.present[channel] = true;
    ber.locked[channel] = locked;
    ber.bits[channel] = bits;
    ber.errors[channel] = errors;
    ber.counterA[channel] = counterA;
    ber.counterB[channel] = counterB;
    return data;
}

// The accumulator is handed this per-test unlock list and reset array by reference. Its writes can
// then be checked without touching the process-wide unlockChannel and resetAccumulateBerRealTime.
struct BerFixture : ::testing::Test {
    std::vector<bool> unlock = std::vector<bool>(16, false);
    bool reset[16] = {};
};

using BerAccumulation = BerFixture;

// Constructing the accumulator raises all 16 reset flags and leaves the unlock list alone.
TEST_F(BerAccumulation, ConstructionRaisesEveryResetFlag) {
    BERAccumulator accumulator(Config(25.0), false, false, unlock, reset);
    for (bool flag : reset) {
        EXPECT_TRUE(flag);
    }
    for (bool flag : unlock) {
        EXPECT_FALSE(flag);
    }
}

// The first, locked read credits 1 ms: 25,781,250 bits at 25.78125 Gb/s. The unlocked read adds a
// flat 100 ms, giving 101 ms. Its own bits, errors and counters are ignored, so every total keeps
// the first read's values.
TEST_F(BerAccumulation, UnlockedReadAddsOneHundredMillisecondsAndReportsRatiosOfOne) {
    BERAccumulator accumulator(Config(25.78125), false, false, unlock, reset);
    accumulator.update(BerRead(2, true, 25'781'250, 10, 4, 6));

    const MeasurementsData out = accumulator.update(BerRead(2, false, 999'999, 55, 77, 88));
    const BerSection& ber = out.berSection;
    EXPECT_DOUBLE_EQ(ber.elapsedMs[2], 101.0);
    EXPECT_EQ(ber.bits[2], 25'781'250u); // the total, not this read's bits
    EXPECT_EQ(ber.cumErrors[2], 10u);
    EXPECT_EQ(ber.cumCounterA[2], 4u);
    EXPECT_EQ(ber.cumCounterB[2], 6u);
    // On an unlocked read, all six ratios, per-read and cumulative, are forced to exactly 1.0.
    for (double ratio : {ber.ber[2], ber.cumBer[2], ber.ratioA[2], ber.cumRatioA[2], ber.ratioB[2], ber.cumRatioB[2]}) {
        EXPECT_EQ(ratio, 1.0);
    }
    // Only the unlocked channel is marked; its neighbours stay false.
    EXPECT_TRUE(unlock[2]);
    EXPECT_FALSE(unlock[1]);
}

TEST_F(BerAccumulation, LockedReadsSumAndDivide) {
    BERAccumulator accumulator(Config(25.78125), false, false, unlock, reset);
    // 25,781,250 bits at 25.78125 Gb/s take 1 ms.
    MeasurementsData out = accumulator.update(BerRead(0, true, 25'781'250, 5, 100, 200));
    EXPECT_DOUBLE_EQ(out.berSection.elapsedMs[0], 1.0);
    // 51,562,500 bits is 2 ms, so elapsed runs to 3 ms. Per-read ratios divide by this read's
    // bits, while cumulative ratios divide by the running total of 77,343,750.
    out = accumulator.update(BerRead(0, true, 51'562'500, 20, 300, 400));
    const BerSection& ber = out.berSection;
    EXPECT_DOUBLE_EQ(ber.elapsedMs[0], 3.0);
    EXPECT_EQ(ber.bits[0], 77'343'750u);
    EXPECT_EQ(ber.errors[0], 20u);
    EXPECT_EQ(ber.cumErrors[0], 25u);
    EXPECT_EQ(ber.cumCounterA[0], 400u);
    EXPECT_EQ(ber.cumCounterB[0], 600u);
    EXPECT_DOUBLE_EQ(ber.ber[0], 20.0 / 51'562'500);
    EXPECT_DOUBLE_EQ(ber.cumBer[0], 25.0 / 77'343'750);
    EXPECT_DOUBLE_EQ(ber.ratioA[0], 300.0 / 51'562'500);
    EXPECT_DOUBLE_EQ(ber.cumRatioA[0], 400.0 / 77'343'750);
    EXPECT_DOUBLE_EQ(ber.ratioB[0], 400.0 / 51'562'500);
    EXPECT_DOUBLE_EQ(ber.cumRatioB[0], 600.0 / 77'343'750);
    EXPECT_FALSE(unlock[0]);
}

// A channel not marked present is returned exactly as given, even a stale ber value, and gets no
// elapsed time.
TEST_F(BerAccumulation, AbsentChannelsComeBackUnchanged) {
    BERAccumulator accumulator(Config(25.0), false, false, unlock, reset);
    MeasurementsData in = BerRead(0, true, 1000, 1);
    in.berSection.bits[5] = 1234;
    in.berSection.ber[5] = 0.5;
    // Channel 6 is unlocked but not present, so it is not marked either.
    in.berSection.locked[6] = false; // absent and unlocked: not marked
    const MeasurementsData out = accumulator.update(in);
    EXPECT_EQ(out.berSection.bits[5], 1234u);
    EXPECT_EQ(out.berSection.ber[5], 0.5);
    EXPECT_EQ(out.berSection.elapsedMs[5], 0.0);
    EXPECT_FALSE(unlock[6]);
}

// 2^63 does not fit a signed 64-bit integer. The counts must be converted as unsigned, so that
// 2^62 / 2^63 comes out as 0.5 and the elapsed time stays positive.
TEST_F(BerAccumulation, CountsFromTwoToTheSixtyThreeStayPositive) {
    BERAccumulator accumulator(Config(25.0), false, false, unlock, reset);
    const uint64_t huge = 1ull << 63;
    const MeasurementsData out = accumulator.update(BerRead(0, true, huge, huge / 2));
    EXPECT_DOUBLE_EQ(out.berSection.ber[0], 0.5);
    EXPECT_GT(out.berSection.elapsedMs[0], 0.0);
}

// Nothing guards a zero bit count: 0/0 gives NaN and 3/0 gives infinity.
TEST_F(BerAccumulation, LockedReadWithoutBitsGivesIeeeQuotients) {
    BERAccumulator accumulator(Config(25.0), false, false, unlock, reset);
    const MeasurementsData none = accumulator.update(BerRead(0, true, 0, 0));
    EXPECT_TRUE(std::isnan(none.berSection.ber[0]));
    const MeasurementsData some = accumulator.update(BerRead(1, true, 0, 3));
    EXPECT_TRUE(std::isinf(some.berSection.ber[1]));
}

// NRZ instruments without either front end count each error twice.
struct HalvingCase {
    std::string name;
    IBERT_EYEMODE_POPLAR eyeMode;
    bool nimbus;
    bool eln;
    uint64_t reported;
};

// Makes gtest print each case by its name instead of its bytes.
void PrintTo(const HalvingCase& c, std::ostream* os) { *os << c.name; }

class BerErrorHalving : public BerFixture, public ::testing::WithParamInterface<HalvingCase> {};

// NRZ alone gives 7 / 2 = 3, rounded down, for both the read and the total. The second read then
// brings the total to 6 rather than 14 / 2 = 7, so the halving is applied per read, not to the
// sum.
TEST_P(BerErrorHalving, SevenErrorsAreReportedAndSummedAs) {
    const HalvingCase& c = GetParam();
    BERAccumulator accumulator(Config(25.0, c.eyeMode), c.nimbus, c.eln, unlock, reset);
    MeasurementsData out = accumulator.update(BerRead(3, true, 1'000'000, 7));
    EXPECT_EQ(out.berSection.errors[3], c.reported);
    EXPECT_EQ(out.berSection.cumErrors[3], c.reported);
    EXPECT_DOUBLE_EQ(out.berSection.ber[3], c.reported / 1e6);
    out = accumulator.update(BerRead(3, true, 1'000'000, 7));
    EXPECT_EQ(out.berSection.cumErrors[3], 2 * c.reported);
}

INSTANTIATE_TEST_SUITE_P(Accumulators, BerErrorHalving,
                         ::testing::Values(HalvingCase{"NrzAlone", NRZ, false, false, 3},
                                           HalvingCase{"Pam4", PAM4, false, false, 7},
                                           HalvingCase{"NrzWithNimbus", NRZ, true, false, 7},
                                           HalvingCase{"NrzWithEln", NRZ, false, true, 7},
                                           HalvingCase{"NrzWithBoth", NRZ, true, true, 7}),
                         [](const auto& info) { return info.param.name; });

// Channel 12 is present and unlocked, but it lies past the end of a four-entry unlock list. The
// list must neither grow nor be written there, while channel 2 inside it is still marked. A null
// reset array is accepted.
TEST_F(BerAccumulation, ShortUnlockListIsNeverWrittenPastItsEnd) {
    std::vector<bool> shortList(4, false);
    BERAccumulator accumulator(Config(25.0), false, false, shortList, nullptr);
    MeasurementsData in = BerRead(2, false, 0, 0);
    in.berSection.present[12] = true;
    accumulator.update(in);
    EXPECT_EQ(shortList.size(), 4u);
    EXPECT_TRUE(shortList[2]);
}

TEST(BerProcessFlags, AreSixteenEntriesEach) {
    // One entry per channel, for 16 channels.
    EXPECT_EQ(unlockChannel.size(), 16u);
    EXPECT_EQ(sizeof resetAccumulateBerRealTime, 16u);
}

// A binCount of 15 limits accumulation to the first 15 histogram bins.
MeasurementsData FecRead(int entry, bool locked, uint32_t codewords, uint64_t fecBits) {
    MeasurementsData data;
    FecSymbolSection& fec = data.fecSymbolSection;
    fec.fecValid = true;
    fec.present[entry] = true;
    fec.locked[entry] = locked;
    fec.codewords[entry] = codewords;
    fec.fecBits[entry] = fecBits;
    fec.histogram[entry].binCount = 15;
    return data;
}

TEST(FecAccumulation, CodewordTimeBaseIgnoresFecBits) {
    FECAccumulator withTimeBase(Config(53.125), true);
    FECAccumulator withoutTimeBase(Config(53.125), false);
    const MeasurementsData in = FecRead(1, true, 1000, 106'250'000);
    // 5440 x 1000 / (2 x 53.125 x 10^6) = 0.0512 ms.
    EXPECT_DOUBLE_EQ(withTimeBase.update(in).fecSymbolSection.elapsedMs[1], 0.0512);
    // Without the codeword time base, time comes from fecBits: 106,250,000 bits at 53.125 Gb/s = 2
    // ms.
    EXPECT_DOUBLE_EQ(withoutTimeBase.update(in).fecSymbolSection.elapsedMs[1], 2.0);
    // The unlocked read adds the flat 100 ms to the 0.0512 ms already credited.
    EXPECT_DOUBLE_EQ(withTimeBase.update(FecRead(1, false, 1000, 0)).fecSymbolSection.elapsedMs[1], 100.0512);
}

// The same snapshot is fed twice, so most totals double. countE is 10 and then 30, giving 40.
TEST(FecAccumulation, SumsCountsAndRatios) {
    FECAccumulator accumulator(Config(53.125), false);
    MeasurementsData in = FecRead(4, true, 1000, 0);
    FecSymbolSection& fec = in.fecSymbolSection;
    fec.countA[4] = 1;
    fec.countB[4] = 2;
    fec.countC[4] = 3;
    fec.countD[4] = 4;
    fec.codewordBits[4] = 0xFFFFFFFF;
    fec.countE[4] = 10;
    fec.countF[4] = 6;
    accumulator.update(in);
    fec.countE[4] = 30;
    const FecSymbolSection out = accumulator.update(in).fecSymbolSection;
    EXPECT_EQ(out.cumCountA[4], 2u);
    EXPECT_EQ(out.cumCountB[4], 4u);
    EXPECT_EQ(out.cumCountC[4], 6u);
    EXPECT_EQ(out.cumCountD[4], 8u);
    // 2 x 0xFFFFFFFF needs 33 bits, so the total must be held in 64 bits.
    EXPECT_EQ(out.cumCodewordBits[4], 2ull * 0xFFFFFFFF); // summed in 64 bits
    EXPECT_EQ(out.cumCountE[4], 40u);
    EXPECT_EQ(out.cumCountF[4], 12u);
    EXPECT_EQ(out.cumCodewords[4], 2000u);
    // The cumulative ratio is cumCountE over cumCodewords: 40 / 2000 = 0.02.
    EXPECT_DOUBLE_EQ(out.cumCodewordRatio[4], 0.02);
}

// Before any locked read, the average is 0/0, which is NaN.
TEST(FecAccumulation, RatesAverageOverLockedReadsOnly) {
    FECAccumulator accumulator(Config(53.125), false);
    MeasurementsData in = FecRead(0, false, 0, 0);
    in.fecSymbolSection.rateA[0] = 9.0;
    EXPECT_TRUE(std::isnan(accumulator.update(in).fecSymbolSection.avgRateA[0]));

    in = FecRead(0, true, 10, 0);
    in.fecSymbolSection.rateA[0] = 1e-5;
    in.fecSymbolSection.rateB[0] = 4.0;
    in.fecSymbolSection.rateC[0] = -2.0;
    accumulator.update(in);
    in.fecSymbolSection.rateA[0] = 3e-5;
    in.fecSymbolSection.rateB[0] = 6.0;
    in.fecSymbolSection.rateC[0] = -4.0;
    FecSymbolSection out = accumulator.update(in).fecSymbolSection;
    // The averages are (1e-5 + 3e-5) / 2, (4 + 6) / 2 and (-2 - 4) / 2; negative rates are
    // averaged like any other.
    EXPECT_DOUBLE_EQ(out.avgRateA[0], 2e-5);
    EXPECT_DOUBLE_EQ(out.avgRateB[0], 5.0);
    EXPECT_DOUBLE_EQ(out.avgRateC[0], -3.0);

    in = FecRead(0, false, 0, 0);
    in.fecSymbolSection.rateA[0] = 1.0;
    out = accumulator.update(in).fecSymbolSection;
    // The unlocked read's rate of 1.0 leaves the average untouched.
    EXPECT_DOUBLE_EQ(out.avgRateA[0], 2e-5);
}

// Bins below binCount get the accumulator's own running sum; the incoming cumBins of 7 is
// overwritten. Bins from 15 up keep whatever the snapshot carried.
TEST(FecAccumulation, AccumulatesOnlyTheBinsInUse) {
    FECAccumulator accumulator(Config(53.125), false);
    MeasurementsData in = FecRead(2, true, 10, 0);
    FECBinBlock& histogram = in.fecSymbolSection.histogram[2];
    for (int j = 0; j < kFecBins; ++j) {
        histogram.bins[j] = 100 + j;
        histogram.cumBins[j] = 7;
    }
    accumulator.update(in);
    const FECBinBlock out = accumulator.update(in).fecSymbolSection.histogram[2];
    for (int j = 0; j < 15; ++j) {
        EXPECT_EQ(out.cumBins[j], 2u * (100 + j)) << j;
    }
    for (int j = 15; j < kFecBins; ++j) {
        EXPECT_EQ(out.cumBins[j], 7u) << j;
    }
}

// A binCount of 1000 is held to kFecBins, so bin 30 is summed. A negative count sums no bins, so
// bin 30 shows the snapshot's own zero rather than the stored 5.
TEST(FecAccumulation, BinCountBeyondTheHistogramIsHeldToIt) {
    FECAccumulator accumulator(Config(53.125), false);
    MeasurementsData in = FecRead(2, true, 10, 0);
    in.fecSymbolSection.histogram[2].binCount = 1000;
    in.fecSymbolSection.histogram[2].bins[30] = 5;
    EXPECT_EQ(accumulator.update(in).fecSymbolSection.histogram[2].cumBins[30], 5u);
    in.fecSymbolSection.histogram[2].binCount = -3;
    EXPECT_EQ(accumulator.update(in).fecSymbolSection.histogram[2].cumBins[30], 0u);
}

// Without a valid extended FEC section, the emulator accumulator returns the snapshot unchanged:
// no time, no ratio, no totals.
TEST(FecEmulatorAccumulation, SnapshotWithoutExtendedSectionPassesThrough) {
    FECEmulatorAccumulator accumulator(Config(25.0));
    const MeasurementsData in = BerRead(0, true, 25'000'000, 4);
    const MeasurementsData out = accumulator.update(in);
    EXPECT_EQ(out.berSection.bits[0], 25'000'000u);
    EXPECT_EQ(out.berSection.elapsedMs[0], 0.0);
    EXPECT_EQ(out.berSection.ber[0], 0.0);
    EXPECT_EQ(out.berSection.cumErrors[0], 0u);
    // Nothing was summed either: the next snapshot starts the totals.
    MeasurementsData next = BerRead(0, true, 25'000'000, 4);
    next.extendedFecSection.extendedFecValid = true;
    for (int32_t& channel : next.extendedFecSection.linkChannel) {
        channel = -1;
    }
    // Only 25,000,000 bits, not 50,000,000, so the first snapshot was never added to the totals.
    EXPECT_EQ(accumulator.update(next).berSection.bits[0], 25'000'000u);
}

TEST(FecEmulatorAccumulation, SumsLockedLinksAndTheirChannels) {
    // Kept so the end of the test can show that the process-wide unlock list was not written.
    const std::vector<bool> unlockBefore = unlockChannel;
    FECEmulatorAccumulator accumulator(Config(25.0, NRZ));
    MeasurementsData in = BerRead(1, false, 1000, 7);
    in.berSection.present[0] = true;
    in.berSection.locked[0] = true;
    in.berSection.bits[0] = 25'000'000;
    in.berSection.errors[0] = 7;
    ExtendedFecSection& links = in.extendedFecSection;
    links.extendedFecValid = true;
    // A linkChannel of -1 marks an entry that starts no link.
    for (int32_t& channel : links.linkChannel) {
        channel = -1;
    }
    links.linkChannel[0] = 0;
    links.locked[0] = true;
    links.linkCountA[0] = 1;
    links.linkCountB[0] = 2;
    links.linkCountC[0] = 3;
    links.histogram[0].binCount = 15;
    links.histogram[0].bins[14] = 9;
    links.histogram[0].bins[15] = 9;
    links.linkChannel[1] = 1;
    links.locked[1] = false;
    links.linkCountA[1] = 50;
    links.histogram[1].binCount = 15;
    // Entry 2 keeps -1, so its parsed cumulative value of 71 must survive untouched.
    links.linkCountA[2] = 70; // not in use
    links.cumLinkCountA[2] = 71;

    accumulator.update(in);
    const MeasurementsData out = accumulator.update(in);
    // Only locked link 0 accumulates across the two reads. The unlocked link 1 adds nothing, and
    // bin 15, past binCount, keeps the snapshot's zero.
    EXPECT_EQ(out.extendedFecSection.cumLinkCountA[0], 2u);
    EXPECT_EQ(out.extendedFecSection.cumLinkCountB[0], 4u);
    EXPECT_EQ(out.extendedFecSection.cumLinkCountC[0], 6u);
    EXPECT_EQ(out.extendedFecSection.histogram[0].cumBins[14], 18u);
    EXPECT_EQ(out.extendedFecSection.histogram[0].cumBins[15], 0u);
    EXPECT_EQ(out.extendedFecSection.cumLinkCountA[1], 0u);
    EXPECT_EQ(out.extendedFecSection.cumLinkCountA[2], 71u);
    // Channel totals as for plain BER, but errors are never halved and nothing is marked.
    EXPECT_EQ(out.berSection.errors[0], 7u);
    // The errors stay 7 under NRZ. 50,000,000 bits at 25 Gb/s is 2 ms, while unlocked channel 1
    // gets 100 ms per read and a ratio of 1.0.
    EXPECT_EQ(out.berSection.cumErrors[0], 14u);
    EXPECT_EQ(out.berSection.bits[0], 50'000'000u);
    EXPECT_DOUBLE_EQ(out.berSection.elapsedMs[0], 2.0);
    EXPECT_DOUBLE_EQ(out.berSection.elapsedMs[1], 200.0);
    EXPECT_EQ(out.berSection.ber[1], 1.0);
    EXPECT_EQ(unlockChannel, unlockBefore);
}

// Builds a snapshot in which only the given entry starts a link, with countF fixed at 2 and bin 0
// at 3.
MeasurementsData TalonRead(int entry, bool locked, uint32_t countE, uint32_t codewords, uint64_t fecBits) {
    MeasurementsData data;
    TalonFecSection& talon = data.talonFecSection;
    talon.talonFecValid = true;
    for (int32_t& channel : talon.linkChannel) {
        channel = -1;
    }
    talon.linkChannel[entry] = entry;
    talon.locked[entry] = locked;
    talon.countE[entry] = countE;
    talon.countF[entry] = 2;
    talon.codewords[entry] = codewords;
    talon.fecBits[entry] = fecBits;
    talon.histogram[entry].binCount = 15;
    talon.histogram[entry].bins[0] = 3;
    return data;
}

TEST(TalonAccumulation, SumsEntriesThatStartALink) {
    Talon_FECAccumulator accumulator(Config(50.0));
    // 50,000,000 bits at 50 Gb/s is 1 ms.
    accumulator.update(TalonRead(4, true, 1, 100, 50'000'000));
    // Unlocked: adds 100 ms, and its large counts are left out of every total.
    accumulator.update(TalonRead(4, false, 1000, 1000, 50'000'000));
    const TalonFecSection out = accumulator.update(TalonRead(4, true, 3, 100, 100'000'000)).talonFecSection;
    EXPECT_DOUBLE_EQ(out.elapsedMs[4], 1.0 + 100.0 + 2.0);
    // The totals are 1 + 3 for countE and 2 + 2 for countF. The ratio is 4 / 200 = 0.02, and bin 0
    // sums to 3 + 3.
    EXPECT_EQ(out.cumCountE[4], 4u);
    EXPECT_EQ(out.cumCountF[4], 4u);
    EXPECT_EQ(out.cumCodewords[4], 200u);
    EXPECT_DOUBLE_EQ(out.cumCodewordRatio[4], 0.02);
    EXPECT_EQ(out.histogram[4].cumBins[0], 6u);
}

TEST(TalonAccumulation, EntryOutsideEveryLinkIsLeftAsParsed) {
    Talon_FECAccumulator accumulator(Config(50.0));
    MeasurementsData in = TalonRead(0, true, 1, 100, 50'000'000);
    // Entry 8 has linkChannel -1, so despite being locked with counts it gets no time, totals or
    // ratio.
    in.talonFecSection.locked[8] = true;
    in.talonFecSection.countE[8] = 5;
    in.talonFecSection.codewords[8] = 10;
    in.talonFecSection.fecBits[8] = 50'000'000;
    in.talonFecSection.histogram[8].binCount = 15;
    in.talonFecSection.histogram[8].bins[0] = 4;
    const TalonFecSection out = accumulator.update(in).talonFecSection;
    EXPECT_EQ(out.elapsedMs[8], 0.0);
    EXPECT_EQ(out.cumCountE[8], 0u);
    EXPECT_EQ(out.cumCodewordRatio[8], 0.0);
    EXPECT_EQ(out.histogram[8].cumBins[0], 0u);
    EXPECT_DOUBLE_EQ(out.elapsedMs[0], 1.0);
}

// A board without a usable line rate: locked reads credit no time, in every accumulator and
// with either FEC time base, while the counts still add up and unlocked reads keep their 100 ms.
class NoUsableLineRate : public ::testing::TestWithParam<double> {};

// Each parameter is a line rate that gives no usable time: zero, negative, NaN or infinite.
TEST_P(NoUsableLineRate, LockedReadsCreditNoTime) {
    const double rate = GetParam();
    std::vector<bool> unlock(16, false);
    bool reset[16] = {};
    struct Elapsed {
        const char* accumulator;
        double locked;   // after two locked reads
        double unlocked; // after one more, unlocked read
    };
    std::vector<Elapsed> results;

    BERAccumulator ber(Config(rate), false, false, unlock, reset);
    ber.update(BerRead(0, true, 1000, 1));
    // The second locked read carries no bits, yet the bit total still holds the first read's 1000.
    const MeasurementsData berOut = ber.update(BerRead(0, true, 0, 0));
    EXPECT_EQ(berOut.berSection.bits[0], 1000u);
    results.push_back({"BER", berOut.berSection.elapsedMs[0], ber.update(BerRead(0, false, 0, 0)).berSection.elapsedMs[0]});

    // Both the fecBits and the codeword time bases must credit no time here.
    for (bool timeBase : {false, true}) {
        FECAccumulator fec(Config(rate), timeBase);
        fec.update(FecRead(1, true, 1000, 1000));
        const MeasurementsData out = fec.update(FecRead(1, true, 0, 0));
        EXPECT_EQ(out.fecSymbolSection.cumCodewords[1], 1000u);
        results.push_back({timeBase ? "FEC, codeword time base" : "FEC", out.fecSymbolSection.elapsedMs[1],
                           fec.update(FecRead(1, false, 0, 0)).fecSymbolSection.elapsedMs[1]});
    }

    FECEmulatorAccumulator emulator(Config(rate));
    MeasurementsData extended = BerRead(0, true, 1000, 1);
    // Without this flag the emulator passes snapshots through and credits no time, so the test
    // would not exercise it.
    extended.extendedFecSection.extendedFecValid = true;
    emulator.update(extended);
    MeasurementsData unlockedExtended = BerRead(0, false, 0, 0);
    unlockedExtended.extendedFecSection.extendedFecValid = true;
    results.push_back({"FEC emulator", emulator.update(extended).berSection.elapsedMs[0],
                       emulator.update(unlockedExtended).berSection.elapsedMs[0]});

    Talon_FECAccumulator talon(Config(rate));
    talon.update(TalonRead(4, true, 1, 100, 1000));
    results.push_back({"Talon", talon.update(TalonRead(4, true, 1, 100, 0)).talonFecSection.elapsedMs[4],
                       talon.update(TalonRead(4, false, 1, 100, 0)).talonFecSection.elapsedMs[4]});

    for (const Elapsed& r : results) {
        // Locked reads must credit 0 ms, while the unlocked read still adds its 100 ms.
        EXPECT_EQ(r.locked, 0.0) << r.accumulator << " at " << rate;
        EXPECT_EQ(r.unlocked, 100.0) << r.accumulator << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, NoUsableLineRate,
                         ::testing::Values(0.0, -25.0, std::nan(""), HUGE_VAL, -HUGE_VAL));

} // namespace
