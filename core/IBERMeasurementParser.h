#ifndef ZT_CORE_IBERMEASUREMENTPARSER_H
#define ZT_CORE_IBERMEASUREMENTPARSER_H

#include "core/ConfigurationSettings.h"
#include "core/MeasurementsData.h"
#include "link/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ZT {
namespace BertAcquisitionManager {

// Decodes one frame of a BER packet (one record per channel-list entry) into a snapshot. The
// k-th list entry owns the k-th record; records are frame length / entries bytes apart, and
// the entry's value (a channel or a channel group) is the snapshot index it is written to.
class IBERMeasurementParser {
public:
    virtual ~IBERMeasurementParser() = default;
    // The snapshot that ParseInto decodes from a fresh one. The generic parser decodes nothing:
    // `ok` false.
    virtual ParsedMeasurement parse(std::vector<unsigned char> frame, std::vector<int> channels);

    // Decodes `frame` into `data`, which must be a fresh (value-initialised) snapshot: a capture
    // decodes straight into the snapshot it queues. False when the parser decodes nothing.
    virtual bool ParseInto(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                           MeasurementsData& data);

protected:
    // Calls decode(record, entry) for each list entry whose record holds at least `extent`
    // bytes and whose value is a snapshot index (0 to 15); other entries are left unfilled, so
    // a header that does not match the record format never reads past the frame.
    template <class Decode>
    static void ForEachRecord(const std::vector<unsigned char>& frame, const std::vector<int>& channels,
                              std::size_t extent, Decode decode) {
        if (channels.empty()) {
            return;
        }
        const std::size_t stride = frame.size() / channels.size();
        if (stride < extent) {
            return;
        }
        for (std::size_t k = 0; k < channels.size(); ++k) {
            const int entry = channels[k];
            if (entry >= 0 && entry < kMeasurementEntries) {
                decode(frame.data() + k * stride, stride, entry);
            }
        }
    }

    static uint64_t ReadU64BE(const unsigned char* at) {
        return (static_cast<uint64_t>(ReadU32BE(at)) << 32) | ReadU32BE(at + 4);
    }

    // The instrument sends its rates as little-endian IEEE-754 doubles.
    static double ReadF64LE(const unsigned char* at) {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | at[i];
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    static void ReadBins(const unsigned char* at, FECBinBlock& histogram) {
        histogram.binCount = kFecBinsInUse;
        for (int j = 0; j < kFecBinsInUse; ++j) {
            histogram.bins[j] = ReadU32BE(at + 4 * j);
        }
    }
};

// The parser for a capture: `fecDataFormat` is capability word 23, the FEC mode and board
// identifier those of the instrument being captured.
std::unique_ptr<IBERMeasurementParser> CreateMeasurementParser(uint64_t fecDataFormat, IBERT_FECMODE fecMode,
                                                               unsigned short boardId);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
