#ifndef ZT_MODELS_OPERATIONS_CONFIGURATIONWRITER_H
#define ZT_MODELS_OPERATIONS_CONFIGURATIONWRITER_H

// A whole configuration written to the instrument in a few requests: the instrument-wide stage
// (FEC registers, line rate, DSP modes, clock and mode registers with the apply strobe), then the
// channel stage. The whole-configuration apply and the default configuration share the stages.

#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "models/ModelView.h"

#include <cstdint>
#include <functional>

namespace ZT {
namespace BertAcquisitionManager {

// Pure: the mode-register word written whole: bits 8 and 11, NRZ, above the rate threshold, Gray
// coding, FEC on and taps mode; every other bit (AFE trim, shallow loopback) clear.
uint16_t WholeModeWord(const ConfigurationSettings& settings, double rateThreshold);

// Pure: the calibration mode a channel's amplitude counts as calibrated in, or -1.
struct CalibrationCheck {
    int32_t mode;         // the mode in force
    int32_t computed;     // the amplitude the channel's taps give in that mode
    int32_t amplitude;    // the amplitude recorded for the channel
    int32_t minimum;      // the range the recorded amplitude must lie in
    int32_t maximum;
    IBERT_TAPSMODE tapsMode;
    int32_t scalingLevel;
};
int32_t CalibratedMode(const CalibrationCheck& check);

// Sets the active calibration mode of channel `c` from its active taps and amplitude, against the
// range `minimum`..`maximum`; -1 without a loaded and valid calibration.
void DecideCalibrationMode(const ModelView& m, int c, int32_t minimum, int32_t maximum);

// Stores the record's global fields (FEC mode and link mask, the FEC pattern when asked, clock
// source, clock mode, divider, eye mode, Gray coding, taps mode) in the pending copy.
void StoreGlobalFields(ConfigurationSettings& pending, const ConfigurationSettings& source, bool fecPattern);

// Queues one word (the low 16 bits of `value`) at register `reg` of channel `c`.
void QueueChannelWord(ConfigBlock& block, int reg, int c, int32_t value);

// The instrument-wide stage: stores the global fields of `source` (the line rate aside, which the
// caller stored before programming the synthesizer) as pending, then writes from the pending copy
// the FEC mode byte and link mask, the line-rate register, the DSP modes of every channel (stored
// from `source` as they are queued), and the clock-source, clock-mode, divider and mode registers
// with the apply strobe. Each accepted request copies its fields into the active copy; the first failed
// one ends the stage with false. `common` is the caller's: it keeps what the last request queued.
bool WriteGlobalStage(const ModelView& m, CommonBlock& common, const ConfigurationSettings& source,
                      bool fecPattern);

// The channel stage: `queue` adds each channel's writes; the block goes out after channel 4 (when
// more follow) and after the last channel, or, with `sendEachChannel`, after every channel and
// emptied only after channel 4, each send `pauseMs` after a pause. `accepted` hears the channels
// of each accepted send. False at the first failed send.
bool WriteChannelStage(const ModelView& m, bool sendEachChannel, long pauseMs,
                       const std::function<void(ConfigBlock&, int)>& queue,
                       const std::function<void(int first, int last)>& accepted);

// Stores the record's global fields as pending, programs the synthesizer and writes both stages;
// the flag changes nothing.
bool SetActiveConfigBody(const ModelView& m, const ConfigurationSettings& record);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
