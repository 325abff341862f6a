#ifndef ZT_TESTS_SUPPORT_SHEETGROUPS_H
#define ZT_TESTS_SUPPORT_SHEETGROUPS_H

// The sheet's answer to "does this model answer the group with bodies of its own", for tests
// that pick the models with or without a group.

#include "models/ModelTraits.h"
#include "models/OperationGroups.h"

namespace zttest {

enum class Group {
    CdrClock,
    Ctle,
    ShallowLoopback,
    NoiseGenerator,
    VgaGain,
    DefaultConfiguration,
    ConfigurationFile,
    LineInterface,
    ModuleSideband,
    DaughterCardType,
};

inline bool HasOwn(const ZT::BertAcquisitionManager::ModelTraits& row, Group group) {
    using namespace ZT::BertAcquisitionManager;
    switch (group) {
    case Group::CdrClock: return row.cdrClock == &kOwnCdrClock;
    case Group::Ctle: return row.ctle == &kOwnCtle;
    case Group::ShallowLoopback: return row.shallowLoopback == &kOwnShallowLoopback;
    case Group::NoiseGenerator: return row.noiseGenerator == &kOwnNoise;
    case Group::VgaGain: return row.vgaGain == &kOwnVgaGain;
    case Group::DefaultConfiguration: return row.defaultConfiguration == &kOwnDefaultConfiguration;
    case Group::ConfigurationFile: return row.configurationFile == &kOwnConfigurationFile;
    case Group::LineInterface: return row.lineInterface == &kOwnLineInterface;
    case Group::ModuleSideband: return row.moduleSideband == &kOwnModuleSideband;
    case Group::DaughterCardType: return row.daughterCard == &kOwnDaughterCard;
    }
    return false;
}

} // namespace zttest

#endif
