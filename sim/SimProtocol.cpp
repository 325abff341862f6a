/*
 * Decodes what the simulated instrument receives into Request records, one frame at a time from
 * the front of a buffer. DecodeStreamFrame picks the register, read or write decoder from the
 * first byte and the direction byte. DecodeBridgeRequest handles both the binary and the
 * hexadecimal-text form of the bridge. Every decoder returns one of three results: Incomplete (the
 * default DecodeResult) while more bytes could still make a valid frame, Malformed with a problem
 * text, or Complete with the bytes consumed.
 */
#include "sim/SimProtocol.h"

namespace ztsim {

// Each sum follows what `data` holds: mode 0x1D writes count the two extra bytes of each block,
// and mode 0x10 writes leave out the three header bytes.
size_t Request::DataBytes() const {
    size_t total = 0;
    for (const auto& block : blocks) {
        total += kind == RequestKind::StreamWrite ? block.data.size() : block.length;
    }
    return total;
}

namespace {

DecodeResult Malformed(std::string problem) {
    DecodeResult result;
    result.status = DecodeStatus::Malformed;
    result.problem = std::move(problem);
    return result;
}

DecodeResult Done(size_t consumed) {
    DecodeResult result;
    result.status = DecodeStatus::Complete;
    result.consumed = consumed;
    return result;
}

uint32_t Address24(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

// Upper-case digits give -1 like any other character, so the bridge decoder reports such text as
// Malformed.
int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1; // the library sends lower-case digits only
}

// Which block count a command byte promises: exactly one (x0B) or any other (x0C).
bool CountMatches(uint8_t low, size_t count) {
    return low == 0x0B ? count == 1 : count != 1;
}

DecodeResult DecodeRegisterFrame(const uint8_t* bytes, size_t size, Request& out) {
    if (size < kRegisterFrameLength) {
        return DecodeResult{};
    }
    if (bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) {
        return Malformed("register frame: bytes 1-3 not zero");
    }
    // The command word is little-endian: bit 15 marks a write, bits 11-14 select the device, and
    // bits 0-10 give the register. For bytes 4-5 = 34 92, the word is 0x9234: a write of register
    // 0x234 with device select 2.
    const uint16_t command = static_cast<uint16_t>(bytes[4] | (bytes[5] << 8));
    out.kind = RequestKind::Register;
    out.write = (command & 0x8000) != 0;
    out.registerAddress = command & 0x07FF;
    out.deviceSelect = (command >> 11) & 0x0F;
    out.value = out.write ? static_cast<uint16_t>(bytes[6] | (bytes[7] << 8)) : 0;
    out.raw.assign(bytes, bytes + kRegisterFrameLength);
    return Done(kRegisterFrameLength);
}

DecodeResult DecodeReadFrame(const uint8_t* bytes, size_t size, Request& out) {
    // 3 header bytes, 5 per block, 00 00, sequence, caller flag: the size alone fixes the count.
    if (size < 7 || (size - 7) % 5 != 0) {
        return DecodeResult{};
    }
    // The trailer takes four bytes, so a 12-byte frame holds one block and a 7-byte frame none.
    // The count comes from `size`, so the buffer must end where the frame ends.
    const size_t count = (size - 7) / 5;
    const uint8_t command = bytes[1];
    if ((command & 0x0F) != 0x0B && (command & 0x0F) != 0x0C) {
        return Malformed("read frame: unknown command");
    }
    if (!CountMatches(command & 0x0F, count)) {
        return Malformed("read frame: command does not match the block count");
    }
    out.kind = RequestKind::StreamRead;
    out.command = command;
    out.mode = command & 0xF0;
    // Blocks are appended to `out` before the trailer is checked, so a Malformed result may leave
    // some of them there.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 3 + 5 * i;
        RequestBlock block;
        block.length = static_cast<uint16_t>((p[0] << 8) | p[1]);
        block.address = Address24(p + 2);
        out.blocks.push_back(std::move(block));
    }
    const uint8_t* tail = bytes + 3 + 5 * count;
    if (tail[0] != 0 || tail[1] != 0) {
        return Malformed("read frame: trailer not 00 00");
    }
    if (tail[3] > 1) {
        return Malformed("read frame: caller-sequence flag not 0 or 1");
    }
    out.sequence = tail[2];
    out.callerSequence = tail[3] == 1;
    out.raw.assign(bytes, bytes + size);
    return Done(size);
}

DecodeResult DecodeWriteFrame(const uint8_t* bytes, size_t size, Request& out) {
    const uint8_t command = bytes[1];
    uint8_t mode;
    size_t extra;
    // 0x1D has low nibble D, so it cannot collide with the 0B/0C commands; its blocks carry two
    // bytes beyond their length field.
    if (command == 0x1D) {
        mode = 0x1D;
        extra = 2;
    } else if ((command & 0x0F) == 0x0B || (command & 0x0F) == 0x0C) {
        mode = command & 0xF0;
        if (mode != 0x00 && mode != 0x10) {
            return Malformed("write frame: unknown mode");
        }
        // In mode 0x10, each block's data is preceded by three configuration-header bytes that the
        // length field does not count.
        extra = mode == 0x10 ? 3 : 0;
    } else {
        return Malformed("write frame: unknown command");
    }
    // DecodeStreamFrame has already checked that `size` is at least 3, which keeps the unsigned
    // `size - at` from wrapping.
    size_t at = 3;
    std::vector<RequestBlock> blocks;
    // Blocks follow until exactly the three trailer bytes remain.
    while (size - at > 3) {
        if (size - at < 5) {
            return DecodeResult{};
        }
        RequestBlock block;
        block.length = static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
        block.address = Address24(bytes + at + 2);
        at += 5;
        // In mode 0x10, a length field of 2 means five bytes follow the block header: three header
        // bytes, then two data bytes. Three more must remain for the trailer, or the frame stays
        // Incomplete.
        const size_t carried = block.length + extra;
        if (size - at < carried + 3) {
            return DecodeResult{};
        }
        const uint8_t* data = bytes + at;
        if (mode == 0x10) {
            block.header.assign(data, data + 3);
            block.data.assign(data + 3, data + carried);
        } else {
            block.data.assign(data, data + carried);
        }
        at += carried;
        blocks.push_back(std::move(block));
    }
    if (size - at != 3) {
        return DecodeResult{};
    }
    if (bytes[at] != 0 || bytes[at + 1] != 0) {
        return Malformed("write frame: trailer not 00 00");
    }
    if (mode != 0x1D && !CountMatches(command & 0x0F, blocks.size())) {
        return Malformed("write frame: command does not match the block count");
    }
    out.kind = RequestKind::StreamWrite;
    out.command = command;
    out.mode = mode;
    out.blocks = std::move(blocks);
    out.sequence = bytes[at + 2];
    out.raw.assign(bytes, bytes + size);
    return Done(size);
}

} // namespace

DecodeResult DecodeStreamFrame(const uint8_t* bytes, size_t size, Request& out) {
    if (size == 0) {
        return DecodeResult{};
    }
    // Size is checked before anything else, so a buffer longer than 1024 bytes is Malformed even
    // if a shorter frame sits at its front.
    if (size > kMaxFrame) {
        return Malformed("frame longer than 1024 bytes");
    }
    if (bytes[0] == 0xF0) {
        return DecodeRegisterFrame(bytes, size, out);
    }
    if (bytes[0] != 0xF1) {
        return Malformed("frame does not start with F0 or F1");
    }
    if (size < 3) {
        return DecodeResult{};
    }
    if (bytes[2] == 0x01) {
        return DecodeReadFrame(bytes, size, out);
    }
    if (bytes[2] == 0x00) {
        return DecodeWriteFrame(bytes, size, out);
    }
    return Malformed("frame direction not 00 or 01");
}

DecodeResult DecodeBridgeRequest(const uint8_t* bytes, size_t size, Request& out) {
    if (size == 0) {
        return DecodeResult{};
    }
    if (bytes[0] == 0x02 || bytes[0] == 0x03) {
        // The binary write is five bytes: 02, then the address and the value, both little-endian.
        // The binary read is six bytes: 03, then the address, with the last three bytes never
        // read.
        const size_t length = bytes[0] == 0x02 ? 5 : 6;
        if (size < length) {
            return DecodeResult{};
        }
        out.kind = bytes[0] == 0x02 ? RequestKind::BridgeWrite : RequestKind::BridgeRead;
        out.write = bytes[0] == 0x02;
        out.registerAddress = static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
        out.value = out.write ? static_cast<uint16_t>(bytes[3] | (bytes[4] << 8)) : 0;
        out.characterMode = false;
        out.raw.assign(bytes, bytes + length);
        return Done(length);
    }
    if (bytes[0] != '0') {
        return Malformed("bridge request: unknown first byte");
    }
    if (size < 2) {
        return DecodeResult{};
    }
    const uint8_t code = bytes[1];
    size_t length;
    switch (code) {
    case '1': length = 2; break;
    case '2': length = 10; break;
    case '3': length = 6; break;
    default: return Malformed("bridge request: unknown character command");
    }
    if (size < length) {
        return DecodeResult{};
    }
    // The whole text is decoded, including the leading '0' and the command digit, so decoded[0] is
    // 01, 02 or 03 and the rest lines up with the binary form. For example, "0234120100" gives 02
    // 34 12 01 00: a write of 0x0001 to register 0x1234.
    std::vector<uint8_t> decoded;
    for (size_t i = 0; i < length; i += 2) {
        const int high = HexDigit(bytes[i]);
        const int low = HexDigit(bytes[i + 1]);
        if (high < 0 || low < 0) {
            return Malformed("bridge request: not lower-case hexadecimal text");
        }
        decoded.push_back(static_cast<uint8_t>((high << 4) | low));
    }
    out.characterMode = true;
    out.raw.assign(bytes, bytes + length);
    if (code == '1') {
        out.kind = RequestKind::BridgeDetect;
    } else {
        out.kind = code == '2' ? RequestKind::BridgeWrite : RequestKind::BridgeRead;
        out.write = code == '2';
        out.registerAddress = static_cast<uint16_t>(decoded[1] | (decoded[2] << 8));
        out.value = out.write ? static_cast<uint16_t>(decoded[3] | (decoded[4] << 8)) : 0;
    }
    return Done(length);
}

bool ConfigurationHeaderMatches(uint32_t address, const std::vector<uint8_t>& header) {
    if (header.size() != 3) {
        return false;
    }
    // In both forms, the low byte of the halved address must equal header[2]. For address 0x3010,
    // halved to 0x1808, header 18 xx 08 matches the common form. Header 00 01 08 matches as
    // register 8 of channel 1, since 0x2000 + 16 + 0x1000 = 0x3010.
    const uint32_t halved = address >> 1;
    if ((halved & 0xFF) != header[2]) {
        return false;
    }
    if (((halved >> 8) & 0xFF) == header[0]) {
        return true; // common address written in configuration mode
    }
    const uint32_t reg = (static_cast<uint32_t>(header[0]) << 8) | header[2];
    const uint32_t channel = header[1];
    return address == 0x2000 + 2 * reg + 0x1000 * channel;
}

} // namespace ztsim
