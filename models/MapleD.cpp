#include "models/MapleD.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

MapleD::MapleD(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::MapleD, true); }
MapleD::MapleD() : IBert() { ModelView::Construct(*this, ModelId::MapleD, false); }
MapleD::~MapleD() = default;

// ---- Identity and small operations

bool MapleD::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool MapleD::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool MapleD::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

unsigned short MapleD::GetPatternData(IBERT_PATTERNTYPE pattern, bool generator) {
    return FamilyOneDPatternCode(pattern, generator);
}

IBERT_PATTERNTYPE MapleD::GetPatternType(unsigned short code, bool generator) {
    return FamilyOneDPatternType(code, generator);
}

uint64_t MapleD::GetDefaultPAM4Availability() { return View().traits.defaultPam4Availability; }

// ---- Line rate, clocking and re-apply

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
