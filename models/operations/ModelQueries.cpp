#include "models/operations/ModelQueries.h"

#include "link/CommonBlock.h"
#include "link/ConfigCommonBlock.h"
#include "models/RegisterMap.h"
#include "models/SetterConvention.h"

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
