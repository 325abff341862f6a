#include "models/AlderB.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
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

bool AlderB::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderB::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderB::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderB::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
