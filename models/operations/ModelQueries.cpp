/*
 * Carries out the small queries and writes that the models share. Each call gets a ModelView,
 * which gives it the connection, the model's traits and the instrument object through m.self. Each
 * ReceiverQueryRow puts together, for one family of models, a CDR-lock form, a histogram layout
 * with its pause, whether reads set the failed status first, and the three operations the model
 * exposes. ReadCdrLock and ReadHistogramBody look up the model's row by its id to decide whether
 * to set the status, and read the layout or lock form from the view's traits.
 */
#include "models/operations/ModelQueries.h"

#include "core/HistogramRead.h"
#include "core/Pacing.h"
#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "link/RegisterMap.h"
#include "models/SetterConvention.h"

#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// The qualified call reaches the IBert base implementation directly rather than dispatching back
// to an override; a model with elnAlways never makes that call.
bool GetELNStatusBody(const ModelView& m) { return m.traits.elnAlways || m.self->IBert::GetELNStatus(); }

bool ReadBoardInfo(const ModelView& m, BoardInfo& info) {
    m.Report(kStatusFailed);
    CommonBlock block(m.connection);
    return block.GetInfo(info);
}

bool WriteWords(const ModelView& m, int address, unsigned short* words, int count) {
    m.Report(kStatusFailed);
    // A null buffer passes when count is 0, so an empty write block is still framed and sent; only
    // a null buffer with words to write is refused.
    if (words == nullptr && count > 0) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    // Both framings add one block at offset 0; Send runs only when the block was accepted, because
    // && stops at the first false.
    if (m.traits.rawWrites == RawWriteFraming::Configuration) {
        ConfigCommonBlock block(m.connection);
        return block.AddWriteBlock(address, words, count, 0) && block.Send();
    }
    CommonBlock block(m.connection);
    return block.AddWriteBlock(address, words, count, 0) && block.Send();
}

namespace {

// 256 bins a channel: the 96 beyond the first 160 lie in the area eight channels on.
const std::vector<HistogramBlock> kSplitHistogram{{0, kHistogramRecordBins}, {8, 96}};

// These adapters fit a model's own reads, or the IBert base's, to the row's operation shape; the
// own variants ignore the trailing flag.
bool OwnLockByte(const ModelView& m, int channel, int& lock, bool) { return ReadCdrLock(m, channel, lock); }
bool GenericLockByte(const ModelView& m, int channel, int& lock, bool flag) {
    return m.self->IBert::GetCDRLock(channel, lock, flag);
}
bool OwnLockFlag(const ModelView& m, int channel, bool& locked, bool) { return ReadCdrLockFlag(m, channel, locked); }
bool GenericLockFlag(const ModelView& m, int channel, bool& locked, bool flag) {
    return m.self->IBert::GetCDRLock(channel, locked, flag);
}
bool OwnHistogram(const ModelView& m, int channel, unsigned int* bins) { return ReadHistogramBody(m, channel, bins); }
bool GenericHistogram(const ModelView& m, int channel, unsigned int* bins) {
    return m.self->IBert::ReadHistogramData(channel, bins);
}

} // namespace

// With a null histogram layout the own histogram read has nothing to read, so this row uses the
// generic histogram operation. Only the split-histogram row pauses, 100 ms after each read.
const ReceiverQueryRow kCoreReceiverQueries{CdrLockForm::Byte, nullptr, 0, false,
                                            OwnLockByte, GenericLockFlag, GenericHistogram};
const ReceiverQueryRow kOneBlockReceiverQueries{CdrLockForm::Byte, &SingleHistogramBlock(), 0, false,
                                                OwnLockByte, GenericLockFlag, OwnHistogram};
const ReceiverQueryRow kSplitHistogramReceiverQueries{CdrLockForm::Byte, &kSplitHistogram, 100, false,
                                                      OwnLockByte, GenericLockFlag, OwnHistogram};
const ReceiverQueryRow kLockFlagReceiverQueries{CdrLockForm::Flag, &SingleHistogramBlock(), 0, false,
                                                GenericLockByte, OwnLockFlag, OwnHistogram};
const ReceiverQueryRow kReportingReceiverQueries{CdrLockForm::Byte, &SingleHistogramBlock(), 0, true,
                                                 OwnLockByte, GenericLockFlag, OwnHistogram};
const ReceiverQueryRow kReportingAnyLockReceiverQueries{CdrLockForm::FlagAny, &SingleHistogramBlock(), 0, true,
                                                        GenericLockByte, OwnLockFlag, OwnHistogram};

namespace {

const ReceiverQueryRow& ReceiverQueries(ModelId model) { return *Traits(model).receiverQueries; }

// Whether the model's lock and histogram reads set status 1 on entry, so that a failed read
// reports itself rather than what an earlier call left.
bool ReadsReportOnEntry(ModelId model) { return ReceiverQueries(model).statusOnEntry; }

} // namespace

bool ReadCdrLock(const ModelView& m, int channel, int& lock) {
    // The status is set before the channel check, so even a refused channel leaves a reporting
    // model showing failed.
    if (ReadsReportOnEntry(m.traits.id)) {
        m.self->errorStatus = kStatusFailed;
    }
    if (channel < 0 || channel >= kMaxChannels) {
        return false;
    }
    CommonBlock block(m.connection);
    unsigned char reply[1] = {};
    int length = 0;
    // Reads one byte at kCdrLock plus the channel; lock keeps the caller's value when the request
    // or the reply fails.
    if (!block.AddReadBlock(Reg::kCdrLock + channel, 1, 0) || !block.GetResponse(reply, length)) {
        return false;
    }
    lock = reply[0];
    return true;
}

bool ReadCdrLockFlag(const ModelView& m, int channel, bool& locked) {
    int lock = 0;
    if (!ReadCdrLock(m, channel, lock)) {
        return false;
    }
    // For example, a byte of 2 reads as locked under FlagAny but as not locked under Flag.
    locked = m.traits.receiverQueries->cdrLock == CdrLockForm::FlagAny ? lock != 0 : lock == 1;
    return true;
}

bool ReadHistogramBody(const ModelView& m, int channel, unsigned int* bins) {
    if (ReadsReportOnEntry(m.traits.id)) {
        m.self->errorStatus = kStatusFailed;
    }
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (bins == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    const ReceiverQueryRow& row = *m.traits.receiverQueries;
    // The pause runs after the read whatever its outcome, and the read's result is returned only
    // after it.
    const bool read = ReadHistogramBlocks(m.connection, *row.histogram, channel, bins);
    if (row.histogramPauseMs > 0) {
        PauseMilliseconds(row.histogramPauseMs);
    }
    return read;
}

bool AnswerUseCheckSum(const ModelView& m) {
    // The answer follows the firmware version stored in boardInformation at the time of the call.
    return m.traits.checksum.Holds(m.self->boardInformation.firmwareVersion);
}

bool AnswerUseRequestAck(const ModelView& m) {
    return m.traits.requestAck.Holds(m.self->boardInformation.firmwareVersion);
}

int32_t AnswerFECTypeBytes(const ModelView& m) {
    return m.traits.twoByteFecType.Holds(m.self->boardInformation.firmwareVersion) ? 2 : 1;
}

bool ReadReadiness(const ModelView& m) {
    m.Report(kStatusFailed);
    uint16_t ready = 0;
    // Only a word of exactly 1 counts as ready; a successful read of 2 still gives false.
    return ReadCommonWord(m, Reg::kReady, ready, 1) && ready == 1;
}

bool WriteMonitorClockChannel(const ModelView& m, int channel) {
    // Only the low 16 bits are kept: 65537 writes 1.
    return WriteCommonWords(m, {{Reg::kMonitorClockChannel, static_cast<unsigned short>(channel & 0xFFFF)}});
}

void SetAdapterChannels(const ModelView& m, ADAPTERTYPE adapter) {
    struct Counts {
        int adapter, channels, fecLinks;
    };
    // Adapter 3 gives 4 channels and 4 links, 4 gives 8 and 1, and 6 gives 2 and 2; any other
    // adapter keeps the defaults of 8 and 8 set just above.
    static const Counts kByAdapter[] = {{3, 4, 4}, {4, 8, 1}, {6, 2, 2}};
    m.self->numberOfChannels = 8;
    m.self->numberOfFECLinks = 8;
    for (const Counts& row : kByAdapter) {
        if (row.adapter == adapter) {
            m.self->numberOfChannels = row.channels;
            m.self->numberOfFECLinks = row.fecLinks;
        }
    }
}

bool StartRxAutodetect(const ModelView& m, int channel) {
    // The write happens only after GuardChannel accepts the channel.
    return GuardChannel(m, channel) && WriteChannelWord(m, Reg::kRxAutodetect, channel, 1);
}

bool SelectBerPerChannel(const ModelView& m) { return WriteChannelWord(m, Reg::kBerPerChannel, 0, 1); }

bool ReadBerReady(const ModelView& m, bool* flags) {
    if (flags == nullptr) {
        m.self->errorStatus = kStatusFailed;
        return false;
    }
    uint16_t ready = 0;
    if (!ReadCommonWord(m, Reg::kBerReady, ready, 1)) {
        return false;
    }
    // For example, a word of 0x05 sets flags[0] and flags[2] and clears the other six; bits above
    // 7 are ignored, and flags must hold eight entries.
    for (int channel = 0; channel < 8; ++channel) {
        flags[channel] = ((ready >> channel) & 1u) != 0;
    }
    return true;
}

bool ReadEnabledChannels(const ModelView& m, unsigned short& mask) {
    uint16_t word = 0;
    if (!ReadCommonWord(m, Reg::kBerChannelMask, word)) {
        return false;
    }
    // For example, a word of 0x1234 gives a mask of 0x34.
    mask = static_cast<unsigned short>(word & 0xFF);
    return true;
}

bool ReadBerSetupFinished(const ModelView& m) {
    uint16_t finished = 0;
    // The result reflects only whether the read succeeded; the value read back is not checked.
    return ReadCommonWord(m, Reg::kBerSetupFinished, finished, 1);
}

} // namespace BertAcquisitionManager
} // namespace ZT
