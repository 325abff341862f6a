/*
 * Converts configuration records between the host's public layout and the instrument's internal
 * one, field by field and never as blocks. The static assertions pin the sizes, alignments and
 * offsets of the public records, so any change to the host's layout stops the build. Each row of a
 * constant table pairs a bitmask of conversions with two copying functions, one per direction.
 * ToPublic runs the rows whose mask holds the requested read. The whole-configuration ToInstrument
 * starts from the active internal record and runs the rows that carry Apply. The receiver and
 * transmitter overloads copy their records member by member, without the table.
 */
#include "api/ConfigurationRecords.h"

#include <cstddef>
#include <cstring>

namespace ZT {
namespace api {

namespace {

using Internal = bam::ConfigurationSettings;
using Public = ::ConfigurationSettings;

// The public layouts the host compiles against: natural alignment, fields in this order.
static_assert(sizeof(AdvancedAmplitude) == 108 && alignof(AdvancedAmplitude) == 4, "AdvancedAmplitude");
static_assert(sizeof(AmplitudeRange) == 12, "AmplitudeRange");
static_assert(sizeof(UserDefinedPatternDefinition) == 32 && offsetof(UserDefinedPatternDefinition, secondWord) == 16,
              "UserDefinedPatternDefinition");
static_assert(sizeof(UserDefinedDoublePatternDefinition) == 48 && alignof(UserDefinedDoublePatternDefinition) == 8 &&
                  offsetof(UserDefinedDoublePatternDefinition, firstByte) == 16 &&
                  offsetof(UserDefinedDoublePatternDefinition, secondWord) == 24 &&
                  offsetof(UserDefinedDoublePatternDefinition, secondByte) == 40,
              "UserDefinedDoublePatternDefinition");
static_assert(sizeof(Public) == 4720 && alignof(Public) == 8, "ConfigurationSettings");
// These are the offsets of chosen fields across the whole 4720-byte record. Reordering a field or
// changing its padding in the host's header moves at least one of them, and the build fails.
static_assert(offsetof(Public, allTaps) == 45 && offsetof(Public, txPattern) == 64 && offsetof(Public, rxPattern) == 128 &&
                  offsetof(Public, advancedAmplitude) == 320 && offsetof(Public, calIsValid) == 2416 &&
                  offsetof(Public, noiseLineRate) == 2424 && offsetof(Public, fecLinkMask) == 3098 &&
                  offsetof(Public, userDoublePattern) == 3616 && offsetof(Public, pmFrequency) == 4472 &&
                  offsetof(Public, modelFlags) == 4508 && offsetof(Public, inputFrequency) == 4704 &&
                  offsetof(Public, lineMode) == 4712,
              "ConfigurationSettings fields");
static_assert(sizeof(ConfigurationSettingForAllRX) == 20 && offsetof(ConfigurationSettingForAllRX, dspMode) == 8,
              "ConfigurationSettingForAllRX");
static_assert(sizeof(ConfigurationSettingForAllTX) == 256 && offsetof(ConfigurationSettingForAllTX, carriedWord) == 128 &&
                  offsetof(ConfigurationSettingForAllTX, noiseBurstRateResult) == 144 &&
                  offsetof(ConfigurationSettingForAllTX, userPattern) == 200 &&
                  offsetof(ConfigurationSettingForAllTX, amplitude) == 248,
              "ConfigurationSettingForAllTX");

// One field, converted: enumerations of one side become those of the other with the same value.
template <typename To, typename From>
void Copy(To& to, const From& from) {
    // This serves every scalar field. Arrays go through the overload below, element by element,
    // and bools go through the byte-reading overload.
    to = static_cast<To>(from);
}

// A bool byte from the host is taken as true unless it is 0, whatever else it holds.
inline void Copy(bool& to, const bool& from) {
    // Copying the object's byte reads the raw value even when the host stored something other than
    // 0 or 1 there. For example, a stored 2 becomes true.
    unsigned char byte = 0;
    std::memcpy(&byte, &from, 1);
    to = byte != 0;
}

// Both arrays must have the same extent N, so a length mismatch between the two sides fails to
// compile instead of truncating. Nested arrays recurse, and each element takes the overload that
// matches its type.
template <typename To, typename From, size_t N>
void Copy(To (&to)[N], const From (&from)[N]) {
    for (size_t k = 0; k < N; ++k) {
        Copy(to[k], from[k]);
    }
}

// The first six fields and the first seven taps of each channel's taps record.
constexpr int kCarriedTaps = 7;

// Per channel, this copies the six scalar fields and taps 0 to 6. Later taps and any other member
// of the destination keep what they held. In ToPublic that is the host's value; in ToInstrument it
// is the active configuration's.
void CopySevenTaps(AdvancedAmplitude (&to)[bam::kMaxChannels], const AdvancedAmplitude (&from)[bam::kMaxChannels]) {
    for (int c = 0; c < bam::kMaxChannels; ++c) {
        to[c].mainTap = from[c].mainTap;
        to[c].postEmphasis = from[c].postEmphasis;
        to[c].preEmphasis = from[c].preEmphasis;
        to[c].innerLevel = from[c].innerLevel;
        to[c].outterLevel = from[c].outterLevel;
        to[c].scalingLevel = from[c].scalingLevel;
        for (int t = 0; t < kCarriedTaps; ++t) {
            to[c].taps[t] = from[c].taps[t];
        }
    }
}

// Copies modelFlags from index First through First+Count-1. The two uses, <0, 2> and <2, 2>, cover
// indices 0–1 and 2–3.
template <size_t First, size_t Count>
void CopyFlags(bool (&to)[4], const bool (&from)[4]) {
    for (size_t k = First; k < First + Count; ++k) {
        Copy(to[k], from[k]);
    }
}

// The enumerators are 1, 2, 4 and 8, so a row's mask ORs them and a single AND tests membership.
// For example, A|B|C is 7: FileRead (4) gives 7&4 = 4, so the field is carried, while Apply (8)
// gives 7&8 = 0, so it is skipped.
constexpr uint8_t A = static_cast<uint8_t>(Conversion::ActiveRead);
constexpr uint8_t B = static_cast<uint8_t>(Conversion::FullRead);
constexpr uint8_t C = static_cast<uint8_t>(Conversion::FileRead);
constexpr uint8_t D = static_cast<uint8_t>(Conversion::Apply);

// One row per field, or per part of a field. The lambdas capture nothing, so they convert to plain
// function pointers and the whole table can stay a constant array.
struct FieldRow {
    uint8_t carriedBy; // the conversions that carry the field
    void (*toPublic)(const Internal&, Public&);
    void (*toInstrument)(const Public&, Internal&);
};

// A field of the same name on both sides (transmitter into transmitter, receiver into receiver,
// whatever their order in each record).
#define ZT_FIELD(field, carriedBy)                                                                                     \
    FieldRow {                                                                                                         \
        carriedBy, [](const Internal& from, Public& to) { Copy(to.field, from.field); },                               \
            [](const Public& from, Internal& to) { Copy(to.field, from.field); }                                       \
    }

// What each conversion carries. allTaps and userDoublePattern are carried by none; calIsValid is
// the instrument's calibration flag, written by the reads; the file read and the apply carry only
// the first seven taps of each channel, and the apply clears the last two model flags.
const FieldRow kFields[] = {
    ZT_FIELD(lineRate, A | B | C | D),
    ZT_FIELD(eyeMode, A | B | C | D),
    ZT_FIELD(grayCoding, A | B | C | D),
    ZT_FIELD(preCoding, A | B | C | D),
    ZT_FIELD(chipMode, A | B | C | D),
    ZT_FIELD(clockSource, A | B | C | D),
    ZT_FIELD(clockMode, A | B | C | D),
    ZT_FIELD(divider, A | B | C | D),
    ZT_FIELD(fecEnabled, A | B | C | D),
    ZT_FIELD(fecMode, A | B | C | D),
    ZT_FIELD(fecPattern, A | B | C | D),
    ZT_FIELD(tapsMode, A | B | C | D),
    ZT_FIELD(ieeeMode, A | B | C | D),
    ZT_FIELD(txPattern, A | B | C | D),
    ZT_FIELD(rxPattern, A | B | C | D),
    ZT_FIELD(txInvert, A | B | C | D),
    ZT_FIELD(rxInvert, A | B | C | D),
    ZT_FIELD(txEnable, A | B | C | D),
    ZT_FIELD(rxEnable, A | B | C | D),
    ZT_FIELD(amplitude, A | B | C | D),
    ZT_FIELD(advancedAmplitude, A | B),
    {C | D, [](const Internal& from, Public& to) { CopySevenTaps(to.advancedAmplitude, from.advancedAmplitude); },
     [](const Public& from, Internal& to) { CopySevenTaps(to.advancedAmplitude, from.advancedAmplitude); }},
    ZT_FIELD(amplitudeRange, A | B | C),
    ZT_FIELD(errorInsertionMode, A | B | C | D),
    ZT_FIELD(errorInsertionLimit, A | B | C | D),
    ZT_FIELD(errorInsertionIndex, A | B | C | D),
    ZT_FIELD(errorInsertionOn, A | B | C | D),
    ZT_FIELD(dspMode, A | B | C | D),
    ZT_FIELD(noiseLineRate, A | B | C),
    ZT_FIELD(noiseStatus, A | B | C | D),
    ZT_FIELD(noiseEnable, A | B | C | D),
    ZT_FIELD(noiseLevel, A | B | C),
    ZT_FIELD(noiseTxPattern, A | B | C),
    ZT_FIELD(noiseEyeMode, A | B | C),
    ZT_FIELD(noiseUserPattern, A | B | C),
    ZT_FIELD(shallowLoopback, A | B | C | D),
    ZT_FIELD(fecLinkMask, A | B | C),
    ZT_FIELD(userPattern, A | B | C),
    ZT_FIELD(afeTrim, A | B | C),
    ZT_FIELD(statusFlag, A | B | C),
    ZT_FIELD(cdrDivider, A | B | C),
    ZT_FIELD(auxiliaryWord, A | B | C),
    ZT_FIELD(ctle, A | B | C),
    ZT_FIELD(pmEnable, A | B | C),
    ZT_FIELD(pmRjEnable, A | B | C),
    ZT_FIELD(pmAmplitude, A | B | C),
    ZT_FIELD(pmFrequency, A | B | C),
    ZT_FIELD(pmRjAmplitude, A | B | C),
    ZT_FIELD(pmPhaseShift, A | B | C),
    ZT_FIELD(pmPrbsAmplitude, A | B | C),
    ZT_FIELD(pmDataSwing, A | B | C),
    ZT_FIELD(pmDataPattern, A | B | C),
    ZT_FIELD(fmEnable, A | B | C),
    ZT_FIELD(fmRjEnable, A | B | C),
    ZT_FIELD(fmAmplitude, A | B | C),
    ZT_FIELD(fmFrequency, A | B | C),
    ZT_FIELD(fmRjAmplitude, A | B | C),
    ZT_FIELD(fmShift, A | B | C),
    {A | B | C, [](const Internal& from, Public& to) { CopyFlags<0, 2>(to.modelFlags, from.modelFlags); },
     [](const Public& from, Internal& to) { CopyFlags<0, 2>(to.modelFlags, from.modelFlags); }},
    {B, [](const Internal& from, Public& to) { CopyFlags<2, 2>(to.modelFlags, from.modelFlags); },
     [](const Public& from, Internal& to) { CopyFlags<2, 2>(to.modelFlags, from.modelFlags); }},
    ZT_FIELD(txPrecoder, B | D),
    ZT_FIELD(rxPrecoder, B | D),
    ZT_FIELD(rxExtendedReach, B | D),
    ZT_FIELD(inputFrequency, A | B),
    ZT_FIELD(lineMode, A | B | D),
};

#undef ZT_FIELD

} // namespace

// Only rows whose mask contains the read's bit run, in table order. For example, FileRead runs the
// seven-taps row but not the whole advancedAmplitude row, which only the active and full reads
// carry. calIsValid is written after the rows, from the argument rather than from `from`.
void ToPublic(const Internal& from, bool calIsValid, Conversion conversion, Public& to) {
    const uint8_t column = static_cast<uint8_t>(conversion);
    for (const FieldRow& row : kFields) {
        if ((row.carriedBy & column) != 0) {
            row.toPublic(from, to);
        }
    }
    to.calIsValid = calIsValid;
}

// Starting from a copy of `active` means that fields Apply does not carry keep the instrument's
// current values. Examples are noiseLevel, the pm and fm settings, amplitudeRange, taps 7 and
// later, and flags 0 and 1.
Internal ToInstrument(const Public& from, const Internal& active) {
    Internal to = active;
    for (const FieldRow& row : kFields) {
        if ((row.carriedBy & D) != 0) {
            row.toInstrument(from, to);
        }
    }
    // Neither modelFlags row carries Apply, so without these two lines flags 2 and 3 would keep
    // the active record's values.
    to.modelFlags[2] = false;
    to.modelFlags[3] = false;
    return to;
}

// Each of the six host fields goes through Copy, so bools are read as raw bytes and enumerations
// convert by value.
bam::ConfigurationSettingForAllRXIbert ToInstrument(const ConfigurationSettingForAllRX& from) {
    bam::ConfigurationSettingForAllRXIbert to;
    Copy(to.patternType, from.patternType);
    Copy(to.invert, from.invert);
    Copy(to.rxEnable, from.rxEnable);
    Copy(to.dspMode, from.dspMode);
    Copy(to.ctle, from.ctle);
    Copy(to.vgaGain, from.vgaGain);
    return to;
}

// Copies the transmitter record member by member, in its own order, without the field table.
bam::ConfigurationSettingForAllTXIbert ToInstrument(const ConfigurationSettingForAllTX& from,
                                                     const UserDefinedDoublePatternDefinition& doublePattern) {
    bam::ConfigurationSettingForAllTXIbert to;
    Copy(to.patternType, from.patternType);
    Copy(to.invert, from.invert);
    Copy(to.txEnable, from.txEnable);
    Copy(to.advancedAmplitude, from.advancedAmplitude);
    Copy(to.amplitudeResult, from.amplitudeResult);
    Copy(to.errorInsertionMode, from.errorInsertionMode);
    Copy(to.errorInsertionLimit, from.errorInsertionLimit);
    Copy(to.errorInsertionIndex, from.errorInsertionIndex);
    Copy(to.errorInsertionOn, from.errorInsertionOn);
    Copy(to.carriedWord, from.carriedWord);
    Copy(to.carriedByte, from.carriedByte);
    Copy(to.noiseEnable, from.noiseEnable);
    Copy(to.noiseLevel, from.noiseLevel);
    Copy(to.noiseBurstRateResult, from.noiseBurstRateResult);
    Copy(to.noiseBurstRate, from.noiseBurstRate);
    Copy(to.noisePatternType, from.noisePatternType);
    Copy(to.noiseInvert, from.noiseInvert);
    Copy(to.noiseUserPattern, from.noiseUserPattern);
    // Assigned whole rather than through Copy. The host's transmitter record has no double
    // pattern, so the caller supplies it.
    to.userDoublePattern = doublePattern;
    Copy(to.userPattern, from.userPattern);
    Copy(to.useAdvancedAmplitude, from.useAdvancedAmplitude);
    Copy(to.carriedValue, from.carriedValue);
    Copy(to.amplitude, from.amplitude);
    return to;
}

} // namespace api
} // namespace ZT
