#ifndef ZT_MODELS_OPERATIONS_ERRORINSERTIONCODEC_H
#define ZT_MODELS_OPERATIONS_ERRORINSERTIONCODEC_H

// The two words of a channel's error insertion: the control word (mode and step index) and the
// run word (limit and the bit that starts the insertion). The setter, the whole-configuration
// apply and the read-back all go through this one codec.

#include <cstdint>

namespace ZT {
namespace BertAcquisitionManager {

// How a model's error-insertion setter lays out its two words. The apply and the read-back use
// the first layout on every model.
enum class InsertionEncoding : int32_t {
    IndexAndMode, // control: index << 8 | mode & 7; run: the limit, bit 15 starting the insertion
    IndexOnly,    // control: the index; run: the limit, with no start bit
    ModeOnly,     // control: the low 16 bits of the mode; run: the limit, with no start bit
};

struct InsertionWords {
    uint16_t control;
    uint16_t run;
};

struct InsertionSetting {
    int32_t mode;
    uint8_t index;
    uint8_t limit;
};

// The words of `setting`; `start` sets the start bit where the layout has one.
InsertionWords EncodeInsertion(InsertionEncoding encoding, const InsertionSetting& setting, bool start);

// What a pair of words in the first layout holds.
struct DecodedInsertion {
    InsertionSetting setting;
    bool started;
};
DecodedInsertion DecodeInsertion(InsertionWords words);

} // namespace BertAcquisitionManager
} // namespace ZT

#endif
