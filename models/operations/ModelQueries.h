#ifndef ZT_MODELS_OPERATIONS_MODELQUERIES_H
#define ZT_MODELS_OPERATIONS_MODELQUERIES_H

// The small operations the models share: board identity, raw writes, the lock read, the
// firmware-version answers of the instrument core, instrument readiness, the monitor-clock
// channel, adapter channel counts, and the receiver detection and BER firmware hand-shake.

#include "core/HistogramRead.h"
#include "models/ModelView.h"
#include "models/OperationGroups.h"
#include "modules/TransceiverTypes.h"

namespace ZT {
namespace BertAcquisitionManager {

bool ReadBoardInfo(const ModelView& m, BoardInfo& info);
// The ELN flag, or true whatever it says on the models that always answer so.
bool GetELNStatusBody(const ModelView& m);
// One write block in the model's raw-write framing.
bool WriteWords(const ModelView& m, int address, unsigned short* words, int count);
// The CDR lock byte of a channel, as the byte (0-255) or as a flag (1: locked; a byte of any other
// value: not locked, and still an answer). Only the models whose reads report set status 1
// first; the others leave it alone.
bool ReadCdrLock(const ModelView& m, int channel, int& lock);
bool ReadCdrLockFlag(const ModelView& m, int channel, bool& locked);

// Which form of the CDR-lock query a model answers.
enum class CdrLockForm : int32_t {
    Byte,
    Flag,     // locked on a byte of 1
    FlagAny,  // locked on any byte but 0
};

// The receiver-query variants a model's row names: the lock form, the histogram layout with the
// pause after a read, and whether the reads set status 1 first. The lock query of the form the
// model does not answer, and the histogram read of a model without a layout of its own, are the
// generic instrument's.
struct ReceiverQueryRow {
    CdrLockForm cdrLock;
    const std::vector<HistogramBlock>* histogram; // null: the instrument core's own read
    int32_t histogramPauseMs;                    // after every read, whatever its outcome
    bool statusOnEntry;                          // the lock and own histogram reads set 1 first
    GroupOperation<int, int&, bool> getCdrLockByte;
    GroupOperation<int, bool&, bool> getCdrLockFlag;
    GroupOperation<int, unsigned int*> readHistogramData;
};
extern const ReceiverQueryRow kCoreReceiverQueries;          // lock byte; the instrument core's histogram read
extern const ReceiverQueryRow kOneBlockReceiverQueries;      // lock byte; one histogram block a channel
extern const ReceiverQueryRow kSplitHistogramReceiverQueries; // lock byte; 256 bins in two areas, then a pause
extern const ReceiverQueryRow kLockFlagReceiverQueries;      // locked on a byte of 1; one block
extern const ReceiverQueryRow kReportingReceiverQueries;     // lock byte; one block; status 1 first
extern const ReceiverQueryRow kReportingAnyLockReceiverQueries; // locked on any byte but 0; one block; status 1 first

// The model's own histogram layout is read so, then pauses where the model does. Like the
// instrument core's read, the models whose reads report set status 1 first; the others leave it
// alone.
bool ReadHistogramBody(const ModelView& m, int channel, unsigned int* bins);

bool AnswerUseCheckSum(const ModelView& m);
bool AnswerUseRequestAck(const ModelView& m);
int32_t AnswerFECTypeBytes(const ModelView& m);

// The ready byte reads 1; false also when the read fails. A family that reports leaves 1.
bool ReadReadiness(const ModelView& m);
// The low 16 bits of `channel` to the monitor-clock channel register. No status.
bool WriteMonitorClockChannel(const ModelView& m, int channel);
// The channel and FEC-link counts that follow the adapter found at connection time.
void SetAdapterChannels(const ModelView& m, ADAPTERTYPE adapter);

// The receiver pattern detection and the BER firmware hand-shake. None touches the configuration
// or, beyond refusing a channel outside the records (4) or a null pointer (1), the status.
bool StartRxAutodetect(const ModelView& m, int channel);
bool SelectBerPerChannel(const ModelView& m);
// Bit c of the BER-ready byte into flags[c], c = 0 to 7.
bool ReadBerReady(const ModelView& m, bool* flags);
// The low byte of the BER channel mask word; `mask` keeps its value when the read fails.
bool ReadEnabledChannels(const ModelView& m, unsigned short& mask);
bool ReadBerSetupFinished(const ModelView& m);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
