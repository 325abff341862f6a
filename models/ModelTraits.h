#ifndef ZT_MODELS_MODELTRAITS_H
#define ZT_MODELS_MODELTRAITS_H

#include "models/ModelId.h"
#include "models/ReadinessWait.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// How a setter with the apply flag re-applies the channels.
enum class ReApplyRoute : int32_t {
    Virtual,         // ReApplyConfiguration through the virtual table with 0xFFFF
    VirtualLoopback, // the same, with bit 0 cleared while the active shallow loopback is on
    Direct,          // the model's own non-virtual form (its virtual one refuses)
};

// Whether an operation reports its failures in the error status.
enum class StatusPolicy : int32_t {
    Reports,     // 1 on entry, then the reason of a refusal (family one)
    LeavesAlone, // a false answer carries the status an earlier call left (family two)
};

// Where the capability tests take the capability words from.
enum class OptionSource : int32_t {
    ReadOnFirstUse, // the object's words, read from the instrument when not yet read
    Cached,         // the object's words as they are: all zero, so every capability absent,
                    // until the instance initialisation has read them
};

// Which eye-mode values a model takes beyond PAM4 and NRZ.
enum class EyeModeRange : int32_t {
    ByResidue,   // any value, tested on the capability bit (3 - mode) mod 64
    ZeroToThree, // 0 to 3 only; any other value is refused without a test
};

// What a model family does the same in every operation.
struct FamilyRules {
    StatusPolicy status;
    OptionSource options;
    uint16_t modeAlwaysSet; // mode-register bits every write sets; the others keep what was read
    EyeModeRange eyeModes;  // requested, and active when a FEC mode is chosen
};

// How WriteAddress frames its raw write.
enum class RawWriteFraming : int32_t {
    Plain,         // the plain common address space
    Configuration, // configuration-register framing
};

// A firmware-version threshold: the answer holds when the version is above `above`; -1 means
// "whatever the version".
struct FirmwareAbove {
    int64_t above;
    bool Holds(uint32_t firmwareVersion) const { return static_cast<int64_t>(firmwareVersion) > above; }
};

// The topic variants a row names; each is defined in its topic's own file.
struct LineRateRow;
struct ReceiverQueryRow;
struct PatternInsertionRow;
struct DspModeRow;
struct SignallingRow;
struct StoreRow;
struct TapsRow;
struct NoiseRow;
struct ReApplyRow;
struct ApplyRow;
struct FecModeRow;
struct RefusalStatuses;
struct ListedFrequencies;
struct JitterEnables;
struct DefaultPlan;
struct ApplyToAllRow;
struct ReadBackRow;
struct ClockModeVariant;
struct ClockSourceScript;
struct DividerVariant;
struct PatternCodeOperations;
struct ReadinessOperations;
struct MonitorClockOperations;
struct ClockOutOperations;
struct VgaGainOperations;
struct ModuleSidebandOperations;
struct DaughterCardOperations;
struct LineInterfaceOperations;
struct CdrClockOperations;
struct CtleOperations;
struct ShallowLoopbackOperations;
struct NoiseOperations;
struct DefaultConfigurationOperations;
struct ConfigurationFileOperations;
struct BerHandshakeOperations;
struct JitterOperations;

struct ModelTraits {
    ModelId id;
    const char* name;
    int32_t channels;
    int32_t fecLinks;
    int32_t errorInsertionLimit;
    double rateThreshold;            // connection constructor
    double defaultRateThreshold;     // default constructor
    int32_t lowCalibrationMode;      // below the rate threshold
    int32_t highCalibrationMode;     // at or above it
    const PatternCodeOperations* patterns; // pattern types to and from the pattern-register codes
    // Firmware-version answers of the instrument core's packet reader and capability decoder.
    FirmwareAbove checksum;          // UseCheckSum
    FirmwareAbove requestAck;        // UseRequestAck
    FirmwareAbove twoByteFecType;    // GetFECTypeBytes: 2 above, else 1
    uint64_t defaultPam4Availability;
    ReApplyRoute reApply;
    FamilyRules rules;
    RawWriteFraming rawWrites;
    ReadinessWait shortWait;         // after instrument-wide changes; no calls: the model has none
    bool nimbusFlag;                 // the instrument counts as a Nimbus one for capture and hand-off
    bool elnFlag;                    // the ELN flag byte
    bool elnAlways;                  // GetELNStatus answers true whatever the flag
    // The status a refused capability leaves where the family reports one: 8, or 1 for the
    // models that report every refusal as a plain failure.
    int32_t capabilityRefusal = 8;

    // The variant of each topic the model uses.
    const LineRateRow* lineRate = nullptr;
    const ReceiverQueryRow* receiverQueries = nullptr;
    const PatternInsertionRow* patternInsertion = nullptr;
    const DspModeRow* dspMode = nullptr;
    const SignallingRow* signalling = nullptr;
    const StoreRow* store = nullptr;
    const TapsRow* taps = nullptr;
    const NoiseRow* noise = nullptr;
    const ReApplyRow* reApplyWrites = nullptr;
    const ApplyRow* apply = nullptr;
    const FecModeRow* fec = nullptr;
    const RefusalStatuses* refusals = nullptr;
    const ListedFrequencies* listedFrequencies = nullptr;
    const DefaultPlan* defaults = nullptr; // null: no default configuration of its own
    const ApplyToAllRow* applyToAll = nullptr;
    const ReadBackRow* readBack = nullptr;
    const ClockModeVariant* clockModes = nullptr;
    const ClockSourceScript* clockSource = nullptr;
    const DividerVariant* divider = nullptr; // the monitor-clock divider

    // The groups of operations the model answers with bodies of its own, or as the generic
    // instrument does: a feature the instrument lacks, or one whose bodies for that model are
    // not part of this build.
    const ReadinessOperations* readiness = nullptr;
    const MonitorClockOperations* monitorClock = nullptr;
    const ClockOutOperations* clockOut = nullptr;
    const VgaGainOperations* vgaGain = nullptr;
    const ModuleSidebandOperations* moduleSideband = nullptr;
    const DaughterCardOperations* daughterCard = nullptr;
    const LineInterfaceOperations* lineInterface = nullptr;
    const CdrClockOperations* cdrClock = nullptr;
    const CtleOperations* ctle = nullptr;
    const ShallowLoopbackOperations* shallowLoopback = nullptr;
    const NoiseOperations* noiseGenerator = nullptr;
    const DefaultConfigurationOperations* defaultConfiguration = nullptr;
    const ConfigurationFileOperations* configurationFile = nullptr;
    const BerHandshakeOperations* berHandshake = nullptr;
    const JitterOperations* jitter = nullptr;

    // The PM and FM jitter enables the model has (none without jitter injection).
    const JitterEnables* jitterEnables = nullptr;
};

const ModelTraits& Traits(ModelId id);

class IBert;
// The object's constants from the model's row: channel and FEC-link counts, error-insertion limit,
// rate threshold (the connection constructor's or the default one's), Nimbus and ELN flags.
void SetRowConstants(IBert& object, const ModelTraits& row, bool connected);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
