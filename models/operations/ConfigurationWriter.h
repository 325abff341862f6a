#ifndef ZT_MODELS_OPERATIONS_CONFIGURATIONWRITER_H
#define ZT_MODELS_OPERATIONS_CONFIGURATIONWRITER_H

// A whole configuration written to the instrument in a few requests: the instrument-wide stage
// (FEC registers, line rate, DSP modes, clock and mode registers with the apply strobe), then the
// channel passes. The whole-configuration apply and the default configuration share the stages.

#include "link/CommonBlock.h"
#include "link/ConfigBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/ModelView.h"
#include "models/ShortList.h"

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// Pure: the mode-register word written whole: bits 8 and 11, NRZ, above the rate threshold, Gray
// coding, FEC on and taps mode; every other bit (AFE trim, shallow loopback) clear.
uint16_t WholeModeWord(const ConfigurationSettings& settings, double rateThreshold);

// Bit t: taps mode t.
constexpr uint32_t TapsModeBit(IBERT_TAPSMODE mode) { return 1u << static_cast<int>(mode); }

// Pure: the calibration mode a channel's amplitude counts as calibrated in, or -1.
struct CalibrationCheck {
    int32_t mode;         // the mode in force
    int32_t computed;     // the amplitude the channel's taps give in that mode
    int32_t amplitude;    // the amplitude recorded for the channel
    int32_t minimum;      // the range the recorded amplitude must lie in
    int32_t maximum;
    IBERT_TAPSMODE tapsMode;
    int32_t scalingLevel;
    uint32_t excludedTapsModes = TapsModeBit(_7TAPS); // taps modes whose amplitude is never calibrated
    int32_t calibratedScaling = 80;                   // the scaling level a calibrated amplitude has
};
int32_t CalibratedMode(const CalibrationCheck& check);

// What an operation's calibration-mode decision takes from its model.
struct CalibratedModeRule {
    double modeLimit;           // the rate from which the upper mode holds; 0: the rate threshold
    uint32_t excludedTapsModes;
    int32_t calibratedScaling;
    int32_t fixedMaximum;       // the range is 0 to this; -1: the channel's recorded range
};

// Sets the active calibration mode of channel `c` from its active taps and amplitude by `rule`;
// -1 without a loaded and valid calibration.
void DecideCalibrationMode(const ModelView& m, int c, const CalibratedModeRule& rule);

// How the instrument-wide stage goes on a model.
struct GlobalStage {
    bool fecPattern;                       // the record's FEC pattern reaches both copies (no register)
    bool dspModes;                         // the DSP mode of every channel
    ShortList<int, 2> clockSourceRegisters; // each takes 1 - clockSource
    bool inputFrequency;                   // the input-frequency register after the divider
    bool lineMode;                         // the line mode, by its own operation before the common request
    uint16_t extraModeBits;                // set in the mode word beside the record's
    bool applyStrobe;                      // the apply strobe closes the common request
    bool activeSourceAndMask = true;       // the active copy takes the clock source and FEC link mask
};

// Stores the record's global fields (FEC mode and link mask, the FEC pattern, input frequency
// and line mode where the stage has them, clock source, clock mode, divider, eye mode, Gray
// coding, taps mode) in the pending copy.
void StoreGlobalFields(ConfigurationSettings& pending, const ConfigurationSettings& source, const GlobalStage& stage);

// The instrument-wide stage: stores the global fields of `source` as pending (the line rate aside:
// the caller decides what the pending rate is), then writes the FEC mode byte and link mask, the
// record's line rate, the DSP modes of every channel on `channels` (stored from `source` as they
// are queued; the block keeps them), and the clock-source, clock-mode, divider and mode registers
// (the mode word from the pending rate) with the apply strobe. Each accepted request copies its
// fields into the active copy; the first failed one ends the stage with false. `common` is the
// caller's: it keeps what the last request queued; so does `wide`, the instrument-wide request.
bool WriteGlobalStage(const ModelView& m, CommonBlock& common, ConfigBlock& channels, ConfigCommonBlock& wide,
                      const ConfigurationSettings& source, const GlobalStage& stage);

// Writes the record: stores its global fields as pending, programs the synthesizer where the model
// does, and writes the instrument-wide stage and the channel passes; the flag changes nothing.
bool SetActiveConfigBody(const ModelView& m, const ConfigurationSettings& record);

// The whole-apply variants a model's row names.
struct ApplyRow;
extern const ApplyRow kFamilyOneApply;           // the Si5346 for the clock output; taps one by one
extern const ApplyRow kFamilyOneNoiseApply;      // the same with every noise register
extern const ApplyRow kFecPatternKeptApply;      // the FEC pattern kept; three taps as one block
extern const ApplyRow kThreeTapsBlockApply;      // three taps as one block
extern const ApplyRow kLmxApply;                 // the LMX stage; a second pass with every noise register
extern const ApplyRow kLineRateSynthesizerApply; // the Si5346 for the line rate; one whole pass
extern const ApplyRow kSplitTwiceApply;          // split after channels 4 and 8; noise while on
extern const ApplyRow kUncodedNoiseFailsApply;   // a pattern without a noise code fails the apply
extern const ApplyRow kSixteenChannelApply;      // sixteen channels in groups of eight
extern const ApplyRow kFixedSwitchApply;         // calibrated from a fixed 60 Gb/s
extern const ApplyRow kFamilyThreeClosingApply;  // family three, closing with the clock mode again
extern const ApplyRow kFamilyThreeApply;

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
