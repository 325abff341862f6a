#ifndef ZT_CORE_CONFIGURATIONFILEREADER_H
#define ZT_CORE_CONFIGURATIONFILEREADER_H

// The XML configuration file: the document's first element is the root, whatever its name, and
// these children of it are read, each the first of its name:
//   linerate, eyemode, grayMaping, preCoding, chipMode, clockSource, clockType, divider, FEC,
//   FECMode, FECPattern, TapsMode, IEEEMode,
//   allTaps (boolean...), txPattern (PATTERN...), advancedAmplitude (AdvancedAmplitude...: mainTap,
//   postEmphasis, preEmphasis, innerLevel, outterLevel, scalingLevel, taps (int...)).
// Keyword elements name enumeration values (ConfigurationVocabulary.h). Every field the file does
// not name, or names with a text that does not convert, keeps the record's value. Lists fill
// channels 0, 1, ... in document order; entries past the 16th channel (or the 21st tap) are ignored.

#include "core/ConfigurationSettings.h"

#include <cstddef>
#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

class IBert;

// Reads the file at `path` into `config`. A file that cannot be loaded as an XML document with
// a root element writes "Error loading XML file!" to the standard error stream and answers
// false, leaving `config` as it was.
bool ReadConfigurationFile(const char* path, ConfigurationSettings& config);

// The same for a document held in memory; nothing is written to the standard error stream.
bool ReadConfigurationText(const char* text, size_t size, ConfigurationSettings& config);

// The LoadConfigurationFromFile of the models that read configuration files: reads the file into
// `config`, then hands a copy to the object's own SetActiveConfig without applying it and answers
// what that answers. `errorStatus` is the object's: a file that cannot be loaded leaves it alone;
// otherwise it is 1 before the apply, which may then set a reason of its own.
bool LoadConfigurationFile(IBert& device, const char* path, ConfigurationSettings& config, int32_t& errorStatus);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
