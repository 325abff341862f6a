#include "models/AlderD.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

AlderD::AlderD(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::AlderD, true); }
AlderD::AlderD() : IBert() { ModelView::Construct(*this, ModelId::AlderD, false); }
AlderD::~AlderD() = default;

// ---- Identity and small operations

bool AlderD::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool AlderD::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool AlderD::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool AlderD::UseRequestAck() { return AnswerUseRequestAck(View()); }

unsigned short AlderD::GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) {
    return FamilyOneDPatternCode(pattern, generator);
}

IBERT_PATTERNTYPE AlderD::GetPatternType(unsigned short code, bool generator) {
    return FamilyOneDPatternType(code, generator);
}

uint64_t AlderD::GetDefaultPAM4Availability() { return View().traits.defaultPam4Availability; }

// ---- Line rate, clocking and re-apply

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
