#ifndef ZT_MODELS_MODELTRAITS_H
#define ZT_MODELS_MODELTRAITS_H

#include <cstdint>
#include <initializer_list>

namespace ZT {
namespace BertAcquisitionManager {

// Every instrument model class. A model's constants live in one row of the model table below;
// the shared bodies of the model operations take what differs between models from that row.
enum class ModelId : int32_t {
    AlderB,
    AlderD,
    AlderE,
    AlderEN,
    BirchB,
    MapleD,
    MapleE,
};

// How pattern types become the codes of the generator and checker pattern registers.
enum class PatternMap : int32_t {
    Base,       // the instrument core's tables
    FamilyOneD, // the D models' own, shorter table
};

// How a setter with the apply flag re-applies the channels.
enum class ReApplyRoute : int32_t {
    Virtual,         // ReApplyConfiguration through the virtual table with 0xFFFF
    VirtualLoopback, // the same, with bit 0 cleared while the active shallow loopback is on
    Direct,          // the model's own non-virtual form (its virtual one refuses)
};

// The operations that some instruments have and others lack. A model whose row does not offer
// one answers its operations exactly as the generic instrument does.
enum class Offer : uint32_t {
    CdrClock = 1u << 0,             // clock mode CDR, SetCDRChannelSource, SetCDRdivider
    Ctle = 1u << 1,                 // SetCTLE
    ShallowLoopback = 1u << 2,      // SetShallowLoopback
    NoiseGenerator = 1u << 3,       // the noise line rate, enables, levels, pattern, eye mode, status, bursts
    VgaGain = 1u << 4,              // GetVGAgain
    DefaultConfiguration = 1u << 5, // ResetConfigToDefault
    ConfigurationFile = 1u << 6,    // LoadConfigurationFromFile
};

// The operations a model offers, written as a list of Offer values.
class Offers {
public:
    constexpr Offers(std::initializer_list<Offer> offers) {
        for (Offer offer : offers) {
            bits_ |= static_cast<uint32_t>(offer);
        }
    }
    constexpr bool Has(Offer offer) const { return (bits_ & static_cast<uint32_t>(offer)) != 0; }

private:
    uint32_t bits_ = 0;
};

// A firmware-version threshold: the answer holds when the version is above `above`; -1 means
// "whatever the version".
struct FirmwareAbove {
    int64_t above;
    bool Holds(uint32_t firmwareVersion) const { return static_cast<int64_t>(firmwareVersion) > above; }
};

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
    PatternMap patterns;
    // Firmware-version answers of the instrument core's packet reader and capability decoder.
    FirmwareAbove checksum;          // UseCheckSum
    FirmwareAbove requestAck;        // UseRequestAck
    FirmwareAbove twoByteFecType;    // GetFECTypeBytes: 2 above, else 1
    uint64_t defaultPam4Availability;
    ReApplyRoute reApply;
    Offers offers;
};

const ModelTraits& Traits(ModelId id);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
