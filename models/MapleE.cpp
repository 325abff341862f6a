#include "models/MapleE.h"

#include "models/ModelQueries.h"
#include "models/PatternCodes.h"
#include "models/SetterConvention.h"

namespace ZT {
namespace BertAcquisitionManager {

MapleE::MapleE(ztconnection* connection) : IBert(connection) { ModelView::Construct(*this, ModelId::MapleE, true); }
MapleE::MapleE() : IBert() { ModelView::Construct(*this, ModelId::MapleE, false); }
MapleE::~MapleE() = default;

// ---- Identity and small operations

bool MapleE::GetInfo(BoardInfo& info) { return ReadBoardInfo(View(), info); }

bool MapleE::WriteAddress(int address, unsigned short* words, int count) {
    return WriteWords(View(), address, words, count);
}

bool MapleE::GetCDRLock(int channel, int& lock, bool) { return ReadCdrLock(View(), channel, lock); }

bool MapleE::GetVGAgain(int channel, int& gain, bool) { return ReadVgaGain(View(), channel, gain); }

// ---- Line rate, clocking and re-apply

// ---- Signalling, coding and FEC

// ---- Patterns, enables and error insertion

// ---- Calibration, amplitude and taps

// ---- Read-back, whole-configuration apply and defaults

} // namespace BertAcquisitionManager
} // namespace ZT
