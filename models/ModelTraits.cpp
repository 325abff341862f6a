#include "models/ModelTraits.h"

#include "core/IBert.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr FirmwareAbove kAlways{-1};

// What every family-one model answers with bodies of its own.
constexpr Offers kFamilyOne{Offer::LineRate, Offer::ModeSetters, Offer::Configuration, Offer::Calibration,
                            Offer::ChannelSettings};
// What every family-two model answers with bodies of its own.
constexpr Offers kFamilyTwo{Offer::Readiness, Offer::LineRate, Offer::Configuration, Offer::Calibration,
                            Offer::ChannelSettings, Offer::ModeSetters, Offer::ShallowLoopback};
// The noise generator and the jitter injection of every family-two board but Cedar.
constexpr Offers kInjection{Offer::NoiseGenerator, Offer::Jitter};

// Family one reports its failures, reads the capability words on first use, sets bits 8 and 11
// in every mode-register write and tests any eye mode by its residue bit.
constexpr FamilyRules kFamilyOneRules{StatusPolicy::Reports, OptionSource::ReadOnFirstUse, 0x0900,
                                      EyeModeRange::ByResidue};
// Family two leaves the status alone, tests the cached capability words, keeps every
// mode-register bit it does not change and knows the eye modes 0 to 3 only.
constexpr FamilyRules kFamilyTwoRules{StatusPolicy::LeavesAlone, OptionSource::Cached, 0x0000,
                                      EyeModeRange::ZeroToThree};

// Family three reports its failures like family one, but tests the cached capability words,
// keeps every mode-register bit it does not change and knows the eye modes 0 to 3 only, like
// family two.
constexpr FamilyRules kFamilyThreeRules{StatusPolicy::Reports, OptionSource::Cached, 0x0000,
                                        EyeModeRange::ZeroToThree};
// What the family-three models answer with bodies of their own.
constexpr Offers kFamilyThree{Offer::Readiness,           Offer::LineRate,       Offer::ReApply,
                               Offer::TransmitterEnable,   Offer::ModeSetters,    Offer::ShallowLoopback,
                               Offer::MonitorClockChannel, Offer::JitterEnables,  Offer::Configuration,
                               Offer::DefaultConfiguration, Offer::ChannelSettings, Offer::Calibration,
                               Offer::NoiseGenerator,      Offer::Jitter};

constexpr ReadinessWait kQuickShortWait = ShortWait(0);
constexpr ReadinessWait kPacedShortWait = ShortWait(5000);

// One row per model, in ModelId order.
const ModelTraits kTraits[] = {
    // id, name, channels, FEC links, insertion limit, threshold (connection, default),
    // calibration modes (low, high), patterns, checksum, ack, two-byte FEC type, PAM4 default, re-apply,
    // the operations offered beyond those every model has,
    // family rules, raw-write framing, short wait, Nimbus flag, ELN flag, ELN status always true
    {ModelId::AlderB, "AlderB", 4, 4, 127, 23.0, 30.0, 1, 3, PatternMap::Base, {0x100}, {0x103}, {0x100}, 3,
     ReApplyRoute::Virtual,
     kFamilyOne | Offers{Offer::CdrClock, Offer::Ctle, Offer::DefaultConfiguration},
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::AlderD, "AlderD", 4, 4, 127, 23.0, 23.0, 0, 2, PatternMap::FamilyOneD, kAlways, {0x100}, kAlways, 2,
     ReApplyRoute::Virtual,
     kFamilyOne,
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::AlderE, "AlderE", 4, 1, 255, 30.0, 30.0, 1, 3, PatternMap::Base, {0x100}, {0x103}, {0x100}, 3,
     ReApplyRoute::Virtual,
     kFamilyOne,
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::AlderEN, "AlderEN", 4, 1, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyOne | Offers{Offer::ShallowLoopback, Offer::NoiseGenerator},
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::BirchB, "BirchB", 8, 8, 127, 23.0, 23.0, 1, 3, PatternMap::Base, kAlways, kAlways, kAlways, 3,
     ReApplyRoute::Virtual,
     kFamilyOne | Offers{Offer::CdrClock, Offer::Ctle},
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::MapleD, "MapleD", 8, 8, 127, 23.0, 23.0, 0, 2, PatternMap::FamilyOneD, kAlways, kAlways, kAlways, 2,
     ReApplyRoute::Virtual,
     kFamilyOne,
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::MapleE, "MapleE", 8, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, kAlways, kAlways, 3,
     ReApplyRoute::Direct,
     kFamilyOne | Offers{Offer::VgaGain, Offer::DefaultConfiguration, Offer::ConfigurationFile},
     kFamilyOneRules, RawWriteFraming::Plain, kNoWait, false, false, false},
    {ModelId::BirchE, "BirchE", 8, 8, 127, 23.0, 23.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | kInjection | Offers{Offer::MonitorClockChannel},
     kFamilyTwoRules, RawWriteFraming::Configuration, kQuickShortWait, true, false, false},
    {ModelId::Cedar, "Cedar", 8, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, kAlways, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | Offers{Offer::VgaGain, Offer::ModuleSideband},
     kFamilyTwoRules, RawWriteFraming::Plain, kPacedShortWait, true, false, false},
    {ModelId::HazelEL, "HazelEL", 16, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | kInjection | Offers{Offer::MonitorClockChannel, Offer::DaughterCardType, Offer::Ctle},
     kFamilyTwoRules, RawWriteFraming::Plain, kQuickShortWait, false, false, false},
    {ModelId::MapleELN, "MapleELN", 8, 8, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | kInjection | Offers{Offer::MonitorClockChannel, Offer::DefaultConfiguration, Offer::ConfigurationFile,
                                      Offer::BerHandshake, Offer::Ctle},
     kFamilyTwoRules, RawWriteFraming::Plain, kQuickShortWait, false, true, true},
    {ModelId::SpruceFX, "SpruceFX", 8, 8, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | kInjection | Offers{Offer::MonitorClockChannel, Offer::DefaultConfiguration, Offer::ConfigurationFile,
                                      Offer::LineInterface, Offer::Ctle},
     kFamilyTwoRules, RawWriteFraming::Plain, kQuickShortWait, false, false, true},
    {ModelId::AlderXF, "AlderXF", 4, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyTwo | kInjection | Offers{Offer::MonitorClockChannel, Offer::DefaultConfiguration, Offer::Ctle},
     kFamilyTwoRules, RawWriteFraming::Plain, kQuickShortWait, true, false, false},
    {ModelId::MapleEN, "MapleEN", 8, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyThree,
     kFamilyThreeRules, RawWriteFraming::Plain, kQuickShortWait, true, false, false, kStatusFailed},
    {ModelId::AlderXEN, "AlderXEN", 4, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     kFamilyThree,
     kFamilyThreeRules, RawWriteFraming::Plain, kQuickShortWait, true, false, false, kStatusNotSupported},
};

constexpr std::size_t kModelCount = static_cast<size_t>(ModelId::AlderXEN) + 1;
static_assert(sizeof(kTraits) / sizeof(kTraits[0]) == kModelCount, "one row per model");

} // namespace

const ModelTraits& Traits(ModelId id) {
    return kTraits[static_cast<int32_t>(id)];
}

} // namespace BertAcquisitionManager
} // namespace ZT
