/*
 * Implements the AlderEN board model by forwarding each IBert override to a shared body with
 * View(), the ModelView for this object under ModelId::AlderEN. Beside the pattern, enable, clock
 * and error-insertion calls, it routes the noise-generator overrides to their own bodies. Every
 * noise setter discards its apply flag, so a noise setting is handed on the same way whatever the
 * caller asks. The line-rate, clock-source and error-insertion and error-rate calls forward
 * theirs.
 */
#include "models/AlderEN.h"

#include "models/ChannelPatterns.h"
#include "models/ClockSetters.h"
#include "models/ErrorInsertion.h"
#include "models/LineRatePlan.h"
#include "models/ModelQueries.h"
#include "models/NoiseGenerator.h"
#include "models/PatternCodes.h"
#include "models/ReApplyWriter.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderEN::AlderEN(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderEN, true); }
AlderEN::AlderEN() : IBert() { ModelView::Construct(*this, ModelId::AlderEN, false); }
AlderEN::~AlderEN() = default;

// ---- Identity and small operations

bool AlderEN::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderEN::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderEN::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderEN::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderEN::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderEN::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

// Only the frequency is dropped here; source and apply reach SetClockSourceBody.
bool AlderEN::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderEN::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderEN::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderEN::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

bool AlderEN::SetTxPattern(int channel, PatternConfig pattern, bool) {
    // Generator side; the Rx setter below differs only in passing ChannelSide::Checker.
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderEN::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderEN::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

// One EnableBody serves both directions, and the side decides which one is switched.
bool AlderEN::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderEN::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderEN::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderEN::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

// Stop ignores apply, whereas SetErrorInsertion and SetErrorRate forward theirs.
bool AlderEN::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderEN::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool AlderEN::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Noise generator

bool AlderEN::SetNoiseLinerate(double* rate, bool) { return SetNoiseLinerateBody(View(), rate); }

// Noise is switched per channel here, while SetNoiseStatus below takes no channel.
bool AlderEN::EnableNoise(int channel, bool enable, bool) { return EnableNoiseBody(View(), channel, enable); }

bool AlderEN::SetNoiseLevel(int channel, int level, bool) { return SetNoiseLevelBody(View(), channel, level); }

// The noise pattern goes through its own body, apart from the SetTxPattern path used for the main
// generator.
bool AlderEN::SetNoiseTxPattern(int channel, PatternConfig pattern, bool) {
    return SetNoiseTxPatternBody(View(), channel, pattern);
}

bool AlderEN::SetNoiseEyeMode(IBERT_EYEMODE_POPLAR mode, bool) { return SetNoiseEyeModeBody(View(), mode); }

bool AlderEN::SetNoiseStatus(bool enable, bool) { return SetNoiseStatusBody(View(), enable); }

// The burst rate actually set comes back through obtained, which SetNoiseBurstRateBody writes.
bool AlderEN::SetNoiseBurstRate(int channel, double rate, double& obtained, bool) {
    return SetNoiseBurstRateBody(View(), channel, rate, obtained);
}

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
