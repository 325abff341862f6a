#include "core/ConfigurationFileReader.h"

#include "core/ConfigurationVocabulary.h"

#include <tinyxml2.h>

#include <cmath>
#include <iostream>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

using tinyxml2::XMLElement;

// Number and boolean elements: the field changes only when the text converts.
void ReadValue(const XMLElement* root, const char* name, double& field) {
    double value = 0.0;
    const XMLElement* element = root->FirstChildElement(name);
    // A line rate that is not a finite number would reach the clock planners.
    if (element != nullptr && element->QueryDoubleText(&value) == tinyxml2::XML_SUCCESS && std::isfinite(value)) {
        field = value;
    }
}

void ReadValue(const XMLElement* root, const char* name, int32_t& field) {
    int value = 0;
    const XMLElement* element = root->FirstChildElement(name);
    if (element != nullptr && element->QueryIntText(&value) == tinyxml2::XML_SUCCESS) {
        field = value;
    }
}

void ReadValue(const XMLElement* root, const char* name, bool& field) {
    bool value = false;
    const XMLElement* element = root->FirstChildElement(name);
    if (element != nullptr && element->QueryBoolText(&value) == tinyxml2::XML_SUCCESS) {
        field = value;
    }
}

// Keyword elements: the whole text is the key; an empty element names no keyword and gives 0 like
// any unknown one.
const char* KeywordOf(const XMLElement* element) {
    const char* text = element->GetText();
    return text != nullptr ? text : "";
}

template <typename Value>
void ReadKeyword(const XMLElement* root, const char* name, const std::map<std::string, Value>& map, Value& field) {
    const XMLElement* element = root->FirstChildElement(name);
    if (element != nullptr) {
        field = LookupKeyword(map, KeywordOf(element));
    }
}

// The children of `list` named `item`, in document order, at most `limit` of them.
template <typename Visit>
void ForEachEntry(const XMLElement* list, const char* item, int limit, Visit&& visit) {
    if (list == nullptr) {
        return;
    }
    int index = 0;
    for (const XMLElement* entry = list->FirstChildElement(item); entry != nullptr && index < limit;
         entry = entry->NextSiblingElement(item), ++index) {
        visit(*entry, index);
    }
}

// A text that does not convert repeats the previous entry's value; before the first entry that
// is the value already in place.
void ReadAllTaps(const XMLElement* root, ConfigurationSettings& config) {
    bool holding = config.allTaps[0];
    ForEachEntry(root->FirstChildElement("allTaps"), "boolean", kMaxChannels, [&](const XMLElement& entry, int channel) {
        entry.QueryBoolText(&holding);
        config.allTaps[channel] = holding;
    });
}

void ReadTxPatterns(const XMLElement* root, ConfigurationSettings& config) {
    ForEachEntry(root->FirstChildElement("txPattern"), "PATTERN", kMaxChannels, [&](const XMLElement& entry, int channel) {
        config.txPattern[channel] = LookupKeyword(patternTypeMapping, KeywordOf(&entry));
    });
}

// One holding record for the whole list: an entry that leaves a field out repeats the previous
// entry's value, and the first entry starts from channel 0's.
void ReadAdvancedAmplitudes(const XMLElement* root, ConfigurationSettings& config) {
    AdvancedAmplitude holding = config.advancedAmplitude[0];
    ForEachEntry(root->FirstChildElement("advancedAmplitude"), "AdvancedAmplitude", kMaxChannels,
                 [&](const XMLElement& entry, int channel) {
                     ReadValue(&entry, "mainTap", holding.mainTap);
                     ReadValue(&entry, "postEmphasis", holding.postEmphasis);
                     ReadValue(&entry, "preEmphasis", holding.preEmphasis);
                     ReadValue(&entry, "innerLevel", holding.innerLevel);
                     ReadValue(&entry, "outterLevel", holding.outterLevel);
                     ReadValue(&entry, "scalingLevel", holding.scalingLevel);
                     int tap = holding.taps[0];
                     ForEachEntry(entry.FirstChildElement("taps"), "int", kTapCount, [&](const XMLElement& item, int index) {
                         item.QueryIntText(&tap);
                         holding.taps[index] = tap;
                     });
                     config.advancedAmplitude[channel] = holding;
                 });
}

void ReadDocument(const XMLElement* root, ConfigurationSettings& config) {
    ReadValue(root, "linerate", config.lineRate);
    ReadKeyword(root, "eyemode", eyeModeMapping, config.eyeMode);
    ReadValue(root, "grayMaping", config.grayCoding);
    ReadValue(root, "preCoding", config.preCoding);
    ReadValue(root, "chipMode", config.chipMode);
    ReadKeyword(root, "clockSource", clockSourceMapping, config.clockSource);
    ReadKeyword(root, "clockType", clockModeMapping, config.clockMode);
    ReadValue(root, "divider", config.divider);
    ReadValue(root, "FEC", config.fecEnabled);
    ReadKeyword(root, "FECMode", fecModeMapping, config.fecMode);
    ReadKeyword(root, "FECPattern", fecPatternMapping, config.fecPattern);
    ReadKeyword(root, "TapsMode", tapsModeMapping, config.tapsMode);
    ReadValue(root, "IEEEMode", config.ieeeMode);
    ReadAllTaps(root, config);
    ReadTxPatterns(root, config);
    ReadAdvancedAmplitudes(root, config);
}

bool ReadLoaded(const tinyxml2::XMLDocument& document, tinyxml2::XMLError loaded, ConfigurationSettings& config) {
    const XMLElement* root = document.FirstChildElement();
    // A document without an element is no configuration, however lenient the parser was.
    if (loaded != tinyxml2::XML_SUCCESS || root == nullptr) {
        return false;
    }
    FillConfigurationVocabulary();
    ReadDocument(root, config);
    return true;
}

} // namespace

// Entities are processed and whitespace kept, so a keyword is exactly the element's text.
bool ReadConfigurationFile(const char* path, ConfigurationSettings& config) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError loaded = path != nullptr ? document.LoadFile(path) : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    if (!ReadLoaded(document, loaded, config)) {
        std::cerr << "Error loading XML file!" << std::endl;
        return false;
    }
    return true;
}

bool ReadConfigurationText(const char* text, size_t size, ConfigurationSettings& config) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError loaded = text != nullptr ? document.Parse(text, size) : tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
    return ReadLoaded(document, loaded, config);
}

} // namespace BertAcquisitionManager
} // namespace ZT
