// Record parsers given any frame and any channel list, including values that are no snapshot
// index and lists whose stride does not fit the record format.
// Input: parser selector, board and mode selector, list length n, n signed list values, frame.
#include "tests/fuzz/FuzzChecks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ZT::BertAcquisitionManager;
using ztfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint64_t fecDataFormat = data[0] % 3;
    const IBERT_FECMODE fecMode = ztfuzz::FecModeFrom(data[1]);
    const unsigned short board = ztfuzz::BoardFrom(data[1] >> 4);
    const size_t count = data[2] % 24;
    if (size < 3 + count) {
        return 0;
    }
    std::vector<int> channels;
    for (size_t k = 0; k < count; ++k) {
        channels.push_back(static_cast<int8_t>(data[3 + k]));
    }
    const std::vector<unsigned char> frame(data + 3 + count, data + size);

    const std::unique_ptr<IBERMeasurementParser> parser = CreateMeasurementParser(fecDataFormat, fecMode, board);
    const ParsedMeasurement parsed = parser->parse(frame, channels);
    Check(parsed.ok, "a record parser failed");
    if (parsed.data.extendedFecSection.extendedFecValid) {
        size_t links = 0;
        for (int32_t channel : parsed.data.extendedFecSection.linkChannel) {
            links += channel >= 0;
            Check(channel < 16, "link of a channel outside 0..15");
        }
        Check(links <= count, "more links than records");
    }

    ztfuzz::AccumulatorSet accumulators(26.5625, data[0] & 0x80 ? NRZ : PAM4, data[0] & 0x40);
    accumulators.Feed(parsed.data);
    accumulators.Feed(parsed.data);
    return 0;
}
