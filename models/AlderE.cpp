#include "models/AlderE.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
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

bool AlderE::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderE::UseCheckSum() { return AnswerUseCheckSum(View()); }

int32_t AlderE::GetFECTypeBytes() { return AnswerFECTypeBytes(View()); }

bool AlderE::UseRequestAck() { return AnswerUseRequestAck(View()); }

// ---- Line rate, clocking and re-apply

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
