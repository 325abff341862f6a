#ifndef ZT_API_CONFIGURATIONRECORDS_H
#define ZT_API_CONFIGURATIONRECORDS_H

// Conversions between the host's configuration records and the instrument's. The two sides are
// never copied as blocks: each conversion carries its own set of fields, one by one.

#include "BertAcquisitionManagerLib.h"
#include "core/ConfigurationSettings.h"

#include <cstdint>

namespace ZT {
namespace api {

namespace bam = ZT::BertAcquisitionManager;

// The export a conversion of a whole configuration serves.
enum class Conversion : uint8_t {
    ActiveRead = 1 << 0, // instrument to host, ztbertmgr_getActiveConfig
    FullRead = 1 << 1,   // instrument to host, ztbertmgr_GetActiveConfig
    FileRead = 1 << 2,   // instrument to host, ztbertmgr_LoadConfigurationFromFile
    Apply = 1 << 3,      // host to instrument, ztbertmgr_setActiveConfig
};

// Writes the fields `conversion` (one of the three reads) carries, and calIsValid, into the host's
// record; every other field keeps what the host had.
void ToPublic(const bam::ConfigurationSettings& from, bool calIsValid, Conversion conversion,
              ::ConfigurationSettings& to);

// The record the instrument receives from ztbertmgr_setActiveConfig: the active configuration
// with the fields the host sets overwritten, and the last two model flags cleared.
bam::ConfigurationSettings ToInstrument(const ::ConfigurationSettings& from, const bam::ConfigurationSettings& active);

bam::ConfigurationSettingForAllRXIbert ToInstrument(const ConfigurationSettingForAllRX& from);

// Every field of the host's record; the double pattern, which the host's record lacks, is given.
bam::ConfigurationSettingForAllTXIbert ToInstrument(const ConfigurationSettingForAllTX& from,
                                                     const UserDefinedDoublePatternDefinition& doublePattern);

} // namespace api
} // namespace ZT

#endif
