// The public configuration records: their layouts, and which fields each conversion between the
// host's records and the instrument's carries.
#include "api/ConfigurationRecords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace bam = ZT::BertAcquisitionManager;
using Internal = bam::ConfigurationSettings;
using Public = ::ConfigurationSettings;
using ZT::api::Conversion;

// ---- Layouts --------------------------------------------------------------------------------

struct Offset {
    // Printed with a failing check so the report names the field whose offset moved.
    const char* field;
    // Measured by offsetof on the compiled record.
    size_t actual;
    // Byte offset the host side compiles against, taken from the table.
    size_t expected;
};

// Stringifies the field for the report and measures its offset, so each table entry reads as
// record, field and expected byte offset.
#define ZT_AT(record, field, expected) Offset{#field, offsetof(record, field), expected}

// Natural alignment over the field order and widths the host compiles against.
TEST(PublicLayout, ConfigurationSettingsFieldByField) {
    // lineMode sits at 4712, so the last 8 bytes hold lineMode and any tail padding; a size change
    // anywhere shows here even when no listed offset moves.
    EXPECT_EQ(sizeof(Public), 4720u);
    // Pinning every offset means a reordered or resized field fails under its own name, instead of
    // shifting everything after it without notice.
    const Offset offsets[] = {
        ZT_AT(Public, lineRate, 0),           ZT_AT(Public, eyeMode, 8),
        ZT_AT(Public, grayCoding, 12),        ZT_AT(Public, preCoding, 13),
        ZT_AT(Public, chipMode, 14),          ZT_AT(Public, clockSource, 16),
        ZT_AT(Public, clockMode, 20),         ZT_AT(Public, divider, 24),
        ZT_AT(Public, fecEnabled, 28),        ZT_AT(Public, fecMode, 32),
        ZT_AT(Public, fecPattern, 36),        ZT_AT(Public, tapsMode, 40),
        ZT_AT(Public, ieeeMode, 44),          ZT_AT(Public, allTaps, 45),
        ZT_AT(Public, txPattern, 64),         ZT_AT(Public, rxPattern, 128),
        ZT_AT(Public, txInvert, 192),         ZT_AT(Public, rxInvert, 208),
        ZT_AT(Public, txEnable, 224),         ZT_AT(Public, rxEnable, 240),
        ZT_AT(Public, amplitude, 256),        ZT_AT(Public, advancedAmplitude, 320),
        ZT_AT(Public, amplitudeRange, 2048),  ZT_AT(Public, errorInsertionMode, 2240),
        ZT_AT(Public, errorInsertionLimit, 2304), ZT_AT(Public, errorInsertionIndex, 2320),
        ZT_AT(Public, errorInsertionOn, 2336), ZT_AT(Public, dspMode, 2352),
        ZT_AT(Public, calIsValid, 2416),      ZT_AT(Public, noiseLineRate, 2424),
        ZT_AT(Public, noiseStatus, 2432),     ZT_AT(Public, noiseEnable, 2433),
        ZT_AT(Public, noiseLevel, 2452),      ZT_AT(Public, noiseTxPattern, 2516),
        ZT_AT(Public, noiseEyeMode, 2580),    ZT_AT(Public, noiseUserPattern, 2584),
        ZT_AT(Public, shallowLoopback, 3096), ZT_AT(Public, fecLinkMask, 3098),
        ZT_AT(Public, userPattern, 3104),     ZT_AT(Public, userDoublePattern, 3616),
        ZT_AT(Public, afeTrim, 4384),         ZT_AT(Public, statusFlag, 4388),
        ZT_AT(Public, cdrDivider, 4392),      ZT_AT(Public, auxiliaryWord, 4396),
        ZT_AT(Public, ctle, 4400),            ZT_AT(Public, pmEnable, 4464),
        ZT_AT(Public, pmRjEnable, 4465),      ZT_AT(Public, pmAmplitude, 4466),
        ZT_AT(Public, pmFrequency, 4472),     ZT_AT(Public, pmRjAmplitude, 4480),
        ZT_AT(Public, pmPhaseShift, 4482),    ZT_AT(Public, pmPrbsAmplitude, 4484),
        ZT_AT(Public, pmDataSwing, 4486),     ZT_AT(Public, pmDataPattern, 4488),
        ZT_AT(Public, fmEnable, 4490),        ZT_AT(Public, fmRjEnable, 4491),
        ZT_AT(Public, fmAmplitude, 4492),     ZT_AT(Public, fmFrequency, 4496),
        ZT_AT(Public, fmRjAmplitude, 4504),   ZT_AT(Public, fmShift, 4506),
        ZT_AT(Public, modelFlags, 4508),      ZT_AT(Public, txPrecoder, 4512),
        ZT_AT(Public, rxPrecoder, 4576),      ZT_AT(Public, rxExtendedReach, 4640),
        ZT_AT(Public, inputFrequency, 4704),  ZT_AT(Public, lineMode, 4712),
    };
    // EXPECT rather than ASSERT, so one run reports every mismatching field and not just the
    // first.
    for (const auto& o : offsets) EXPECT_EQ(o.actual, o.expected) << o.field;
}

// The apply-to-all records and the value records embedded in the whole configuration get the same
// size and offset checks.
TEST(PublicLayout, ApplyToAllRecordsAndValueRecords) {
    // 20 bytes: the last listed field, vgaGain, starts at 16.
    EXPECT_EQ(sizeof(ConfigurationSettingForAllRX), 20u);
    EXPECT_EQ(sizeof(ConfigurationSettingForAllTX), 256u);
    // taps start at 24, so the six scalar fields before them fit in the first 24 bytes.
    EXPECT_EQ(sizeof(AdvancedAmplitude), 108u);
    EXPECT_EQ(sizeof(AmplitudeRange), 12u);
    EXPECT_EQ(sizeof(UserDefinedPatternDefinition), 32u);
    // Two 16-byte words, each followed by one byte field padded up to 8: firstWord 0, firstByte
    // 16, secondWord 24, secondByte 40.
    EXPECT_EQ(sizeof(UserDefinedDoublePatternDefinition), 48u);
    using RX = ConfigurationSettingForAllRX;
    using TX = ConfigurationSettingForAllTX;
    using Double = UserDefinedDoublePatternDefinition;
    // Offsets of the record parts the apply-to-all conversions and the pattern comparisons rely
    // on.
    const Offset offsets[] = {
        ZT_AT(RX, patternType, 0),           ZT_AT(RX, invert, 4),
        ZT_AT(RX, rxEnable, 5),              ZT_AT(RX, dspMode, 8),
        ZT_AT(RX, ctle, 12),                 ZT_AT(RX, vgaGain, 16),
        ZT_AT(TX, patternType, 0),           ZT_AT(TX, invert, 4),
        ZT_AT(TX, txEnable, 5),              ZT_AT(TX, advancedAmplitude, 8),
        ZT_AT(TX, amplitudeResult, 116),     ZT_AT(TX, errorInsertionMode, 120),
        ZT_AT(TX, errorInsertionLimit, 124), ZT_AT(TX, errorInsertionIndex, 125),
        ZT_AT(TX, errorInsertionOn, 126),    ZT_AT(TX, carriedWord, 128),
        ZT_AT(TX, carriedByte, 136),         ZT_AT(TX, noiseEnable, 137),
        ZT_AT(TX, noiseLevel, 140),          ZT_AT(TX, noiseBurstRateResult, 144),
        ZT_AT(TX, noiseBurstRate, 152),      ZT_AT(TX, noisePatternType, 160),
        ZT_AT(TX, noiseInvert, 164),         ZT_AT(TX, noiseUserPattern, 168),
        ZT_AT(TX, userPattern, 200),         ZT_AT(TX, useAdvancedAmplitude, 232),
        ZT_AT(TX, carriedValue, 240),        ZT_AT(TX, amplitude, 248),
        ZT_AT(Double, firstWord, 0),         ZT_AT(Double, firstByte, 16),
        ZT_AT(Double, secondWord, 24),       ZT_AT(Double, secondByte, 40),
        ZT_AT(UserDefinedPatternDefinition, secondWord, 16),
        ZT_AT(UserDefinedPatternDefinition, secondByte, 24),
        ZT_AT(AdvancedAmplitude, taps, 24),
        ZT_AT(AmplitudeRange, calibrationMode, 8),
    };
    // Same reporting as the whole-configuration check.
    for (const auto& o : offsets) EXPECT_EQ(o.actual, o.expected) << o.field;
}

#undef ZT_AT

// ---- Stamping and comparing fields ------------------------------------------------------------

void Stamp(AdvancedAmplitude& a, int seed, int salt);
// Declared ahead of the templates so ordinary lookup from their bodies finds these record
// overloads, and so a record picks this non-template overload over the generic one, which would
// try to assign a number to a struct.
void Stamp(AmplitudeRange& r, int seed, int salt);
void Stamp(UserDefinedPatternDefinition& p, int seed, int salt);
void Stamp(UserDefinedDoublePatternDefinition& p, int seed, int salt);
// Same ordering need for the comparisons: the array templates compare record elements through
// these.
bool Equal(const AdvancedAmplitude& a, const AdvancedAmplitude& b);
bool Equal(const AmplitudeRange& a, const AmplitudeRange& b);
bool Equal(const UserDefinedPatternDefinition& a, const UserDefinedPatternDefinition& b);
bool Equal(const UserDefinedDoublePatternDefinition& a, const UserDefinedDoublePatternDefinition& b);

// Distinct values per seed for every element, so a copied field is told from a kept one.
template <typename T>
void Stamp(T& value, int seed, int salt) {
    // bool takes the parity of seed plus salt. With seed 1 and salt 3 the sum is 4, so the value
    // is true; seed 2 with the same salt gives false.
    if constexpr (std::is_same_v<T, bool>) {
        value = (seed + salt) % 2 == 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        // seed 1, salt 3 gives 1.046875; seeds a whole number apart never collide.
        value = seed + salt / 64.0;
    } else {
        // Integers and enums get seed*37 + salt. Seed 1, salt 3 gives 40; seed 2 gives 77, so two
        // seeds never agree on a field.
        value = static_cast<T>(seed * 37 + salt);
    }
}
// Arrays get a different salt per element, so swapped or shifted elements are caught. With seed 2
// and salt 0 an int array holds 74, 75, 76 and so on.
template <typename T, size_t N>
void Stamp(T (&values)[N], int seed, int salt) {
    // Nested arrays recurse, and each inner row starts one salt higher than the one before.
    for (size_t k = 0; k < N; ++k) Stamp(values[k], seed, salt + static_cast<int>(k));
}
// Each field gets its own salt so that two fields in one record never hold the same value. taps
// then continues from salt+6 per element.
void Stamp(AdvancedAmplitude& a, int seed, int salt) {
    Stamp(a.mainTap, seed, salt);
    Stamp(a.postEmphasis, seed, salt + 1);
    Stamp(a.preEmphasis, seed, salt + 2);
    Stamp(a.innerLevel, seed, salt + 3);
    Stamp(a.outterLevel, seed, salt + 4);
    Stamp(a.scalingLevel, seed, salt + 5);
    Stamp(a.taps, seed, salt + 6);
}
// Salts 0 to 2 for the three fields, the same scheme as AdvancedAmplitude.
void Stamp(AmplitudeRange& r, int seed, int salt) {
    Stamp(r.minimum, seed, salt);
    Stamp(r.maximum, seed, salt + 1);
    Stamp(r.calibrationMode, seed, salt + 2);
}
// Each word array gets per-element salts through the array overload; the byte fields get the next
// salt along.
void Stamp(UserDefinedPatternDefinition& p, int seed, int salt) {
    Stamp(p.firstWord, seed, salt);
    Stamp(p.firstByte, seed, salt + 1);
    Stamp(p.secondWord, seed, salt + 2);
    Stamp(p.secondByte, seed, salt + 3);
}
void Stamp(UserDefinedDoublePatternDefinition& p, int seed, int salt) {
    Stamp(p.firstWord, seed, salt);
    Stamp(p.firstByte, seed, salt + 1);
    Stamp(p.secondWord, seed, salt + 2);
    Stamp(p.secondByte, seed, salt + 3);
}

// Turns either side's value into one number type, so a host int can be compared with an instrument
// enum of a different width.
template <typename T>
long double Number(const T& value) {
    // Enums go through their underlying type, because a scoped enum has no implicit conversion to
    // a number.
    if constexpr (std::is_enum_v<T>) {
        return static_cast<long double>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<long double>(value);
    }
}
// The two sides may declare a field with different types; they are equal when their numeric values
// match.
template <typename A, typename B>
bool Equal(const A& a, const B& b) {
    return Number(a) == Number(b);
}
// Element by element. N must match on both sides at compile time, so a length difference is a
// build error, not a failed check.
template <typename A, typename B, size_t N>
bool Equal(const A (&a)[N], const B (&b)[N]) {
    for (size_t k = 0; k < N; ++k) {
        if (!Equal(a[k], b[k])) return false;
    }
    return true;
}
// The part that column D carries: the six scalar fields and taps 0 to 6, which the table labels
// 1-7.
bool Head(const AdvancedAmplitude& a, const AdvancedAmplitude& b) {
    bool same = a.mainTap == b.mainTap && a.postEmphasis == b.postEmphasis && a.preEmphasis == b.preEmphasis &&
                a.innerLevel == b.innerLevel && a.outterLevel == b.outterLevel && a.scalingLevel == b.scalingLevel;
    // Uses == on the taps directly, since both sides share the AdvancedAmplitude type.
    for (int t = 0; t < 7; ++t) same = same && a.taps[t] == b.taps[t];
    return same;
}
// Taps 7 to 20, labelled 8-21 in the table, which only columns A and B carry.
bool Tail(const AdvancedAmplitude& a, const AdvancedAmplitude& b) {
    bool same = true;
    for (int t = 7; t < 21; ++t) same = same && a.taps[t] == b.taps[t];
    return same;
}
// A whole-record match is both halves, so it covers indices 0 to 20 of taps.
bool Equal(const AdvancedAmplitude& a, const AdvancedAmplitude& b) { return Head(a, b) && Tail(a, b); }
bool Equal(const AmplitudeRange& a, const AmplitudeRange& b) {
    return a.minimum == b.minimum && a.maximum == b.maximum && a.calibrationMode == b.calibrationMode;
}
bool Equal(const UserDefinedPatternDefinition& a, const UserDefinedPatternDefinition& b) {
    return a.firstWord == b.firstWord && a.firstByte == b.firstByte && a.secondWord == b.secondWord &&
           a.secondByte == b.secondByte;
}
// The word fields are compared as raw bytes; firstWord runs from 0 to 16 and secondWord from 24 to
// 40, so 16 bytes covers each.
bool Equal(const UserDefinedDoublePatternDefinition& a, const UserDefinedDoublePatternDefinition& b) {
    return std::memcmp(a.firstWord, b.firstWord, 16) == 0 && a.firstByte == b.firstByte &&
           std::memcmp(a.secondWord, b.secondWord, 16) == 0 && a.secondByte == b.secondByte;
}

// One row per field (or part of a field) of the whole-configuration table; columns name the
// conversions that carry it: A getActiveConfig, B GetActiveConfig, C LoadConfigurationFromFile,
// D setActiveConfig.
struct Row {
    // Label shown in failures; for a split field it names the part compared.
    const char* name;
    // Letters of the conversions that carry the field; an empty string means none carries it.
    const char* columns;
    // Writes a seeded value into the field of an instrument record.
    void (*stampInternal)(Internal&, int);
    void (*stampPublic)(Public&, int);
    // Checks whether the field, or its part, matches between an instrument record and a host
    // record.
    bool (*samePublic)(const Internal&, const Public&);
    // Checks whether a host record kept the field, comparing its state before with its state
    // after.
    bool (*keptPublic)(const Public&, const Public&);
    // Checks whether an instrument record kept the field from the active configuration.
    bool (*keptInternal)(const Internal&, const Internal&);
};

// Each lambda captures nothing, so it converts to the plain function pointer a Row stores. Compare
// picks whole-field Equal or a partial comparison such as Heads.
#define ZT_ROW_OF(label, columns, field, Compare)                                                                      \
    Row {                                                                                                              \
        label, columns, [](Internal& r, int seed) { Stamp(r.field, seed, 0); },                                        \
            [](Public& r, int seed) { Stamp(r.field, seed, 0); },                                                      \
            [](const Internal& a, const Public& b) { return Compare(a.field, b.field); },                              \
            [](const Public& a, const Public& b) { return Compare(a.field, b.field); },                                \
            [](const Internal& a, const Internal& b) { return Compare(a.field, b.field); }                             \
    }
// Whole-field row whose label is the field's own name.
#define ZT_ROW(field, columns) ZT_ROW_OF(#field, columns, field, Equal)

// Applies a per-record comparison to all 16 channels and stops at the first mismatch.
template <typename Compare>
bool EachChannel(const AdvancedAmplitude (&a)[16], const AdvancedAmplitude (&b)[16], Compare compare) {
    for (int c = 0; c < 16; ++c) {
        if (!compare(a[c], b[c])) return false;
    }
    return true;
}
bool Heads(const AdvancedAmplitude (&a)[16], const AdvancedAmplitude (&b)[16]) { return EachChannel(a, b, Head); }
bool Tails(const AdvancedAmplitude (&a)[16], const AdvancedAmplitude (&b)[16]) { return EachChannel(a, b, Tail); }
// modelFlags is compared in halves because column B carries all four flags, while the others carry
// only the first two.
bool FirstFlags(const bool (&a)[4], const bool (&b)[4]) { return a[0] == b[0] && a[1] == b[1]; }
bool LastFlags(const bool (&a)[4], const bool (&b)[4]) { return a[2] == b[2] && a[3] == b[3]; }

// Each read test and the write test walk this table. A field missing from it is neither stamped
// nor checked, so a new field needs a row here.
const Row kRows[] = {
    ZT_ROW(lineRate, "ABCD"),
    ZT_ROW(eyeMode, "ABCD"),
    ZT_ROW(grayCoding, "ABCD"),
    ZT_ROW(preCoding, "ABCD"),
    ZT_ROW(chipMode, "ABCD"),
    ZT_ROW(clockSource, "ABCD"),
    ZT_ROW(clockMode, "ABCD"),
    ZT_ROW(divider, "ABCD"),
    ZT_ROW(fecEnabled, "ABCD"),
    ZT_ROW(fecMode, "ABCD"),
    ZT_ROW(fecPattern, "ABCD"),
    ZT_ROW(tapsMode, "ABCD"),
    ZT_ROW(ieeeMode, "ABCD"),
    ZT_ROW(allTaps, ""),
    ZT_ROW(txPattern, "ABCD"),
    ZT_ROW(rxPattern, "ABCD"),
    ZT_ROW(txInvert, "ABCD"),
    ZT_ROW(rxInvert, "ABCD"),
    ZT_ROW(txEnable, "ABCD"),
    ZT_ROW(rxEnable, "ABCD"),
    ZT_ROW(amplitude, "ABCD"),
    ZT_ROW_OF("advancedAmplitude: six fields and taps 1-7", "ABCD", advancedAmplitude, Heads),
    ZT_ROW_OF("advancedAmplitude: taps 8-21", "AB", advancedAmplitude, Tails),
    ZT_ROW(amplitudeRange, "ABC"),
    ZT_ROW(errorInsertionMode, "ABCD"),
    ZT_ROW(errorInsertionLimit, "ABCD"),
    ZT_ROW(errorInsertionIndex, "ABCD"),
    ZT_ROW(errorInsertionOn, "ABCD"),
    ZT_ROW(dspMode, "ABCD"),
    ZT_ROW(noiseLineRate, "ABC"),
    ZT_ROW(noiseStatus, "ABCD"),
    ZT_ROW(noiseEnable, "ABCD"),
    ZT_ROW(noiseLevel, "ABC"),
    ZT_ROW(noiseTxPattern, "ABC"),
    ZT_ROW(noiseEyeMode, "ABC"),
    ZT_ROW(noiseUserPattern, "ABC"),
    ZT_ROW(shallowLoopback, "ABCD"),
    ZT_ROW(fecLinkMask, "ABC"),
    ZT_ROW(userPattern, "ABC"),
    ZT_ROW(userDoublePattern, ""),
    ZT_ROW(afeTrim, "ABC"),
    ZT_ROW(statusFlag, "ABC"),
    ZT_ROW(cdrDivider, "ABC"),
    ZT_ROW(auxiliaryWord, "ABC"),
    ZT_ROW(ctle, "ABC"),
    ZT_ROW(pmEnable, "ABC"),
    ZT_ROW(pmRjEnable, "ABC"),
    ZT_ROW(pmAmplitude, "ABC"),
    ZT_ROW(pmFrequency, "ABC"),
    ZT_ROW(pmRjAmplitude, "ABC"),
    ZT_ROW(pmPhaseShift, "ABC"),
    ZT_ROW(pmPrbsAmplitude, "ABC"),
    ZT_ROW(pmDataSwing, "ABC"),
    ZT_ROW(pmDataPattern, "ABC"),
    ZT_ROW(fmEnable, "ABC"),
    ZT_ROW(fmRjEnable, "ABC"),
    ZT_ROW(fmAmplitude, "ABC"),
    ZT_ROW(fmFrequency, "ABC"),
    ZT_ROW(fmRjAmplitude, "ABC"),
    ZT_ROW(fmShift, "ABC"),
    ZT_ROW_OF("modelFlags 0-1", "ABC", modelFlags, FirstFlags),
    ZT_ROW_OF("modelFlags 2-3", "B", modelFlags, LastFlags), // D clears them
    ZT_ROW(txPrecoder, "BD"),
    ZT_ROW(rxPrecoder, "BD"),
    ZT_ROW(rxExtendedReach, "BD"),
    ZT_ROW(inputFrequency, "AB"),
    ZT_ROW(lineMode, "ABD"),
};

#undef ZT_ROW
#undef ZT_ROW_OF

// Used as the source of a read and as the active base of a write; a given seed makes every tabled
// field predictable.
Internal StampedInternal(int seed) {
    Internal record;
    for (const Row& row : kRows) row.stampInternal(record, seed);
    // These three have no row: no conversion carries them from the host. They are stamped so a
    // write can be shown to keep them from the active configuration.
    Stamp(record.rateBandCode, seed, 90);
    Stamp(record.pmAmplitudePs, seed, 91);
    Stamp(record.fmAmplitudePs, seed, 92);
    return record;
}

Public StampedPublic(int seed, bool calIsValid) {
    // Value-initialised so fields not in the table, such as calIsValid, start at zero.
    Public record{};
    for (const Row& row : kRows) row.stampPublic(record, seed);
    // Set apart from the rows so the read test can give it the opposite of the value the
    // conversion should write.
    record.calIsValid = calIsValid;
    return record;
}

// Looks for the column letter in the row's letter string.
bool Carries(const Row& row, char column) { return std::string(row.columns).find(column) != std::string::npos; }

// ---- Conversions ------------------------------------------------------------------------------

TEST(Conversions, InstrumentToHostCarriesItsColumnAndLeavesTheRest) {
    // Pairs each read column of the table with the conversion it names.
    const struct {
        char column;
        Conversion conversion;
    } reads[] = {{'A', Conversion::ActiveRead}, {'B', Conversion::FullRead}, {'C', Conversion::FileRead}};
    // Source seed 1 against host seed 2: integers differ by 37, floats by 1 and bools flip parity,
    // so every carried field visibly changes.
    const Internal from = StampedInternal(1);
    for (const auto& read : reads) {
        for (const bool flag : {true, false}) {
            SCOPED_TRACE(std::string(1, read.column) + (flag ? " valid" : " invalid"));
            // The host record starts with calIsValid opposite to the flag, so the check after the
            // conversion shows the conversion wrote it.
            const Public before = StampedPublic(2, !flag);
            Public after = before;
            // Converts into an existing record, which is why fields outside the column must come
            // out exactly as before.
            ZT::api::ToPublic(from, flag, read.conversion, after);
            for (const Row& row : kRows) {
                if (Carries(row, read.column)) {
                    EXPECT_TRUE(row.samePublic(from, after)) << row.name << " not carried";
                } else {
                    EXPECT_TRUE(row.keptPublic(before, after)) << row.name << " overwritten";
                }
            }
            // Every read writes the flag it is given, whatever the column.
            EXPECT_EQ(after.calIsValid, flag);
        }
    }
}

// A write builds the instrument record from the active one: fields column D carries come from the
// host and every other field keeps its active value.
TEST(Conversions, HostToInstrumentStartsFromTheActiveConfiguration) {
    // Active seed 3 against host seed 2, so a field taken from the wrong side is visible.
    const Internal active = StampedInternal(3);
    const Public host = StampedPublic(2, true);
    const Internal to = ZT::api::ToInstrument(host, active);
    for (const Row& row : kRows) {
        if (Carries(row, 'D')) {
            EXPECT_TRUE(row.samePublic(to, host)) << row.name << " not carried";
        } else if (std::string(row.name) != "modelFlags 2-3") {
            EXPECT_TRUE(row.keptInternal(active, to)) << row.name << " lost its active value";
        }
    }
    EXPECT_FALSE(to.modelFlags[2]);
    EXPECT_FALSE(to.modelFlags[3]);
    // Fields with no row must survive from the active record untouched.
    EXPECT_EQ(to.rateBandCode, active.rateBandCode);
    EXPECT_EQ(to.pmAmplitudePs, active.pmAmplitudePs);
    EXPECT_EQ(to.fmAmplitudePs, active.fmAmplitudePs);
}

// Transmitter and receiver arrays stand in different orders on the two sides.
TEST(Conversions, TransmitterAndReceiverArraysKeepTheirMeaning) {
    // Tx and rx get different patterns and opposite invert flags, so a conversion that mixed up
    // the two sides' array order would land the wrong value in the checked slot.
    Internal internal;
    Public host{};
    for (int c = 0; c < 16; ++c) {
        internal.txPattern[c] = bam::PRBS31;
        internal.rxPattern[c] = bam::PRBS7;
        internal.txInvert[c] = true;
        internal.rxInvert[c] = false;
    }
    // Only channel 5 is checked; all 16 hold the same value, so which channel is read does not
    // matter.
    ZT::api::ToPublic(internal, false, Conversion::ActiveRead, host);
    EXPECT_EQ(host.txPattern[5], bam::PRBS31);
    EXPECT_EQ(host.rxPattern[5], bam::PRBS7);
    EXPECT_TRUE(host.txInvert[5]);
    EXPECT_FALSE(host.rxInvert[5]);

    // A second channel is changed on the host before writing back, so the test also covers the
    // host-to-instrument direction.
    host.txPattern[3] = bam::SSPRQ;
    host.rxPattern[3] = bam::PRBS13;
    // An empty active base, so nothing but the host record could supply these values.
    const Internal back = ZT::api::ToInstrument(host, Internal{});
    EXPECT_EQ(back.txPattern[3], bam::SSPRQ);
    EXPECT_EQ(back.rxPattern[3], bam::PRBS13);
}

// A host bool holding a byte other than 0 or 1 is read as true, without reading it as a bool.
TEST(Conversions, HostBoolBytesAreNormalised) {
    Public host{};
    // A byte value that is neither 0 nor 1.
    const unsigned char odd = 0x5A;
    // memcpy puts the raw byte in place; assigning through a bool would only ever store 0 or 1.
    std::memcpy(&host.txEnable[2], &odd, 1);
    std::memcpy(&host.shallowLoopback, &odd, 1);
    const Internal to = ZT::api::ToInstrument(host, Internal{});
    EXPECT_TRUE(to.txEnable[2]);
    // The next element is still zero from host{} and must stay false, so only the odd byte is read
    // as true.
    EXPECT_FALSE(to.txEnable[1]);
    EXPECT_TRUE(to.shallowLoopback);
}

TEST(Conversions, ApplyToAllReceivers) {
    ConfigurationSettingForAllRX host{};
    host.patternType = bam::SQ32;
    host.invert = true;
    host.rxEnable = true;
    // Built from a plain number, so the check below compares the numeric value.
    host.dspMode = BERTMGR_DSPMODE(11);
    host.ctle = 14;
    // Negative, so a gain that lost its sign in the conversion would fail.
    host.vgaGain = -3;
    const bam::ConfigurationSettingForAllRXIbert to = ZT::api::ToInstrument(host);
    EXPECT_EQ(to.patternType, bam::SQ32);
    EXPECT_TRUE(to.invert);
    EXPECT_TRUE(to.rxEnable);
    EXPECT_EQ(to.dspMode, 11);
    EXPECT_EQ(to.ctle, 14);
    EXPECT_EQ(to.vgaGain, -3);
}

// Every field gets its own salt so a field copied into the wrong slot is caught. For bool fields,
// salt 0 with seed 2 gives true and salt 1 gives false, so both values are exercised.
TEST(Conversions, ApplyToAllTransmittersCarriesEveryField) {
    ConfigurationSettingForAllTX host{};
    Stamp(host.patternType, 2, 0);
    Stamp(host.invert, 2, 1);
    Stamp(host.txEnable, 2, 0);
    Stamp(host.advancedAmplitude, 2, 3);
    Stamp(host.amplitudeResult, 2, 4);
    Stamp(host.errorInsertionMode, 2, 5);
    Stamp(host.errorInsertionLimit, 2, 6);
    Stamp(host.errorInsertionIndex, 2, 7);
    Stamp(host.errorInsertionOn, 2, 0);
    Stamp(host.carriedWord, 2, 9);
    Stamp(host.carriedByte, 2, 10);
    Stamp(host.noiseEnable, 2, 1);
    Stamp(host.noiseLevel, 2, 12);
    Stamp(host.noiseBurstRateResult, 2, 13);
    Stamp(host.noiseBurstRate, 2, 14);
    Stamp(host.noisePatternType, 2, 15);
    Stamp(host.noiseInvert, 2, 0);
    Stamp(host.noiseUserPattern, 2, 17);
    Stamp(host.userPattern, 2, 18);
    Stamp(host.useAdvancedAmplitude, 2, 1);
    Stamp(host.carriedValue, 2, 20);
    Stamp(host.amplitude, 2, 21);
    // The double pattern is a separate argument, stamped with seed 5 so its values cannot match
    // anything stamped in host.
    UserDefinedDoublePatternDefinition doublePattern;
    Stamp(doublePattern, 5, 0);

    // Builds the instrument record from the host's apply-to-all record and the double pattern
    // together.
    const bam::ConfigurationSettingForAllTXIbert to = ZT::api::ToInstrument(host, doublePattern);
    // Equal is used where the two sides may differ in type, comparing them by numeric value.
    EXPECT_TRUE(Equal(to.patternType, host.patternType));
    EXPECT_EQ(to.invert, host.invert);
    EXPECT_EQ(to.txEnable, host.txEnable);
    EXPECT_TRUE(Equal(to.advancedAmplitude, host.advancedAmplitude));
    EXPECT_EQ(to.amplitudeResult, host.amplitudeResult);
    EXPECT_EQ(to.errorInsertionMode, host.errorInsertionMode);
    EXPECT_EQ(to.errorInsertionLimit, host.errorInsertionLimit);
    EXPECT_EQ(to.errorInsertionIndex, host.errorInsertionIndex);
    EXPECT_EQ(to.errorInsertionOn, host.errorInsertionOn);
    EXPECT_EQ(to.carriedWord, host.carriedWord);
    EXPECT_EQ(to.carriedByte, host.carriedByte);
    EXPECT_EQ(to.noiseEnable, host.noiseEnable);
    EXPECT_EQ(to.noiseLevel, host.noiseLevel);
    EXPECT_EQ(to.noiseBurstRateResult, host.noiseBurstRateResult);
    EXPECT_EQ(to.noiseBurstRate, host.noiseBurstRate);
    EXPECT_TRUE(Equal(to.noisePatternType, host.noisePatternType));
    EXPECT_EQ(to.noiseInvert, host.noiseInvert);
    EXPECT_TRUE(Equal(to.noiseUserPattern, host.noiseUserPattern));
    EXPECT_TRUE(Equal(to.userPattern, host.userPattern));
    EXPECT_EQ(to.useAdvancedAmplitude, host.useAdvancedAmplitude);
    EXPECT_EQ(to.carriedValue, host.carriedValue);
    EXPECT_EQ(to.amplitude, host.amplitude);
    // The double pattern comes out in the instrument record even though host carries no such
    // field.
    EXPECT_TRUE(Equal(to.userDoublePattern, doublePattern));
}

} // namespace
