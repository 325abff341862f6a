#ifndef ZT_MODULES_TRANSCEIVERTYPES_H
#define ZT_MODULES_TRANSCEIVERTYPES_H

#include "link/RegisterMap.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// The adapter type word the instrument reports at Reg::kAdapterType. The factory drives 0, 2, negative
// values and anything unnamed below 3 as OSFP, and everything from 4 up as SFP-DD.
enum ADAPTERTYPE : int32_t {
    ADAPTERTYPE_OSFP = 0,
    ADAPTERTYPE_QSFP_DD = 1,
    ADAPTERTYPE_QSFP = 3,
    ADAPTERTYPE_SFP_DD = 4,
};

// How the modules in the daughter cards' cages are driven.
enum DAUGHTERCARDTYPE : int32_t {
    DAUGHTERCARDTYPE_UNKNOWN = -1,
    DAUGHTERCARDTYPE_OSFP = 0,
    DAUGHTERCARDTYPE_QSFP_DD = 1,
};

// One 128-byte window of the module memory map, as GetMSAValues reads it.
enum TRANSCEIVERPAGE : int32_t {
    TRANSCEIVERPAGE_LOWER = 0,    // page 00h, bytes 0-127
    TRANSCEIVERPAGE_UPPER_00 = 1, // page 00h, bytes 128-255
    TRANSCEIVERPAGE_UPPER_01 = 2,
    TRANSCEIVERPAGE_UPPER_02 = 3,
    TRANSCEIVERPAGE_UPPER_03 = 4,
    TRANSCEIVERPAGE_UPPER_10 = 5,
    TRANSCEIVERPAGE_UPPER_11 = 6,
};

// One hardware control signal of the module, driven through the instrument's pin registers.
// Codes 0-4 belong to QSFP-DD modules, 10-13 to OSFP modules; the QSFP-DD signal 2 is active low.
enum HWSIGNALCNTRL : int32_t {
    HWSIGNALCNTRL_QSFP_DD_0 = 0,
    HWSIGNALCNTRL_QSFP_DD_1 = 1,
    HWSIGNALCNTRL_QSFP_DD_2 = 2,
    HWSIGNALCNTRL_QSFP_DD_3 = 3,
    HWSIGNALCNTRL_QSFP_DD_4 = 4,
    HWSIGNALCNTRL_OSFP_10 = 10,
    HWSIGNALCNTRL_OSFP_11 = 11,
    HWSIGNALCNTRL_OSFP_12 = 12,
    HWSIGNALCNTRL_OSFP_13 = 13,
};

// Receiver output amplitude code; only the low four bits reach the module.
enum RXAMPLITUDE : int32_t {
    RXAMPLITUDE_CODE_0 = 0,
    RXAMPLITUDE_CODE_1 = 1,
    RXAMPLITUDE_CODE_2 = 2,
    RXAMPLITUDE_CODE_3 = 3,
    RXAMPLITUDE_CODE_MAX = 15,
};

// Key of a module's address map.
enum FORMFACTOROPERATION : int32_t {
    FORMFACTOR_MAILBOX_BASE = 0, // first register of the two-wire mailbox
    FORMFACTOR_PIN_BASE = 1,     // first register of the control-pin block
};

// An address of the instrument's common space. Further modules of one daughter-card type lie
// Reg::kModulePortStride above the first one's addresses.
enum COMMON_ADDR : int32_t {
    COMMON_ADDR_QSFP_DD_PINS = Reg::kQsfpDdPins,
    COMMON_ADDR_OSFP_PINS = Reg::kOsfpPins,
    COMMON_ADDR_MAILBOX = Reg::kModuleMailbox,
};

// The error statuses a module object leaves for GetErrorStatus.
namespace ModuleStatus {
constexpr int32_t kFailed = 1;
constexpr int32_t kNotSupported = 8;
} // namespace ModuleStatus

namespace ModuleAddress {
// More ports than this is not a believable reading: each port becomes a module object whose
// registers lie a stride further up, and 16 of them already reach far past the module block.
constexpr int kMaxModulePorts = 16;
} // namespace ModuleAddress

// The per-lane control state of a module, read from page 10h in one transfer.
struct TransceiverConfigurationSettings {
    bool dataPathDeInit[16];    // byte 128
    bool txOutputDisable[16];   // byte 130
    bool txPolarityFlip[16];    // byte 129
    bool txSquelchDisable[16];  // byte 131
    bool txForceSquelch[16];    // byte 132
    uint8_t txInputEqualization[16]; // bytes 156-159, one nibble per lane
    bool rxOutputDisable[16];   // byte 138
    bool rxPolarityFlip[16];    // byte 137
    bool rxSquelchDisable[16];  // byte 139
    RXAMPLITUDE rxAmplitude[16]; // bytes 170-173
    uint8_t rxPreCursor[16];    // bytes 162-165
    uint8_t rxPostCursor[16];   // bytes 166-169
};

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
