/*
 * Holds the simulator's board table and adapter table and turns a board row into a Profile.
 * ChannelsWith settles the channel and FEC-link counts, which depend on the adapter type only for
 * adapter boards. BoardProfile fills the identity, firmware and capability words from those counts
 * and records the board's modules. ModuleMailboxes then lists one mailbox base per module the
 * profile carries. Both tables are fixed and are searched linearly.
 */
#include "sim/SimBoards.h"

#include "sim/SimModule.h"

namespace ztsim {

namespace {

// Capability words by index, as the instruments report them.
enum Word : size_t {
    // BoardProfile never writes a capability index that is not named here.
    kMonitorFlags = 1,
    kEyeModes = 3,
    kClockModes = 6,
    kDividersLowRate = 7,
    kDividersHighRate = 8,
    kClockSources = 9,
    kHistogramChannels = 10,
    kMonitorExtra = 11,
    kFecAvailable = 12,
    kDspModes = 13,
    kTxPatterns = 20,
    kRxPatterns = 21,
    kTxInvertChannels = 22,
    kFecDataFormat = 23,
    kRxInvertChannels = 25,
    kNoiseGenerator = 26,
    kFecModesNrzLow = 31,
    kFecModesPam4Low = 32,
    kFecModesNrzHigh = 33,
    kFecModesPam4High = 34,
    kErrorInsertionNrz = 37,
    kErrorInsertionPam4 = 38,
    kShallowLoopback = 39,
    kPam4Availability = 40,
    kAdapterType = 59,
    kVgaChannels = 61,
};

// Above every firmware threshold the models compare with: checksums, request acknowledges and
// the two-byte FEC data-format field.
constexpr uint32_t kCurrentFirmware = 0x000104;
// kAllBits16 and kAllBits32 set every bit of a 16-bit or 32-bit capability word.
constexpr uint16_t kAllBits16 = 0xFFFF;
constexpr uint64_t kAllBits32 = 0xFFFFFFFFull;
// Every eye mode (PAM4 0x10, NRZ 0x08, 0x02 with Gray coding, 0x01).
constexpr uint16_t kAllEyeModes = 0x1B;
// FEC and symbol-error frames measured in hardware.
constexpr uint16_t kFecAndSymbolErrorFrames = 1;
constexpr uint16_t kBothPam4Levels = 3;
// The adapter type capability word 59 announces on 8118 (a QSFP-DD adapter).
constexpr uint16_t kAnnouncedAdapter = 1;

// Identifiers must be unique, because FindBoard returns the first match.
const std::vector<BoardRow> kBoards = {
    // board, model, channels, FEC links, hardware revision, noise generator, modules
    {8101, "AlderXF", 4, 2, 0x0100, true, BoardModules::None},
    {8102, "AlderXF", 4, 2, 0x0100, true, BoardModules::None},
    {8103, "AlderXF", 4, 2, 0x0100, true, BoardModules::None},
    {8104, "AlderXF", 4, 2, 0x0100, true, BoardModules::None},
    {8105, "AlderXF", 4, 2, 0x0100, true, BoardModules::None},
    {8110, "BirchB", 8, 8, 0x0100, false, BoardModules::Adapter},
    {8111, "MapleD", 8, 8, 0x0100, false, BoardModules::None},
    {8112, "AlderE", 4, 1, 0x0100, false, BoardModules::None},
    {8113, "AlderEN", 4, 1, 0x0100, true, BoardModules::None},
    {8114, "AlderD", 4, 4, 0x0100, false, BoardModules::None},
    {8115, "MapleE", 8, 2, 0x0100, false, BoardModules::None},
    {8116, "MapleEN", 8, 2, 0x0301, true, BoardModules::None},
    {8117, "BirchE", 8, 8, 0x0100, true, BoardModules::Adapter},
    {8118, "Cedar", 8, 2, 0x0100, false, BoardModules::AdapterWhenWord},
    {8119, "AlderXEN", 4, 2, 0x0301, true, BoardModules::None},
    {8120, "AlderB", 4, 4, 0x0100, false, BoardModules::None},
    {8121, "MapleELN", 8, 8, 0x0100, true, BoardModules::None},
    {8122, "SpruceFX", 8, 8, 0x0100, true, BoardModules::None},
    {8123, "HazelEL", 16, 2, 0x0100, true, BoardModules::DaughterCards},
};

// 0 OSFP and 1 QSFP-DD keep the board's eight channels; 3 QSFP and the SFP-DD types 4 and 6
// narrow them.
const std::vector<AdapterRow> kAdapterTypes = {
    {0, 8, 8}, {1, 8, 8}, {3, 4, 4}, {4, 8, 1}, {6, 2, 2},
};

// A mask with the low `channels` bits set: 4 gives 0xF, 8 gives 0xFF and 16 gives 0xFFFF.
uint64_t ChannelBits(int channels) { return (1ull << channels) - 1; }

} // namespace

const std::vector<BoardRow>& Boards() { return kBoards; }

// Linear search, returning null for an identifier not in the table.
const BoardRow* FindBoard(uint16_t boardId) {
    for (const auto& row : kBoards) {
        if (row.boardId == boardId) {
            return &row;
        }
    }
    return nullptr;
}

const std::vector<AdapterRow>& AdapterTypes() { return kAdapterTypes; }

AdapterRow ChannelsWith(const BoardRow& row, uint16_t adapterType) {
    // Only Adapter boards consult the adapter table; AdapterWhenWord and DaughterCards boards keep
    // their row's counts whatever type is passed.
    if (row.modules == BoardModules::Adapter) {
        for (const auto& adapter : kAdapterTypes) {
            if (adapter.type == adapterType) {
                return adapter;
            }
        }
        // An adapter type not in the table, such as 5, gets eight channels and eight FEC links.
        return AdapterRow{adapterType, 8, 8};
    }
    // For example, 8118 gives 8 channels and 2 FEC links for any adapterType.
    return AdapterRow{adapterType, row.channels, row.fecLinks};
}

// The channel count comes from ChannelsWith, so an adapter board with type 3 reports 4 channels
// and channel masks of 0xF.
Profile BoardProfile(const BoardRow& row, uint16_t adapterType) {
    const AdapterRow counts = ChannelsWith(row, adapterType);
    Profile profile;
    profile.boardId = row.boardId;
    profile.hardwareRevision = row.hardwareRevision;
    profile.firmwareVersion = kCurrentFirmware;
    profile.channelCount = counts.channels;
    profile.readyAfterReads = 0;

    auto& w = profile.capabilityWords;
    // One channel mask feeds the histogram, TX invert, RX invert and VGA words, so all four follow
    // the adapter type.
    const uint64_t channels = ChannelBits(counts.channels);
    w[kMonitorFlags] = 1;
    w[kEyeModes] = kAllEyeModes;
    w[kClockModes] = kAllBits16;
    w[kDividersLowRate] = kAllBits16;
    w[kDividersHighRate] = kAllBits16;
    w[kClockSources] = 1;
    w[kHistogramChannels] = channels;
    w[kMonitorExtra] = 1;
    w[kFecAvailable] = kAllBits16;
    w[kDspModes] = kAllBits16;
    w[kTxPatterns] = kAllBits32;
    w[kRxPatterns] = kAllBits32;
    w[kTxInvertChannels] = channels;
    w[kFecDataFormat] = kFecAndSymbolErrorFrames;
    w[kRxInvertChannels] = channels;
    w[kNoiseGenerator] = row.noiseGenerator ? 1 : 0;
    w[kFecModesNrzLow] = kAllBits32;
    w[kFecModesPam4Low] = kAllBits32;
    w[kFecModesNrzHigh] = kAllBits32;
    w[kFecModesPam4High] = kAllBits32;
    w[kErrorInsertionNrz] = kAllBits16;
    w[kErrorInsertionPam4] = kAllBits16;
    w[kShallowLoopback] = 1;
    w[kPam4Availability] = kBothPam4Levels;
    w[kVgaChannels] = channels;

    switch (row.modules) {
    case BoardModules::None:
        break;
    case BoardModules::Adapter:
        // Adapter boards take the requested adapter type but leave word 59 unwritten.
        profile.adapterType = adapterType;
        break;
    case BoardModules::AdapterWhenWord:
        // The requested adapterType is ignored here: the board always announces type 1, both in
        // the profile and in word 59.
        profile.adapterType = kAnnouncedAdapter;
        w[kAdapterType] = kAnnouncedAdapter;
        break;
    case BoardModules::DaughterCards:
        // Daughter-card boards get no adapter type; they get card type 1 and two ports instead.
        profile.daughterCardType = kDaughterCardType;
        profile.modulePortCount = kDaughterCardPorts;
        break;
    }
    return profile;
}

Profile GenericBoardProfile(uint16_t boardId) {
    // Only the identifier is set; every other field keeps Profile's defaults.
    Profile profile;
    profile.boardId = boardId;
    return profile;
}

std::vector<uint32_t> ModuleMailboxes(const BoardRow& row, const Profile& profile) {
    std::vector<uint32_t> mailboxes;
    switch (row.modules) {
    case BoardModules::None:
        break;
    case BoardModules::Adapter:
    case BoardModules::AdapterWhenWord:
        // Both adapter kinds carry a single module, at port 0's mailbox.
        mailboxes.push_back(SimModule::MailboxOf(0));
        break;
    case BoardModules::DaughterCards:
        // One mailbox per port of the profile, so a profile with 2 ports lists MailboxOf(0) and
        // MailboxOf(1).
        for (int port = 0; port < profile.modulePortCount; ++port) {
            mailboxes.push_back(SimModule::MailboxOf(port));
        }
        break;
    }
    return mailboxes;
}

} // namespace ztsim
