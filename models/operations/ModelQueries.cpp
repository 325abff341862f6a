#include "models/operations/ModelQueries.h"

#include "core/HistogramRead.h"
#include "core/Pacing.h"
#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"

#include <cstddef>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

bool ReadBoardInfo(const ModelView& m, BoardInfo& info) {
    m.Report(kStatusFailed);
    CommonBlock block(m.connection);
    return block.GetInfo(info);
}

bool WriteWords(const ModelView& m, int address, unsigned short* words, int count) {
    m.Report(kStatusFailed);
    if (words == nullptr && count > 0) {
        m.errorStatus = kStatusFailed;
        return false;
    }
    if (m.traits.rawWrites == RawWriteFraming::Configuration) {
        ConfigCommonBlock block(m.connection);
        return block.AddWriteBlock(address, words, count, 0) && block.Send();
    }
    CommonBlock block(m.connection);
    return block.AddWriteBlock(address, words, count, 0) && block.Send();
}

bool ReadCdrLock(const ModelView& m, int channel, int& lock) {
    if (channel < 0 || channel >= kMaxChannels) {
        return false;
    }
    CommonBlock block(m.connection);
    unsigned char reply[1] = {};
    int length = 0;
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
    locked = lock == 1;
    return true;
}

namespace {

struct ReceiverQueryRow {
    ModelId model;
    CdrLockForm cdrLock;
    const std::vector<HistogramBlock>* histogram; // null: the instrument core's own read
    int32_t histogramPauseMs;                    // after every read, whatever its outcome
};

// Cedar keeps 256 bins a channel: the 96 beyond the first 160 lie in the area eight channels on.
const std::vector<HistogramBlock> kCedarHistogram{{0, kHistogramRecordBins}, {8, 96}};

const ReceiverQueryRow kReceiverQueries[] = {
    // model, CDR lock, histogram blocks, pause after a histogram read
    {ModelId::AlderB, CdrLockForm::Byte, nullptr, 0},
    {ModelId::AlderD, CdrLockForm::Byte, nullptr, 0},
    {ModelId::AlderE, CdrLockForm::Byte, nullptr, 0},
    {ModelId::AlderEN, CdrLockForm::Byte, nullptr, 0},
    {ModelId::BirchB, CdrLockForm::Byte, nullptr, 0},
    {ModelId::MapleD, CdrLockForm::Byte, nullptr, 0},
    {ModelId::MapleE, CdrLockForm::Byte, nullptr, 0},
    {ModelId::BirchE, CdrLockForm::Byte, &SingleHistogramBlock(), 0},
    {ModelId::Cedar, CdrLockForm::Byte, &kCedarHistogram, 100},
    {ModelId::HazelEL, CdrLockForm::Byte, &SingleHistogramBlock(), 0},
    {ModelId::MapleELN, CdrLockForm::Byte, &SingleHistogramBlock(), 0},
    {ModelId::SpruceFX, CdrLockForm::Flag, &SingleHistogramBlock(), 0},
    {ModelId::AlderXF, CdrLockForm::Byte, &SingleHistogramBlock(), 0},
};

constexpr std::size_t kModelCount = static_cast<std::size_t>(ModelId::AlderXF) + 1;
static_assert(sizeof(kReceiverQueries) / sizeof(kReceiverQueries[0]) == kModelCount, "one row per model");

const ReceiverQueryRow& ReceiverQueries(ModelId model) { return kReceiverQueries[static_cast<int32_t>(model)]; }

} // namespace

CdrLockForm CdrLockFormOf(ModelId model) { return ReceiverQueries(model).cdrLock; }

bool HasOwnHistogram(ModelId model) { return ReceiverQueries(model).histogram != nullptr; }

bool ReadHistogramBody(const ModelView& m, int channel, unsigned int* bins) {
    if (!GuardChannel(m, channel)) {
        return false;
    }
    if (bins == nullptr) {
        m.errorStatus = kStatusFailed;
        return false;
    }
    const ReceiverQueryRow& row = ReceiverQueries(m.traits.id);
    const bool read = ReadHistogramBlocks(m.connection, *row.histogram, channel, bins);
    if (row.histogramPauseMs > 0) {
        PauseMilliseconds(row.histogramPauseMs);
    }
    return read;
}

bool AnswerUseCheckSum(const ModelView& m) {
    return m.traits.checksum.Holds(m.board.firmwareVersion);
}

bool AnswerUseRequestAck(const ModelView& m) {
    return m.traits.requestAck.Holds(m.board.firmwareVersion);
}

int32_t AnswerFECTypeBytes(const ModelView& m) {
    return m.traits.twoByteFecType.Holds(m.board.firmwareVersion) ? 2 : 1;
}

bool ReadReadiness(const ModelView& m) {
    m.Report(kStatusFailed);
    uint16_t ready = 0;
    return ReadCommonWord(m, Reg::kReady, ready, 1) && ready == 1;
}

bool WriteMonitorClockChannel(const ModelView& m, int channel) {
    return WriteCommonWords(m, {{Reg::kMonitorClockChannel, static_cast<unsigned short>(channel & 0xFFFF)}});
}

void SetAdapterChannels(const ModelView& m, ADAPTERTYPE adapter) {
    struct Counts {
        int adapter, channels, fecLinks;
    };
    static const Counts kByAdapter[] = {{3, 4, 4}, {4, 8, 1}, {6, 2, 2}};
    m.channels = 8;
    m.fecLinks = 8;
    for (const Counts& row : kByAdapter) {
        if (row.adapter == adapter) {
            m.channels = row.channels;
            m.fecLinks = row.fecLinks;
        }
    }
}

bool StartRxAutodetect(const ModelView& m, int channel) {
    return GuardChannel(m, channel) && WriteChannelWord(m, Reg::kRxAutodetect, channel, 1);
}

bool SelectBerPerChannel(const ModelView& m) { return WriteChannelWord(m, Reg::kBerPerChannel, 0, 1); }

bool ReadBerReady(const ModelView& m, bool* flags) {
    if (flags == nullptr) {
        m.errorStatus = kStatusFailed;
        return false;
    }
    uint16_t ready = 0;
    if (!ReadCommonWord(m, Reg::kBerReady, ready, 1)) {
        return false;
    }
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
    mask = static_cast<unsigned short>(word & 0xFF);
    return true;
}

bool ReadBerSetupFinished(const ModelView& m) {
    uint16_t finished = 0;
    return ReadCommonWord(m, Reg::kBerSetupFinished, finished, 1);
}

} // namespace BertAcquisitionManager
} // namespace ZT
