/*
 * Builds the model sheet, a constexpr table with one ModelTraits row per instrument model, and the
 * two functions that read it. Each row is built in layers: Common sets what all models share, a
 * family builder overrides it, and the model's own row function overrides last, so the last
 * assignment to a field wins. ModelIndexed fixes the sheet's length and order, and
 * NamesEveryVariant rejects a row that leaves a topic pointer null. Traits returns a row by id,
 * and SetRowConstants copies part of a row onto an IBert object.
 */
#include "models/ModelTraits.h"

#include "core/IBert.h"
#include "models/ModelIndexed.h"
#include "models/OperationGroups.h"
#include "models/operations/AmplitudeTaps.h"
#include "models/operations/ApplyToAll.h"
#include "models/operations/CalibrationStore.h"
#include "models/operations/ChannelRefusals.h"
#include "models/operations/ClockSetters.h"
#include "models/operations/ConfigurationWriter.h"
#include "models/operations/DefaultConfiguration.h"
#include "models/operations/DspModePlan.h"
#include "models/operations/FecModeSelection.h"
#include "models/operations/JitterEnable.h"
#include "models/operations/LineRateTables.h"
#include "models/operations/ModelQueries.h"
#include "models/operations/NoiseGenerator.h"
#include "models/operations/PatternInsertionTable.h"
#include "models/operations/PhysicalAmplitudes.h"
#include "models/operations/ReadBackDecoder.h"
#include "models/operations/ReApplyWriter.h"
#include "models/operations/SignallingModes.h"

#include <cstddef>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Holds widens the version to int64_t and compares it with -1. Any uint32_t version is at least 0,
// so every firmware meets this threshold; version 0 gives 0 > -1, which is true. A threshold such
// as {0x100} needs version 0x101 or more.
constexpr FirmwareAbove kAlways{-1};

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
// Common gives every model the quick wait. FamilyOne replaces it with kNoWait, and only Cedar's
// row takes the paced one.
constexpr ReadinessWait kQuickShortWait = ShortWait(0);
constexpr ReadinessWait kPacedShortWait = ShortWait(5000);

// What every model shares unless its family or its row says otherwise.
constexpr ModelTraits Common(ModelId id, const char* name) {
    // row{} leaves rules, nimbusFlag, elnFlag and elnAlways zeroed, and capabilityRefusal at 8.
    // The topic pointers Common does not set, such as lineRate, fec and apply, start null. Each
    // family or row must fill those, or NamesEveryVariant rejects the sheet.
    ModelTraits row{};
    row.id = id;
    row.name = name;
    row.channels = 8;
    row.fecLinks = 8;
    row.errorInsertionLimit = 255;
    // Both thresholds start at 30, and SetRowConstants picks between them. A row that lowers only
    // rateThreshold, as AlderB's does, gives 23 to connected objects and 30 to default-constructed
    // ones.
    row.rateThreshold = 30.0;
    row.defaultRateThreshold = 30.0;
    row.lowCalibrationMode = 1;
    row.highCalibrationMode = 3;
    row.patterns = &kCorePatternCodes;
    row.checksum = kAlways;
    row.requestAck = kAlways;
    row.twoByteFecType = kAlways;
    row.defaultPam4Availability = 3;
    // The route starts as VirtualLoopback. FamilyOne switches it to Virtual; after that AlderEN
    // switches back and MapleE takes Direct.
    row.reApply = ReApplyRoute::VirtualLoopback;
    row.rawWrites = RawWriteFraming::Plain;
    row.shortWait = kQuickShortWait;
    row.noise = &kNoiseRateBursts;
    row.refusals = &kReportedRefusals;
    row.listedFrequencies = &kNoListedFrequencies;
    row.readiness = &kGenericReadiness;
    row.monitorClock = &kGenericMonitorClock;
    row.clockOut = &kGenericClockOut;
    row.vgaGain = &kGenericVgaGain;
    row.moduleSideband = &kGenericModuleSideband;
    row.daughterCard = &kGenericDaughterCard;
    row.lineInterface = &kGenericLineInterface;
    row.cdrClock = &kGenericCdrClock;
    row.ctle = &kGenericCtle;
    row.shallowLoopback = &kGenericShallowLoopback;
    row.noiseGenerator = &kGenericNoise;
    row.defaultConfiguration = &kGenericDefaultConfiguration;
    row.configurationFile = &kGenericConfigurationFile;
    row.berHandshake = &kGenericBerHandshake;
    row.jitter = &kGenericJitter;
    row.jitterEnables = &kNoJitterEnables;
    return row;
}

// Family one keeps Common's counts and thresholds but uses the reporting rules and no short wait.
// It also fills every topic pointer Common leaves null, so a family-one row names only its
// differences.
constexpr ModelTraits FamilyOne(ModelId id, const char* name) {
    ModelTraits row = Common(id, name);
    row.reApply = ReApplyRoute::Virtual;
    row.rules = kFamilyOneRules;
    row.shortWait = kNoWait;
    row.lineRate = &kELineRate;
    row.clockOut = &kBandsClockOut;
    row.receiverQueries = &kCoreReceiverQueries;
    row.patternInsertion = &kStandardPatternInsertion;
    row.dspMode = &kFamilyOneDspMode;
    row.signalling = &kFamilyOneSignalling;
    row.store = &kPlainStore;
    row.taps = &kFamilyOneTaps;
    row.reApplyWrites = &kPlainReApply;
    row.apply = &kFamilyOneApply;
    row.fec = &kFamilyOneFec;
    row.applyToAll = &kUnclampedApplyToAll;
    row.readBack = &kFamilyOneReadBack;
    row.clockModes = &kSharedClockModes;
    row.clockSource = &kWrittenWithApplyClockSource;
    row.divider = &kPlainDivider;
    return row;
}

// The D models: their own pattern codes, calibration modes 0 and 2, PAM4 default 2.
constexpr ModelTraits FamilyOneD(ModelId id, const char* name) {
    // Only AlderD and MapleD build on this layer. It replaces FamilyOne's calibration modes 1 and
    // 3 with 0 and 2 and Common's PAM4 default 3 with 2, and overrides the pattern codes, line
    // rate, pattern insertion and signalling.
    ModelTraits row = FamilyOne(id, name);
    row.lowCalibrationMode = 0;
    row.highCalibrationMode = 2;
    row.patterns = &kFamilyOneDPatternCodes;
    row.lineRate = &kDRateLineRate;
    row.defaultPam4Availability = 2;
    row.patternInsertion = &kShortRatePatternInsertion;
    row.signalling = &kTrimmingSignalling;
    return row;
}

// What families two and three share: the instrument's own readiness query, monitor-clock channel,
// shallow loopback, noise generator and jitter injection, the polled DSP mode, the store with its
// side tables, the clean-clock modes and the noise in apply-to-all.
constexpr ModelTraits NoiseAndJitterFamily(ModelId id, const char* name) {
    // UseRequestAck here answers true only for firmware above 0x101, so for 0x102 but not for
    // 0x101. This layer sets no rules and leaves many topic pointers null; FamilyTwo and
    // FamilyThree complete it, and Cedar resets requestAck to kAlways.
    ModelTraits row = Common(id, name);
    row.requestAck = {0x101};
    row.readiness = &kOwnReadiness;
    row.monitorClock = &kOwnMonitorClock;
    row.shallowLoopback = &kOwnShallowLoopback;
    row.noiseGenerator = &kOwnNoise;
    row.jitter = &kOwnJitter;
    row.dspMode = &kPolledDspMode;
    row.store = &kStoreWithSideTables;
    row.applyToAll = &kNoiseApplyToAll;
    row.clockModes = &kCleanClockModes;
    return row;
}

// Family two completes the noise-and-jitter layer with the sinusoidal jitter enables and the rules
// that leave the status alone. It leaves lineRate null, so every family-two row names its own.
constexpr ModelTraits FamilyTwo(ModelId id, const char* name) {
    ModelTraits row = NoiseAndJitterFamily(id, name);
    row.jitterEnables = &kSinusoidalJitterEnables;
    row.rules = kFamilyTwoRules;
    row.receiverQueries = &kOneBlockReceiverQueries;
    row.patternInsertion = &kByteBoundPatternInsertion;
    row.signalling = &kStrobedSignalling;
    row.taps = &kFamilyTwoTaps;
    row.noise = &kLineRateBursts;
    row.reApplyWrites = &kPausedPlainReApply;
    row.apply = &kLmxApply;
    row.fec = &kFamilyTwoFec;
    row.readBack = &kLmxReadBack;
    row.clockSource = &kStrobedAtLmxClockSource;
    row.divider = &kPausedCleanClockDivider;
    return row;
}

// Family three reports failures and owns a default configuration. It sets neither signalling nor
// lineRate, so MapleEN and AlderXEN each name both. Because defaultConfiguration is the own group,
// each of them must also name a default plan.
constexpr ModelTraits FamilyThree(ModelId id, const char* name) {
    ModelTraits row = NoiseAndJitterFamily(id, name);
    row.jitterEnables = &kFourSourceJitterEnables;
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.rules = kFamilyThreeRules;
    row.nimbusFlag = true;
    row.receiverQueries = &kReportingReceiverQueries;
    row.patternInsertion = &kFamilyThreePatternInsertion;
    row.taps = &kFamilyThreeTaps;
    row.noise = &kPairedNoise;
    row.reApplyWrites = &kReferenceClockReApply;
    row.apply = &kFamilyThreeApply;
    row.fec = &kPam4OrRefusedFec;
    row.listedFrequencies = &kListedPmFrequencies;
    row.readBack = &kFamilyThreeReadBack;
    row.clockSource = &kStrobedWithApplyClockSource;
    row.divider = &kStrobedDivider;
    return row;
}

// ---- Family one

constexpr ModelTraits AlderBRow() {
    // AlderB's checksum, request-ack and two-byte FEC type answers depend on firmware, and Holds
    // needs strictly above. Version 0x103 therefore passes the 0x100 checksum threshold but not
    // the 0x103 request-ack one. Only the connection threshold drops to 23, so a
    // default-constructed AlderB keeps 30.
    ModelTraits row = FamilyOne(ModelId::AlderB, "AlderB");
    row.channels = 4;
    row.fecLinks = 4;
    row.errorInsertionLimit = 127;
    row.rateThreshold = 23.0;
    row.checksum = {0x100};
    row.requestAck = {0x103};
    row.twoByteFecType = {0x100};
    row.cdrClock = &kOwnCdrClock;
    row.ctle = &kOwnCtle;
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.reApplyWrites = &kPausedPlainReApply;
    row.fec = &kPatternWritingFec;
    row.defaults = &kSi5346Defaults;
    row.applyToAll = &kCtleApplyToAll;
    row.readBack = &kCdrAfterStatusReadBack;
    row.lineRate = &kAlderBLineRate;
    row.clockModes = &kCdrClockModes;
    return row;
}

// AlderD is the four-channel D model. Unlike AlderB it lowers both thresholds to 23, and it takes
// request-ack above 0x100.
constexpr ModelTraits AlderDRow() {
    ModelTraits row = FamilyOneD(ModelId::AlderD, "AlderD");
    row.channels = 4;
    row.fecLinks = 4;
    row.errorInsertionLimit = 127;
    row.rateThreshold = 23.0;
    row.defaultRateThreshold = 23.0;
    row.requestAck = {0x100};
    row.reApplyWrites = &kPausedPlainReApply;
    row.fec = &kAllChannelsFec;
    row.readBack = &kTrimLowByteReadBack;
    return row;
}

// AlderE keeps the 30 thresholds and family one's writes, but has a single FEC link.
constexpr ModelTraits AlderERow() {
    ModelTraits row = FamilyOne(ModelId::AlderE, "AlderE");
    row.channels = 4;
    row.fecLinks = 1;
    row.checksum = {0x100};
    row.requestAck = {0x103};
    row.twoByteFecType = {0x100};
    return row;
}

// AlderEN has its own shallow loopback and noise generator, and returns to the VirtualLoopback
// route, which clears bit 0 of the re-apply mask while the active shallow loopback is on. Its
// re-apply, apply, apply-to-all, read-back and line-rate variants are the noise variants.
constexpr ModelTraits AlderENRow() {
    ModelTraits row = FamilyOne(ModelId::AlderEN, "AlderEN");
    row.channels = 4;
    row.fecLinks = 1;
    row.requestAck = {0x101};
    row.reApply = ReApplyRoute::VirtualLoopback;
    row.shallowLoopback = &kOwnShallowLoopback;
    row.noiseGenerator = &kOwnNoise;
    row.reApplyWrites = &kPausedNoiseReApply;
    row.apply = &kFamilyOneNoiseApply;
    row.applyToAll = &kNoiseApplyToAll;
    row.readBack = &kNoiseReadBack;
    row.lineRate = &kNoiseStrobedELineRate;
    return row;
}

// BirchB keeps Common's eight channels and takes its own CDR clock and CTLE with the CDR clock
// modes. Its default configuration stays generic, so it names no default plan.
constexpr ModelTraits BirchBRow() {
    ModelTraits row = FamilyOne(ModelId::BirchB, "BirchB");
    row.errorInsertionLimit = 127;
    row.rateThreshold = 23.0;
    row.defaultRateThreshold = 23.0;
    row.cdrClock = &kOwnCdrClock;
    row.ctle = &kOwnCtle;
    row.apply = &kFecPatternKeptApply;
    row.fec = &kPatternWritingFec;
    row.applyToAll = &kSettledChannelsApplyToAll;
    row.readBack = &kCdrSourceReadBack;
    row.lineRate = &kBirchBLineRate;
    row.clockModes = &kCdrClockModes;
    return row;
}

// MapleD is the eight-channel D model. Among the D models it alone uses the clamped apply-to-all
// and kTrimReadBack.
constexpr ModelTraits MapleDRow() {
    ModelTraits row = FamilyOneD(ModelId::MapleD, "MapleD");
    row.errorInsertionLimit = 127;
    row.rateThreshold = 23.0;
    row.defaultRateThreshold = 23.0;
    row.fec = &kAllChannelsFec;
    row.applyToAll = &kClampedApplyToAll;
    row.readBack = &kTrimReadBack;
    return row;
}

// MapleE takes the Direct route, so setters with the apply flag reach its non-virtual
// ReApplyConfiguration. Within family one it alone has two FEC links, its own VGA gain read-out
// and its own configuration-file loader.
constexpr ModelTraits MapleERow() {
    ModelTraits row = FamilyOne(ModelId::MapleE, "MapleE");
    row.fecLinks = 2;
    row.reApply = ReApplyRoute::Direct;
    row.vgaGain = &kOwnVgaGain;
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.configurationFile = &kOwnConfigurationFile;
    row.patternInsertion = &kFirstWordPatternInsertion;
    row.reApplyWrites = &kLongPausedPlainReApply;
    row.apply = &kThreeTapsBlockApply;
    row.defaults = &kPacedSi5346Defaults;
    row.applyToAll = &kSlowPacedApplyToAll;
    row.readBack = &kMonitorClockReadBack;
    return row;
}

// ---- Family two

constexpr ModelTraits BirchERow() {
    // BirchE is the only row whose raw writes use configuration-register framing. It also sets the
    // Nimbus flag and takes the mirrored FM jitter enables.
    ModelTraits row = FamilyTwo(ModelId::BirchE, "BirchE");
    row.errorInsertionLimit = 127;
    row.rateThreshold = 23.0;
    row.defaultRateThreshold = 23.0;
    row.rawWrites = RawWriteFraming::Configuration;
    row.nimbusFlag = true;
    row.jitterEnables = &kMirroredFmJitterEnables;
    row.taps = &kCappedWindowTaps;
    row.reApplyWrites = &kNoiseThenEnablesReApply;
    row.fec = &kNoiseStrobedFec;
    row.readBack = &kJitterRegistersReadBack;
    row.lineRate = &kBirchELineRate;
    row.divider = &kCleanOnRevision301Divider;
    return row;
}

// Cedar sets requestAck back to kAlways and returns to the shared clock modes and plain divider
// that family one uses. It adds its own VGA gain and module-sideband groups and takes the paced
// short wait.
constexpr ModelTraits CedarRow() {
    ModelTraits row = FamilyTwo(ModelId::Cedar, "Cedar");
    row.fecLinks = 2;
    row.requestAck = kAlways;
    // No monitor-clock channel, noise generator or jitter injection on this board.
    row.monitorClock = &kGenericMonitorClock;
    row.noiseGenerator = &kGenericNoise;
    row.jitter = &kGenericJitter;
    row.jitterEnables = &kNoJitterEnables;
    row.vgaGain = &kOwnVgaGain;
    row.moduleSideband = &kOwnModuleSideband;
    row.shortWait = kPacedShortWait;
    row.nimbusFlag = true;
    row.receiverQueries = &kSplitHistogramReceiverQueries;
    row.store = &kAtLeastChecksumStore;
    row.apply = &kLineRateSynthesizerApply;
    row.applyToAll = &kVgaApplyToAll;
    row.readBack = &kTapsFlagReadBack;
    row.lineRate = &kCedarLineRate;
    row.clockModes = &kSharedClockModes;
    row.clockSource = &kStrobedClockSource;
    row.divider = &kPlainDivider;
    return row;
}

// HazelEL is the only sixteen-channel row, and its re-apply and read-back variants are the
// sixteen-channel ones.
constexpr ModelTraits HazelELRow() {
    ModelTraits row = FamilyTwo(ModelId::HazelEL, "HazelEL");
    row.channels = 16;
    row.fecLinks = 2;
    row.daughterCard = &kOwnDaughterCard;
    row.ctle = &kOwnCtle;
    row.patternInsertion = &kFirstWordRewritePatternInsertion;
    row.dspMode = &kPausedDspMode;
    row.store = &kPacedStoreWithSideTables;
    row.taps = &kFlagSelectedTaps;
    row.reApplyWrites = &kSixteenChannelReApply;
    row.apply = &kSplitTwiceApply;
    row.fec = &kAnyEyeFec;
    row.applyToAll = &kForcedStrobedApplyToAll;
    row.readBack = &kSixteenChannelReadBack;
    row.lineRate = &kHazelELLineRate;
    row.clockSource = &kStrobedTwiceClockSource;
    return row;
}

// MapleELN is the only row with elnFlag set; it sets elnAlways too. It is also the only row that
// names its own BER handshake.
constexpr ModelTraits MapleELNRow() {
    ModelTraits row = FamilyTwo(ModelId::MapleELN, "MapleELN");
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.configurationFile = &kOwnConfigurationFile;
    row.berHandshake = &kOwnBerHandshake;
    row.ctle = &kOwnCtle;
    row.elnFlag = true;
    row.elnAlways = true;
    row.patternInsertion = &kIndexOnlyPatternInsertion;
    row.dspMode = &kPausedWithApplyDspMode;
    row.signalling = &kWaitedSignalling;
    row.taps = &kScaledStoredTaps;
    row.noise = &kUnwrittenNoiseRate;
    row.reApplyWrites = &kPacedCleanClockReApply;
    row.apply = &kUncodedNoiseFailsApply;
    row.fec = &kPausedWithApplyFec;
    row.defaults = &kLmxDefaults;
    row.applyToAll = &kForcedCtleApplyToAll;
    row.lineRate = &kMapleELNLineRate;
    row.clockOut = &kQueryClockOut;
    row.clockSource = &kResentClockSource;
    row.divider = &kCleanClockSynthesizerDivider;
    return row;
}

constexpr ModelTraits SpruceFXRow() {
    ModelTraits row = FamilyTwo(ModelId::SpruceFX, "SpruceFX");
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.configurationFile = &kOwnConfigurationFile;
    row.lineInterface = &kOwnLineInterface;
    row.ctle = &kOwnCtle;
    // SpruceFX sets elnAlways without elnFlag, so the ELN byte SetRowConstants copies stays false.
    row.elnAlways = true;
    row.receiverQueries = &kLockFlagReceiverQueries;
    row.patternInsertion = &kModeOnlyPatternInsertion;
    row.dspMode = &kPausedDspMode;
    row.signalling = &kTenOrFiveTapsSignalling;
    row.taps = &kStoredEndsTaps;
    row.noise = &kUnwrittenNoiseRate;
    row.reApplyWrites = &kTwoHalvesReApply;
    row.apply = &kSixteenChannelApply;
    row.fec = &kUnwaitedFec;
    row.defaults = &kSixteenChannelDefaults;
    row.applyToAll = &kEnableLoopApplyToAll;
    row.readBack = &kTwoHalvesReadBack;
    row.lineRate = &kSpruceFXLineRate;
    row.clockOut = &kQueryClockOut;
    row.clockSource = &kResentAndStrobedClockSource;
    return row;
}

// AlderXF is the four-channel family-two model. Its re-apply, apply-to-all and read-back variants
// are the double-pattern ones, and its signalling and defaults are the twenty-one-tap ones.
constexpr ModelTraits AlderXFRow() {
    ModelTraits row = FamilyTwo(ModelId::AlderXF, "AlderXF");
    row.channels = 4;
    row.fecLinks = 2;
    row.defaultConfiguration = &kOwnDefaultConfiguration;
    row.ctle = &kOwnCtle;
    row.nimbusFlag = true;
    row.jitterEnables = &kRetunedJitterEnables;
    row.patternInsertion = &kDoubleLengthPatternInsertion;
    row.dspMode = &kEveryModeDspMode;
    row.signalling = &kTwentyOneTapsSignalling;
    row.store = &kNineValueStoreWithSideTables;
    row.taps = &kFixedPolynomialTaps;
    row.reApplyWrites = &kDoublePatternReApply;
    row.apply = &kFixedSwitchApply;
    row.fec = &kReAppliedFec;
    row.defaults = &kTwentyOneTapDefaults;
    row.applyToAll = &kDoublePatternApplyToAll;
    row.readBack = &kDoublePatternReadBack;
    row.lineRate = &kAlderXFLineRate;
    row.clockOut = &kQueryClockOut;
    row.clockModes = &kSharedClockModes;
    row.clockSource = &kUnwrittenClockSource;
    row.divider = &kScaledStrobedDivider;
    return row;
}

// ---- Family three

constexpr ModelTraits MapleENRow() {
    // MapleEN and AlderXEN are the only rows that change capabilityRefusal from 8: MapleEN to
    // kStatusFailed and AlderXEN to kStatusNotSupported.
    ModelTraits row = FamilyThree(ModelId::MapleEN, "MapleEN");
    row.fecLinks = 2;
    row.capabilityRefusal = kStatusFailed;
    row.signalling = &kQuietEyeModeSignalling;
    row.store = &kPhysicalStoreSharedList;
    row.noise = &kPairedNoiseReApplied;
    row.reApplyWrites = &kCleanClockEnablesReApply;
    row.apply = &kFamilyThreeClosingApply;
    row.refusals = &kPlainFailureRefusals;
    row.defaults = &kFamilyThreeDefaults;
    row.applyToAll = &kForcedSettledApplyToAll;
    row.lineRate = &kMapleENLineRate;
    row.clockOut = &kBandsClockOut;
    row.divider = &kCleanOnRevisions301And302Divider;
    return row;
}

// AlderXEN lists both PM and FM frequencies, while MapleEN keeps FamilyThree's PM-only list.
constexpr ModelTraits AlderXENRow() {
    ModelTraits row = FamilyThree(ModelId::AlderXEN, "AlderXEN");
    row.channels = 4;
    row.fecLinks = 2;
    row.capabilityRefusal = kStatusNotSupported;
    row.receiverQueries = &kReportingAnyLockReceiverQueries;
    row.dspMode = &kStrobeWithApplyDspMode;
    row.signalling = &kWithApplySignalling;
    row.store = &kPhysicalStoreWithoutList;
    row.taps = &kLimitedCappedWindowTaps;
    row.fec = &kWithApplyFec;
    row.listedFrequencies = &kListedPmAndFmFrequencies;
    row.jitterEnables = &kReferenceClockJitterEnables;
    row.defaults = &kMonitorClockDefaults;
    row.readBack = &kFamilyThreeFlagReadBack;
    row.lineRate = &kAlderXENLineRate;
    row.clockOut = &kQueryClockOut;
    row.clockModes = &kSharedClockModes;
    row.clockSource = &kFlaggedThenStrobedWithApplyClockSource;
    return row;
}

// The model sheet: one row per model, in ModelId order.
constexpr ModelTraits kTraits[] = {
    AlderBRow(),  AlderDRow(),    AlderERow(),    AlderENRow(), BirchBRow(),  MapleDRow(),   MapleERow(),
    BirchERow(),  CedarRow(),     HazelELRow(),   MapleELNRow(), SpruceFXRow(), AlderXFRow(),
    MapleENRow(), AlderXENRow(),
};
// The build stops if the sheet's length differs from kModelCount or any row's id differs from its
// index. This is what lets Traits index the sheet by id.
static_assert(ModelIndexed<kTraits>::checked);

// Every row names a variant of every topic and group but the default plan, which a model may lack.
constexpr bool NamesEveryVariant() {
    for (const ModelTraits& row : kTraits) {
        // Every pointer but the default plan, which a model may lack.
        const void* const named[] = {
            row.patterns, row.lineRate, row.clockModes, row.clockSource, row.divider, row.receiverQueries,
            row.patternInsertion, row.dspMode, row.signalling, row.store, row.taps, row.noise, row.reApplyWrites,
            row.apply, row.fec, row.refusals, row.listedFrequencies, row.applyToAll, row.readBack, row.readiness,
            row.monitorClock, row.clockOut, row.vgaGain, row.moduleSideband, row.daughterCard, row.lineInterface,
            row.cdrClock, row.ctle, row.shallowLoopback, row.noiseGenerator, row.defaultConfiguration,
            row.configurationFile, row.berHandshake, row.jitter, row.jitterEnables,
        };
        // A null entry means no layer of that row's builders set the topic, as a family-three row
        // would leave signalling if it did not name one.
        for (const void* variant : named) {
            if (variant == nullptr) {
                return false;
            }
        }
        // The generic jitter answers read neither enable rows nor a frequency list.
        if (row.jitter == &kGenericJitter &&
            (row.jitterEnables != &kNoJitterEnables || row.listedFrequencies != &kNoListedFrequencies)) {
            // The generic jitter group goes with kNoJitterEnables and kNoListedFrequencies. Cedar,
            // which drops jitter, resets its enables to match.
            return false;
        }
        // A model resets to its defaults by its own plan exactly where it names one.
        if ((row.defaultConfiguration == &kOwnDefaultConfiguration) != (row.defaults != nullptr)) {
            // defaults must be non-null exactly when defaultConfiguration is the own group. AlderB
            // pairs kOwnDefaultConfiguration with kSi5346Defaults, while AlderD, which is generic,
            // leaves defaults null.
            return false;
        }
    }
    return true;
}
// GCC's null-pointer sanitizer treats any object's address as possibly null, so the check cannot
// be evaluated in that build; every other build makes it.
#ifndef ZT_UNDEFINED_SANITIZER
static_assert(NamesEveryVariant(), "every model row names a variant of each topic");
#endif

} // namespace

// Every ModelId indexes a valid row, because the static_assert fixes one row per id in order, so
// kTraits[i].id equals the requested id.
const ModelTraits& Traits(ModelId id) {
    return kTraits[ModelIndex(id)];
}

// Copies the counts, the error-insertion limit, one threshold and the two flags; calibration
// modes, rules and topic pointers stay only in the row. connected picks the threshold: AlderB
// gives 23 when it is true and 30 when it is false.
void SetRowConstants(IBert& object, const ModelTraits& row, bool connected) {
    object.numberOfChannels = row.channels;
    object.numberOfFECLinks = row.fecLinks;
    object.maxErrorInsertionIndex = row.errorInsertionLimit;
    object.rateThreshold = connected ? row.rateThreshold : row.defaultRateThreshold;
    object.nimbusFitted = row.nimbusFlag;
    object.elnVariant = row.elnFlag;
}

} // namespace BertAcquisitionManager
} // namespace ZT
