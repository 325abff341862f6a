#ifndef ZT_CORE_FWOPTIONS_H
#define ZT_CORE_FWOPTIONS_H

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Indexes of the capability words the library tests; the others pass to the host unchanged.
enum FWOPT_WORD : int32_t {
    FWOPT_MONITOR_FLAGS = 1,
    FWOPT_EYE_MODES = 3,
    FWOPT_CLOCK_MODES = 6,
    FWOPT_DIVIDERS_LOW_RATE = 7,
    FWOPT_DIVIDERS_HIGH_RATE = 8,
    FWOPT_CLOCK_SOURCES = 9,
    FWOPT_HISTOGRAM_CHANNELS = 10,
    FWOPT_MONITOR_EXTRA = 11,
    FWOPT_FEC_AVAILABLE = 12,
    FWOPT_DSP_MODES = 13,
    FWOPT_TX_PATTERNS = 20,
    FWOPT_RX_PATTERNS = 21,
    FWOPT_TX_INVERT_CHANNELS = 22,
    FWOPT_FEC_DATA_FORMAT = 23,
    FWOPT_RX_INVERT_CHANNELS = 25,
    FWOPT_NOISE_GENERATOR = 26,
    FWOPT_FEC_MODES_NRZ_LOW = 31,
    FWOPT_FEC_MODES_PAM4_LOW = 32,
    FWOPT_FEC_MODES_NRZ_HIGH = 33,
    FWOPT_FEC_MODES_PAM4_HIGH = 34,
    FWOPT_ERROR_INSERTION_NRZ = 37,
    FWOPT_ERROR_INSERTION_PAM4 = 38,
    FWOPT_SHALLOW_LOOPBACK = 39,
    FWOPT_PAM4_AVAILABILITY = 40,
    FWOPT_ADAPTER_TYPE = 59,
    FWOPT_VGA_CHANNELS = 61,
};

// Values of the FEC data-format word.
constexpr uint64_t kFecFormatSymbolErrors = 1;
constexpr uint64_t kFecFormatExtended = 2;

// How long the capability block (at Reg::kCapabilityBlock) is.
constexpr int kCapabilityBlockSize = 190;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
