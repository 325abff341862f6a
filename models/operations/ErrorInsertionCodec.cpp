/*
 * Packs an insertion setting into the control and run words and unpacks them again. With IndexOnly
 * and ModeOnly, one field becomes the control word and the limit the run word. With IndexAndMode,
 * the index goes in the high byte and the low three mode bits in the control word, and the on flag
 * sits next to the limit in the run word.
 */
#include "models/operations/ErrorInsertionCodec.h"

#include "link/RegisterMap.h"

namespace ZT {
namespace BertAcquisitionManager {

namespace {

// Only three mode bits are packed: mode 9 is stored and read back as 1.
constexpr uint32_t kModeBits = 7;
constexpr int kIndexShift = 8;

} // namespace

InsertionWords EncodeInsertion(InsertionEncoding encoding, const InsertionSetting& setting, bool start) {
    const auto mode = static_cast<uint32_t>(setting.mode);
    switch (encoding) {
    case InsertionEncoding::IndexOnly:
        return {setting.index, setting.limit};
    case InsertionEncoding::ModeOnly:
        return {static_cast<uint16_t>(mode & 0xFFFF), setting.limit};
    case InsertionEncoding::IndexAndMode:
        break;
    }
    // For example, index 5 and mode 3 give 0x503.
    const auto control = static_cast<uint16_t>((uint32_t{setting.index} << kIndexShift) | (mode & kModeBits));
    const auto run = static_cast<uint16_t>((start ? Reg::kErrorInsertionOn : 0) | setting.limit);
    return {control, run};
}

// Decoding always assumes the index-and-mode layout, whatever encoding wrote the words.
DecodedInsertion DecodeInsertion(InsertionWords words) {
    DecodedInsertion decoded;
    decoded.setting.mode = static_cast<int32_t>(words.control & kModeBits);
    decoded.setting.index = static_cast<uint8_t>(words.control >> kIndexShift);
    decoded.setting.limit = static_cast<uint8_t>(words.run & 0xFF);
    decoded.started = (words.run & Reg::kErrorInsertionOn) != 0;
    return decoded;
}

} // namespace BertAcquisitionManager
} // namespace ZT
