/*
 * Operations shared by every model: applying the pending configuration, initialising the instance,
 * FEC-link layout and link lookup, histogram reads and captures, pattern code translation and tap
 * optimisation. LanesPerLink feeds GetFECModeLinksSettings, whose link count, lanes and lane mask
 * are used by GetFECModeLink and ConfigureFECLinks. Those two also branch on the cached FEC data
 * format word, refreshed through ReadFWOptions. One table indexed by pattern type serves the
 * translation in both directions.
 */
#include "core/FWOptions.h"
#include "core/HistogramRead.h"
#include "core/IBert.h"
#include "core/TapWindow.h"
#include "link/Bytes.h"
#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "link/RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Operations that are the same for every model: the apply strobe with re-application, the
// initialisation step, the FEC-link layout, histograms, pattern codes and the optimisation taps.

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Marks a direction with no instrument code; also the answer for a pattern type outside the table.
constexpr unsigned short kNoPatternCode = 0xFFFF;

// Lanes per FEC link by mode; 0 for modes without links. Modes 20 to 22 depend on the eye mode.
int LanesPerLink(IBERT_FECMODE mode, IBERT_EYEMODE_POPLAR eyeMode) {
    // Any mode not listed gives 0, so GetFECModeLinksSettings reports no links for it.
    switch (mode) {
    case 0: case 2: case 4: case 23: case 25: case 49: case 50: case 51:
        return 4;
    case 1: case 5: case 8: case 24: case 26: case 46: case 47: case 48:
        return 2;
    case 3: case 6: case 7: case 9: case 10: case 11:
    case 40: case 41: case 42: case 43: case 44: case 45:
        return 1;
    case 20: case 21: case 22:
        // Any eye mode other than PAM4 uses two lanes per link.
        return eyeMode != PAM4 ? 2 : 1;
    default:
        return 0;
    }
}

// Pattern type -> instrument code, generator and checker directions (0xFFFF: none).
struct PatternCode {
    unsigned short generator;
    unsigned short checker;
};
// Indexed by pattern type; a checker column of 0xFFFF means that pattern cannot be checked.
constexpr PatternCode kPatternCodes[kPatternTypeCount] = {
    {0, 0},   {10, 10}, {1, 1},   {2, 2},   {9, 9},   {3, 3},   {16, 16},
    {4, 4},   {5, 5},   {11, 11}, {8, 0xFFFF}, {12, 0xFFFF}, {13, 0xFFFF}, {14, 0xFFFF},
    {15, 15}, {6, 0xFFFF}, {7, 0xFFFF}, {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF},
};

} // namespace

// Strobe, re-application of everything, then read-back; the first failing step ends the chain and
// the rest are not attempted.
bool IBert::ApplyConfiguration() {
    ConfigCommonBlock strobe(connection);
    if (!strobe.AddChipResetBlock() || !strobe.Send()) {
        return false;
    }
    if (!ReApplyConfiguration(0xFFFF)) {
        return false;
    }
    return GetActiveConfig(pendingConfig, true);
}

bool IBert::InitializeInstance(InstanceParams params) {
    errorStatus = kStatusFailed;
    // The host's text is copied bounded and always terminated.
    const size_t length = strnlen(params.name, sizeof(params.name));
    const size_t copied = std::min(length, sizeof(instanceName) - 1);
    std::memcpy(instanceName, params.name, copied);
    instanceName[copied] = '\0';
    // The result comes from GetBoardInformation, so an instance already initialised answers true
    // without a new fetch.
    GetBoardInformation();
    return initializationStatus;
}

FECLinkSettings IBert::GetFECModeLinksSettings(IBERT_FECMODE mode, IBERT_EYEMODE_POPLAR eyeMode) {
    FECLinkSettings settings;
    const int lanes = LanesPerLink(mode, eyeMode);
    if (lanes == 0) {
        return settings;
    }
    // Example with 8 channels and 4 FEC links: two lanes give 4 links at stride 2 and lane mask
    // 0xFF; four lanes give 2 links at stride 4, also 0xFF; one lane gives 4 links at stride 2 and
    // mask 0x55.
    const int links = std::min(numberOfFECLinks, numberOfChannels / lanes);
    settings.linkCount = links;
    settings.lanesPerLink = lanes;
    if (links <= 0) {
        return settings;
    }
    const int stride = numberOfChannels / links;
    for (int link = 0; link < links; ++link) {
        for (int lane = 0; lane < lanes; ++lane) {
            const int bit = stride * link + lane;
            // The register word holds 16 lanes; higher bits are dropped.
            if (bit < 16) {
                settings.laneMask |= static_cast<uint16_t>(1u << bit);
            }
        }
    }
    return settings;
}

int32_t IBert::GetFECModeLink(int channel) {
    ReadFWOptions(nullptr, false);
    const uint64_t format = fwOptionWords[FWOPT_FEC_DATA_FORMAT];
    const IBERT_FECMODE mode = activeConfig.fecMode;
    // Outside the extended format and for modes up to 39, a channel is its own link index.
    if (format != kFecFormatExtended && mode <= 39) {
        return channel;
    }
    const FECLinkSettings links = GetFECModeLinksSettings(mode, activeConfig.eyeMode);
    // The representative channel of a link is its last lane in the extended format.
    const int first = format == kFecFormatExtended ? links.lanesPerLink - 1 : 0;
    // Example with two lanes per link: extended format maps channels 1, 3 and 5 to links 0, 1 and
    // 2, otherwise channels 0, 2 and 4. Any other channel, or a mode without links, gives -1.
    for (int link = 0; link < links.linkCount; ++link) {
        if (channel == first + link * links.lanesPerLink) {
            return link;
        }
    }
    return -1;
}

bool IBert::ConfigureFECLinks(unsigned short mask, bool skipApply, bool) {
    // The pending mask is set even when the write fails; the active mask follows only on success.
    pendingConfig.fecLinkMask = mask;
    ReadFWOptions(nullptr, false);
    // Only the extended format writes the caller's mask; otherwise the lane mask of the active
    // mode is written.
    const unsigned short word = fwOptionWords[FWOPT_FEC_DATA_FORMAT] == kFecFormatExtended
                                    ? mask
                                    : GetFECModeLinksSettings(activeConfig.fecMode, activeConfig.eyeMode).laneMask;
    CommonBlock block(connection);
    bool result = block.AddWriteWord(Reg::kFecLinkMask, word) && block.Send();
    if (!skipApply) {
        ConfigCommonBlock strobe(connection);
        if (result) {
            result = strobe.AddChipResetBlock() && strobe.Send() && ReApplyConfiguration(0xFFFF);
        }
    }
    if (result) {
        activeConfig.fecLinkMask = pendingConfig.fecLinkMask;
    }
    return result;
}

bool IBert::ReadHistogramData(int channel, unsigned int* bins) {
    errorStatus = kStatusFailed;
    if (bins == nullptr || !CheckChannel(channel)) {
        return false;
    }
    return ReadHistogramBlocks(connection, SingleHistogramBlock(), channel, bins);
}

bool IBert::CaptureHistogramSnapshot(unsigned short requested, unsigned short& captured) {
    errorStatus = kStatusFailed;
    const int channels = std::min(numberOfChannels, kMaxChannels);
    const unsigned short all = channels > 0 ? static_cast<unsigned short>((1u << channels) - 1) : 0;
    // A request of 0 means every channel; bits above the channel count are dropped, so with 4
    // channels 0x13 captures 0x3.
    captured = requested != 0 ? static_cast<unsigned short>(requested & all) : all;
    if (channels <= 0) {
        return false;
    }
    for (int c = 0; c < channels; ++c) {
        // Each captured channel must be enabled in the cached histogram channels word, or nothing
        // is written.
        if ((captured >> c & 1) && !(fwOptionWords[FWOPT_HISTOGRAM_CHANNELS] >> c & 1)) {
            return false;
        }
    }
    CommonBlock block(connection);
    return block.AddWriteWord(Reg::kHistogramMask, captured) && block.Send();
}

unsigned short IBert::GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) {
    if (pattern < 0 || pattern >= kPatternTypeCount) {
        return kNoPatternCode;
    }
    return generator ? kPatternCodes[pattern].generator : kPatternCodes[pattern].checker;
}

IBERT_PATTERNTYPE IBert::GetPatternType(unsigned short code, bool generator) {
    // Table order decides ties: the first type with a matching code is returned, and an unknown
    // code yields PRBS7.
    for (int type = 0; type < kPatternTypeCount; ++type) {
        const unsigned short known = generator ? kPatternCodes[type].generator : kPatternCodes[type].checker;
        // The checker's SSPRQ code is written but never read back as SSPRQ.
        if (known == code && known != kNoPatternCode && !(!generator && type == SSPRQ)) {
            return static_cast<IBERT_PATTERNTYPE>(type);
        }
    }
    return PRBS7;
}

bool IBert::SetTXOptimization(short* taps) {
    if (taps == nullptr) {
        return false;
    }
    OptimiseTapWindow(taps, kPerMilleWindow);
    // The answer carries nothing: the taps were rewritten in place.
    return false;
}

bool SetInputFrequency(double*, double, bool) {
    return false;
}

} // namespace BertAcquisitionManager
} // namespace ZT
