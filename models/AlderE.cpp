/*
 * Implements the AlderE board model as thin forwarding: every override calls a shared body with
 * View(), the ModelView for this object under ModelId::AlderE. The behaviour lives in those
 * bodies, and this file only picks which one and which ChannelSide. Construction hands
 * ModelView::Construct a flag telling whether a connection was given. Apply flags are forwarded
 * for line rate, clock source, error insertion and error rate, and dropped by the other setters
 * that take one.
 */
#include "models/AlderE.h"

#include "models/ChannelPatterns.h"
#include "models/ClockSetters.h"
#include "models/ErrorInsertion.h"
#include "models/LineRatePlan.h"
#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
#include "models/ReApplyWriter.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderE::AlderE(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderE, true); }
AlderE::AlderE() : IBert() { ModelView::Construct(*this, ModelId::AlderE, false); }
AlderE::~AlderE() = default;

// ---- Identity and small operations

bool AlderE::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderE::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

// The third argument is unnamed, so it never affects the lock read.
bool AlderE::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderE::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderE::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderE::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderE::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderE::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool AlderE::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

// Clock mode and divider discard the apply argument; their bodies receive only the value.
bool AlderE::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderE::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderE::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

bool AlderE::SetTxPattern(int channel, PatternConfig pattern, bool) {
    // Tx and Rx patterns use the same body, told apart by ChannelSide, and the apply flag is not
    // passed on.
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderE::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderE::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool AlderE::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderE::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderE::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

// Reports through the caller's pointer, which GetEnableBody writes for the checker side.
bool AlderE::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool AlderE::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderE::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

// The rate achieved comes back through obtained, which SetErrorRateBody fills.
bool AlderE::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
