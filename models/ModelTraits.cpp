#include "models/ModelTraits.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr FirmwareAbove kAlways{-1};

// One row per model, in ModelId order.
const ModelTraits kTraits[] = {
    // id, name, channels, FEC links, insertion limit, threshold (connection, default),
    // calibration modes (low, high), patterns, checksum, ack, two-byte FEC type, PAM4 default, re-apply,
    // the operations offered beyond those every model has
    {ModelId::AlderB, "AlderB", 4, 4, 127, 23.0, 30.0, 1, 3, PatternMap::Base, {0x100}, {0x103}, {0x100}, 3,
     ReApplyRoute::Virtual,
     {Offer::CdrClock, Offer::Ctle, Offer::DefaultConfiguration}},
    {ModelId::AlderD, "AlderD", 4, 4, 127, 23.0, 23.0, 0, 2, PatternMap::FamilyOneD, kAlways, {0x100}, kAlways, 2,
     ReApplyRoute::Virtual,
     {}},
    {ModelId::AlderE, "AlderE", 4, 1, 255, 30.0, 30.0, 1, 3, PatternMap::Base, {0x100}, {0x103}, {0x100}, 3,
     ReApplyRoute::Virtual,
     {}},
    {ModelId::AlderEN, "AlderEN", 4, 1, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, {0x101}, kAlways, 3,
     ReApplyRoute::VirtualLoopback,
     {Offer::ShallowLoopback, Offer::NoiseGenerator}},
    {ModelId::BirchB, "BirchB", 8, 8, 127, 23.0, 23.0, 1, 3, PatternMap::Base, kAlways, kAlways, kAlways, 3,
     ReApplyRoute::Virtual,
     {Offer::CdrClock, Offer::Ctle}},
    {ModelId::MapleD, "MapleD", 8, 8, 127, 23.0, 23.0, 0, 2, PatternMap::FamilyOneD, kAlways, kAlways, kAlways, 2,
     ReApplyRoute::Virtual,
     {}},
    {ModelId::MapleE, "MapleE", 8, 2, 255, 30.0, 30.0, 1, 3, PatternMap::Base, kAlways, kAlways, kAlways, 3,
     ReApplyRoute::Direct,
     {Offer::VgaGain, Offer::DefaultConfiguration, Offer::ConfigurationFile}},
};

} // namespace

const ModelTraits& Traits(ModelId id) {
    return kTraits[static_cast<int32_t>(id)];
}

} // namespace BertAcquisitionManager
} // namespace ZT
