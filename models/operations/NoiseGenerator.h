#ifndef ZT_MODELS_OPERATIONS_NOISEGENERATOR_H
#define ZT_MODELS_OPERATIONS_NOISEGENERATOR_H

// The noise generator: a second pattern source that the instrument adds to the transmitted
// signal of each channel whose noise is on. One body per operation for every model that has one,
// with a small row of what differs between them; the apply flags change nothing on the wire: the
// noise line rate and noise eye mode always strobe and re-apply, the others never do.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

bool SetNoiseLinerateBody(const ModelView& m, const double* rate);
bool EnableNoiseBody(const ModelView& m, int channel, bool enable);
bool SetNoiseLevelBody(const ModelView& m, int channel, int level);
bool SetNoiseTxPatternBody(const ModelView& m, int channel, const PatternConfig& pattern);
bool SetNoiseEyeModeBody(const ModelView& m, IBERT_EYEMODE_POPLAR mode);
bool SetNoiseStatusBody(const ModelView& m, bool on);
bool SetNoiseBurstRateBody(const ModelView& m, int channel, double rate, double& obtained);
// A noise amplitude in millivolts through the channel's noise calibration, as the level of the
// channel and of its pair.
bool SetNoiseAmplitudeMvBody(const ModelView& m, int channel, int millivolts, bool apply);

// The noise-generator variants a model's row names: the noise line rate, the burst rate's source,
// the channels, the level check, status on entry and the status setter's tail.
struct NoiseRow;
extern const NoiseRow kNoiseRateBursts;      // the line-rate register; bursts from the noise line rate
extern const NoiseRow kLineRateBursts;       // the line-rate register; bursts from the line rate
extern const NoiseRow kUnwrittenNoiseRate;   // no line-rate register; bursts from the line rate
extern const NoiseRow kPairedNoiseReApplied; // channel pairs, checked levels; the status strobed and re-applied
extern const NoiseRow kPairedNoise;          // channel pairs, checked levels

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
