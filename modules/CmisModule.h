#ifndef ZT_MODULES_CMISMODULE_H
#define ZT_MODULES_CMISMODULE_H

#include "modules/ITransceiver.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// One control signal of a form factor: its register, a word offset from the pin base.
struct ControlPin {
    HWSIGNALCNTRL pin;
    int offset;
    bool activeLow; // "on" writes 0
};

// What differs between the CMIS form factors; everything else is CmisModule.
struct FormFactor {
    COMMON_ADDR pinBase;
    // The length register of a write header: the byte count, or always 1.
    bool writeLengthIsByteCount;
    const ControlPin* pins;
    int pinCount;
};

extern const FormFactor kOsfpFormFactor;
extern const FormFactor kQsfpDdFormFactor;

// Lane controls of page 10h: one bit per lane, or one nibble per lane from a base byte.
namespace LaneControl {
constexpr uint16_t kPage = 0x10;
constexpr uint16_t kDataPathDeInit = 128;
constexpr uint16_t kTxPolarityFlip = 129;
constexpr uint16_t kTxOutputDisable = 130;
constexpr uint16_t kTxSquelchDisable = 131;
constexpr uint16_t kTxForceSquelch = 132;
constexpr uint16_t kRxPolarityFlip = 137;
constexpr uint16_t kRxOutputDisable = 138;
constexpr uint16_t kRxSquelchDisable = 139;
constexpr uint16_t kTxInputEqualization = 156;
constexpr uint16_t kRxPreCursor = 162;
constexpr uint16_t kRxPostCursor = 166;
constexpr uint16_t kRxAmplitude = 170;
// GetActiveConfiguration reads bytes 128-173 in one transfer.
constexpr uint16_t kFirstByte = 128;
constexpr uint16_t kByteCount = 46;
// A bit field is one byte and a nibble field four: room for eight lanes.
constexpr int kLanesPerField = 8;
} // namespace LaneControl

// The mailbox registers, byte offsets from the mailbox base.
namespace Mailbox {
constexpr int kAddress = 0;
constexpr int kLength = 2;
constexpr int kPage = 4;
constexpr int kBank = 6;
constexpr int kData = 8;
// One module byte travels as one word, and a reply holds at most 1024 bytes.
constexpr int kMaxReadLength = 512;
constexpr int kPageBytes = 128;
} // namespace Mailbox

// The arithmetic of the lane operations, apart from the module traffic.
uint16_t WithLaneBit(uint16_t word, int lane, bool on);
// Replaces the nibble of `lane` (even: bits 0-3, odd: bits 4-7); bits 8-15 come out 0.
uint16_t WithLaneNibble(uint16_t word, int lane, int32_t code);
// The page and first byte a page code reads; false for codes whose page does not fit a byte.
bool PageWindow(int32_t code, uint16_t& page, uint16_t& firstByte);
// Fills `settings` from bytes 128-173 of page 10h (one word per byte): the bool fields for the
// lanes below min(laneCount, 16), the nibble fields for lanes 0-7.
void DecodeActiveConfiguration(const uint16_t* words, int laneCount, TransceiverConfigurationSettings& settings);

// The operations OSFP and QSFP-DD modules share: the two-wire mailbox, read-modify-write of lane
// controls, whole pages, control pins and the external adapter mode. Made for one call on the
// module it serves; keeps nothing.
class CmisModule {
public:
    CmisModule(const ITransceiver& module, const FormFactor& formFactor)
        : module_(module), formFactor_(formFactor) {}

    bool SequentialRead(uint16_t bank, uint16_t page, uint16_t address, uint16_t length, uint16_t* words) const;
    bool SequentialWrite(uint16_t bank, uint16_t page, uint16_t address, uint16_t length,
                         const uint16_t* words) const;
    bool SetLaneBit(uint16_t byte, int32_t lane, bool on) const;
    bool SetLaneCode(uint16_t base, int32_t lane, int32_t code) const;
    bool GetActiveConfiguration(TransceiverConfigurationSettings& settings) const;
    bool GetMSAValues(const TRANSCEIVERPAGE* pages, uint16_t* values, uint8_t count) const;
    bool SetControlPin(HWSIGNALCNTRL pin, bool on) const;
    bool SetExternalAdapterMode(bool on) const;

private:
    // A lane beyond the field would shift out of the byte or address a neighbouring field.
    bool LaneInRange(int32_t lane) const {
        return lane >= 0 && lane < module_.LaneCount() && lane < LaneControl::kLanesPerField;
    }
    bool WriteHeader(int mailbox, uint16_t bank, uint16_t page, uint16_t address, uint16_t length) const;

    const ITransceiver& module_;
    const FormFactor& formFactor_;
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
