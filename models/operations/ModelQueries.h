#ifndef ZT_MODELS_OPERATIONS_MODELQUERIES_H
#define ZT_MODELS_OPERATIONS_MODELQUERIES_H

// The small operations the models share: board identity, raw writes, lock and gain reads and
// the firmware-version answers of the instrument core.

#include "models/ModelView.h"

namespace ZT {
namespace BertAcquisitionManager {

bool ReadBoardInfo(const ModelView& m, BoardInfo& info);
bool WriteWords(const ModelView& m, int address, unsigned short* words, int count);
// Neither touches the error status.
bool ReadCdrLock(const ModelView& m, int channel, int& lock);
bool ReadVgaGain(const ModelView& m, int channel, int& gain);

bool AnswerUseCheckSum(const ModelView& m);
bool AnswerUseRequestAck(const ModelView& m);
int32_t AnswerFECTypeBytes(const ModelView& m);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
