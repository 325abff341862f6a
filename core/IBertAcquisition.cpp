// A BER acquisition on the instrument object: channel mask, start and stop, packet capture and
// parsing with the FEC completion, and the queue the host collects snapshots from.
#include "core/FEC_SERPacketFramesParsing.h"
#include "core/FWOptions.h"
#include "core/IBERMeasurementParser.h"
#include "core/IBert.h"
#include "core/MemoryLocker.h"
#include "core/PacketFramesParsing.h"
#include "link/CommonBlock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace ZT {
namespace BertAcquisitionManager {

namespace {

constexpr int kPacketAttempts = 3;
// A misbehaving instrument that always announces more data cannot hold one capture forever.
constexpr int kMaxPacketsPerCapture = 64;

// Payload rate and codeword length of a FEC mode, for the bits a read's codewords represent.
struct FecRate {
    double payloadGbps; // 0: outside the table (one lane, one bit per codeword)
    uint32_t codewordBits;
};

FecRate FecRateOf(IBERT_FECMODE mode) {
    switch (mode) {
    case 0: return {400, 5440};
    case 1: case 2: case 51: return {200, 5440};
    case 3: case 4: case 5: case 48: return {100, 5440};
    case 6: case 47: return {100, 5280};
    case 7: case 8: case 45: return {50, 5440};
    case 9: case 44: return {50, 5280};
    case 10: case 41: return {25, 5280};
    case 11: case 42: return {25, 5440};
    case 40: return {25, 1280};
    case 43: return {50, 1280};
    case 46: return {100, 1280};
    case 49: return {200, 1280};
    case 50: return {200, 5280};
    default: return {0, 1};
    }
}

// Group count of the FEC/SER splitter for a mode and board.
int GroupCount(IBERT_FECMODE mode, uint16_t boardId) {
    if (mode > 26 || (mode == 3 && (boardId == 8121 || boardId == 8122)) || (mode == 7 && boardId == 8121)) {
        return 8;
    }
    return 2;
}

// One packet's frames with the channel list they were written for.
struct PacketFrames {
    std::vector<int32_t> channels;
    std::vector<std::vector<unsigned char>> frames;
};

class QueueLock {
public:
    explicit QueueLock(std::mutex& mutex) : mutex_(&mutex) { MemoryLocker::AcquireLock(mutex_); }
    ~QueueLock() { MemoryLocker::ReleaseLock(mutex_); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    std::mutex* mutex_;
};

} // namespace

bool IBert::ConfigureBERChannels(unsigned short mask) {
    errorStatus = kStatusFailed;
    ReadFWOptions(nullptr, false);
    if (activeConfig.fecEnabled && fwOptionWords[FWOPT_FEC_DATA_FORMAT] != kFecFormatExtended) {
        return true; // the instrument measures FEC per link itself
    }
    return CommonBlock(connection).ConfigureBER(mask);
}

bool IBert::StartBERCapture() {
    errorStatus = kStatusFailed;
    acquisitionRunning = CommonBlock(connection).StartBER(true);
    return acquisitionRunning;
}

bool IBert::getDataAcquireStatus() {
    errorStatus = kStatusFailed;
    return acquisitionRunning;
}

PacketContent IBert::GetBERPacket() {
    ReadFWOptions(nullptr, false);
    const IBERT_FECMODE mode = activeConfig.fecMode;
    std::unique_ptr<IPacketFramesParsing> splitter;
    if (mode != FEC_DISABLED && fwOptionWords[FWOPT_FEC_DATA_FORMAT] == kFecFormatSymbolErrors) {
        splitter = std::make_unique<FEC_SERPacketFramesParsing>();
    } else {
        splitter = std::make_unique<PacketFramesParsing>();
    }
    const int groups = GroupCount(mode, boardInformation.boardId);

    PacketContent result;
    result.status = IPacketFramesParsing::kInvalid;
    int sequence = -1;
    unsigned char packet[IPacketFramesParsing::kPacketSize];
    for (int attempt = 0; attempt < kPacketAttempts; ++attempt) {
        CommonBlock block(connection);
        // Every attempt repeats the same request: the sequence number is kept.
        if (block.ReadBERPacket(packet, sequence) == 0) {
            // No reply within the time-out: the instrument is gone, and each retry would only
            // wait out another time-out.
            captureLostInstrument = true;
            break;
        }
        IPacketFramesParsing::ParsingSettings settings;
        settings.useCheckSum = UseCheckSum();
        settings.useRequestAck = UseRequestAck();
        settings.requestSequence = sequence;
        result = splitter->ParsePacket(packet, IPacketFramesParsing::kPacketSize, settings, groups);
        if (result.status == IPacketFramesParsing::kAcknowledgeMismatch && block.ReceiveBuffer(packet)) {
            // The reply that was meant for this request, split the same way as the first.
            result = splitter->ParsePacket(packet, IPacketFramesParsing::kPacketSize, settings, groups);
        }
        if ((result.status != IPacketFramesParsing::kInvalid &&
             result.status != IPacketFramesParsing::kAcknowledgeMismatch) ||
            CaptureAborted()) {
            break;
        }
    }
    return result;
}

bool IBert::CaptureBERData(std::vector<MeasurementsData>& batch) {
    errorStatus = kStatusFailed;
    captureLostInstrument = false;
    std::vector<PacketFrames> packets;
    bool validSeen = false;
    for (int reads = 1;; ++reads) {
        PacketContent packet = GetBERPacket();
        if (packet.status == IPacketFramesParsing::kValid) {
            validSeen = true;
            if (!packet.frames.empty()) {
                packets.push_back(PacketFrames{std::move(packet.channels), std::move(packet.frames)});
            }
        }
        const bool running = getDataAcquireStatus();
        if (!validSeen) {
            return false; // running or not, nothing to parse: the batch stays as it was
        }
        if (!running || packet.moreData == 0 || reads >= kMaxPacketsPerCapture || CaptureAborted()) {
            break;
        }
    }

    batch.clear();
    size_t frames = 0;
    for (const PacketFrames& packet : packets) {
        frames += packet.frames.size();
    }
    batch.reserve(frames);
    ReadFWOptions(nullptr, false);
    std::unique_ptr<IBERMeasurementParser> parser =
        CreateMeasurementParser(fwOptionWords[FWOPT_FEC_DATA_FORMAT], activeConfig.fecMode, boardInformation.boardId);
    for (const PacketFrames& packet : packets) {
        // Each packet's frames are decoded with that packet's own channel list, straight into
        // the batch's next snapshot.
        for (const auto& frame : packet.frames) {
            MeasurementsData& snapshot = batch.emplace_back();
            if (!parser->ParseInto(frame, packet.channels, snapshot)) {
                batch.pop_back();
                return false;
            }
            if (activeConfig.fecMode != FEC_DISABLED) {
                CompleteFecSections(snapshot, packet.channels);
            }
        }
    }
    return true;
}

void IBert::CompleteFecSections(MeasurementsData& data, const std::vector<int32_t>& channels) {
    const IBERT_FECMODE mode = activeConfig.fecMode;
    const FecRate rate = FecRateOf(mode);
    const double lineRate = activeConfig.lineRate;
    const double lanes = rate.payloadGbps > 0 ? std::ceil(rate.payloadGbps / lineRate) : 1.0;
    auto fill = [&](uint64_t& fecBits, uint32_t& codewordBits, double& ratio, uint32_t codewords, uint32_t countE,
                    uint32_t countF) {
        const double bits = static_cast<double>(codewords) / lanes * rate.codewordBits;
        fecBits = std::isfinite(bits) && bits >= 0 && bits < 1.8e19 ? static_cast<uint64_t>(bits) : 0;
        codewordBits = countF * rate.codewordBits;
        ratio = static_cast<double>(countE) / static_cast<double>(codewords);
    };

    if (data.fecSymbolSection.fecValid) {
        FecSymbolSection& s = data.fecSymbolSection;
        for (int32_t e : channels) {
            if (e < 0 || e >= kMeasurementEntries) continue;
            fill(s.fecBits[e], s.codewordBits[e], s.codewordRatio[e], s.codewords[e], s.countE[e], s.countF[e]);
        }
        return;
    }
    if (data.talonFecSection.talonFecValid) {
        TalonFecSection& s = data.talonFecSection;
        const int lanesPerLink = GetFECModeLinksSettings(mode, activeConfig.eyeMode).lanesPerLink;
        for (int i = 0; i < kMeasurementEntries; ++i) {
            // A mode without links has no link starts.
            const bool starts = lanesPerLink > 0 && i % lanesPerLink == 0 && (activeConfig.fecLinkMask >> i & 1);
            s.linkChannel[i] = starts ? i : -1;
            if (GetFECModeLink(s.linkChannel[i]) >= 0) {
                fill(s.fecBits[i], s.codewordBits[i], s.codewordRatio[i], s.codewords[i], s.countE[i], s.countF[i]);
            }
        }
        return;
    }
    if (data.extendedFecSection.extendedFecValid) {
        ExtendedFecSection& s = data.extendedFecSection;
        const FECLinkSettings links = GetFECModeLinksSettings(mode, activeConfig.eyeMode);
        for (int l = 0; l < links.linkCount && l < kMeasurementEntries; ++l) {
            const int k = GetFECModeLink(s.linkChannel[l]);
            if (k < 0) continue;
            bool locked = true;
            for (int c = k * links.lanesPerLink; c < (k + 1) * links.lanesPerLink; ++c) {
                locked = locked && c >= 0 && c < kMeasurementEntries && data.berSection.locked[c];
            }
            s.locked[l] = locked;
            if (mode == FEC_200G_KP) {
                s.linkCountB[l] *= 2;
            }
        }
    }
}

bool IBert::StopBER() {
    errorStatus = kStatusFailed;
    const bool stopped = CommonBlock(connection).StartBER(false);
    // Drain what the capture left; once only when the stop write failed.
    for (;;) {
        std::deque<std::vector<MeasurementsData>> drained;
        {
            QueueLock lock(acquisitionQueueMutex);
            drained.swap(acquisitionQueue);
            queuedSnapshots = 0;
        }
        if (drained.empty() || !stopped) {
            break;
        }
    }
    if (stopped) {
        acquisitionRunning = false;
    }
    return stopped;
}

int32_t IBert::QueueAcquisitionData(std::vector<MeasurementsData> data) {
    {
        QueueLock lock(acquisitionQueueMutex);
        if (!data.empty()) {
            queuedSnapshots += data.size();
            acquisitionQueue.push_back(std::move(data));
        }
    }
    QueueLock lock(acquisitionQueueMutex);
    return static_cast<int32_t>(queuedSnapshots);
}

std::vector<std::vector<MeasurementsData>> IBert::PopAcquisitionBatches(int count) {
    std::vector<std::vector<MeasurementsData>> out;
    QueueLock lock(acquisitionQueueMutex);
    const size_t wanted = count <= 0 ? queuedSnapshots : std::min(queuedSnapshots, static_cast<size_t>(count));
    size_t taken = 0;
    while (taken < wanted) {
        std::vector<MeasurementsData>& batch = acquisitionQueue.front();
        const size_t left = wanted - taken;
        if (batch.size() <= left) {
            taken += batch.size();
            if (!batch.empty()) {
                out.push_back(std::move(batch));
            }
            acquisitionQueue.pop_front();
        } else {
            // Only a count that ends inside a batch copies: the part taken leaves, the rest stays.
            const auto cut = batch.begin() + static_cast<long>(left);
            out.emplace_back(batch.begin(), cut);
            batch.erase(batch.begin(), cut);
            batch.shrink_to_fit();
            taken = wanted;
        }
    }
    queuedSnapshots -= wanted;
    if (acquisitionQueue.empty()) {
        acquisitionQueue.shrink_to_fit();
    }
    return out;
}

std::vector<MeasurementsData> IBert::PopAcquisitionData(int count) {
    std::vector<std::vector<MeasurementsData>> batches = PopAcquisitionBatches(count);
    if (batches.empty()) {
        return {};
    }
    // The oldest batch's own storage; later batches are appended to it.
    std::vector<MeasurementsData> out = std::move(batches.front());
    for (size_t i = 1; i < batches.size(); ++i) {
        out.insert(out.end(), batches[i].begin(), batches[i].end());
    }
    return out;
}

int32_t IBert::GetQueueSize() {
    QueueLock lock(acquisitionQueueMutex);
    return static_cast<int32_t>(queuedSnapshots);
}

} // namespace BertAcquisitionManager
} // namespace ZT
