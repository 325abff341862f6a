/*
 * Implements the MapleE instrument by forwarding each operation to a shared body function, handing
 * it a ModelView built over this object with ModelId::MapleE so the body can take MapleE's row of
 * the model sheet. Tx and Rx operations share one body and differ only by the ChannelSide passed.
 * Of the methods taking an apply flag, only SetLinerate, SetClockSource, SetErrorInsertion and
 * SetErrorRate pass it on; the others drop it, and SetClockSource also drops the frequency.
 */
#include "models/MapleE.h"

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

// Both constructors pass the model id to ModelView::Construct. Only this one, given a connection,
// passes true; the default constructor passes false.
MapleE::MapleE(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::MapleE, true); }
MapleE::MapleE() : IBert() { ModelView::Construct(*this, ModelId::MapleE, false); }
MapleE::~MapleE() = default;

// ---- Identity and small operations

bool MapleE::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool MapleE::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

// The unnamed bool is ignored, here and in GetVGAgain; the value comes only from the read for the
// given channel.
bool MapleE::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool MapleE::GetVGAgain(int channel, int& gain, bool) { return ReadVgaGain(View(), channel, gain); }

// ---- Line rate, clocking and re-apply

bool MapleE::GetClockOut(double& frequency) { return GetClockOutBody(View(), frequency); }

bool MapleE::SetLinerate(double* rate, bool apply) { return SetLinerateBody(View(), rate, apply); }

bool MapleE::SetClockSource(IBERT_CLOCKSOURCE source, bool apply, double) {
    return SetClockSourceBody(View(), source, apply);
}

bool MapleE::SetClockMode(IBERT_CLOCKMODE mode, bool) { return SetClockModeBody(View(), mode); }

bool MapleE::SetDivider(int divider, bool) { return SetDividerBody(View(), divider); }

// MapleE's row selects ReApplyRoute::Direct, so setters with the apply flag re-apply through this
// non-virtual overload rather than the virtual one.
bool MapleE::ReApplyConfiguration(unsigned short mask, unsigned short settle) {
    return ReApplyActiveConfiguration(View(), mask, settle);
}

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

bool MapleE::SetTxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Generator, channel, pattern);
}

bool MapleE::SetRxPattern(int channel, PatternConfig pattern, bool) {
    return SetPatternBody(View(), ChannelSide::Checker, channel, pattern);
}

bool MapleE::SetUserDefinedPattern(int channel, UserDefinedPatternDefinition pattern, bool) {
    return SetUserDefinedPatternBody(View(), channel, pattern);
}

bool MapleE::TxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Generator, channel, enable); }

bool MapleE::RxEnable(int channel, bool enable) { return EnableBody(View(), ChannelSide::Checker, channel, enable); }

bool MapleE::GetTxStatus(int channel, bool* enabled) {
    return GetEnableBody(View(), ChannelSide::Generator, channel, enabled);
}

bool MapleE::GetRxStatus(int channel, bool* enabled) { return GetEnableBody(View(), ChannelSide::Checker, channel, enabled); }

bool MapleE::StopErrorInsertion(int channel, bool) { return StopErrorInsertionBody(View(), channel); }

bool MapleE::SetErrorInsertion(int channel, ErrorStruct setting, bool apply) {
    return SetErrorInsertionBody(View(), channel, setting, apply);
}

bool MapleE::SetErrorRate(int channel, double rate, double& obtained, bool apply) {
    return SetErrorRateBody(View(), channel, rate, obtained, apply);
}

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
