#include "models/AlderEN.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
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

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Noise generator

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
