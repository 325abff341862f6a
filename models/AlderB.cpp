/*
 * Implements the AlderB board model by forwarding each IBert override to a shared free function,
 * passing View(), which pairs this object with ModelId::AlderB. The two constructors differ only
 * in whether a connection is given and in the flag handed to ModelView::Construct. Generator and
 * checker operations share one body each, told apart by ChannelSide. Several overrides leave their
 * apply or frequency argument unnamed, so those values never reach the shared code.
 */
#include "models/AlderB.h"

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

AlderB::AlderB(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderB, true); }
AlderB::AlderB() : IBert() { ModelView::Construct(*this, ModelId::AlderB, false); }
AlderB::~AlderB() = default;

// ---- Identity and small operations

bool AlderB::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderB::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

// The trailing flag is unnamed and ignored; the lock value comes only from ReadCdrLock.
bool AlderB::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderB::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderB::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderB::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

bool AlderB::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool AlderB::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

// The frequency argument is dropped, while source and apply are passed on.
bool AlderB::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool AlderB::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool AlderB::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

bool AlderB::ReApplyConfiguration(unsigned short mask) { return ReApplyActiveConfiguration(View(), mask, 0); }

int AlderB::SearchForDivider(double rate) { return SearchForDividerBody(View(), rate); }

bool AlderB::SetCDRChannelSource(int channel) { return SetCdrChannelSourceBody(View(), channel); }

bool AlderB::SetCDRdivider(int divider) { return SetCdrDividerBody(View(), divider); }

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

bool AlderB::SetTxPattern(int channel, PatternConfig pattern, bool) {
    // Generator side. SetRxPattern below makes the same call with ChannelSide::Checker, and both
    // ignore the apply flag.
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool AlderB::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool AlderB::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

// Tx and Rx enable differ only in the side handed to EnableBody; the status readers below pair up
// the same way through GetEnableBody.
bool AlderB::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool AlderB::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool AlderB::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool AlderB::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

// Unlike SetErrorInsertion and SetErrorRate, this ignores its apply flag.
bool AlderB::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool AlderB::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

// obtained is filled by SetErrorRateBody; this wrapper only forwards the reference.
bool AlderB::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
