/*
 * Lays out calibration data in a simulated instrument's memory and reads it back. Each double is
 * split into four 16-bit per-channel registers, least significant word first, and each setting
 * takes one register; every address goes through ChannelRegisterAddress. Checksum sums the raw
 * bytes of every channel's tables and settings in both modes. The checksum functions keep that sum
 * big-endian at a fixed byte address. FillAll writes sample data for every channel and mode and
 * only then stores the checksum, so the stored and computed sums agree until memory changes.
 */
#include "sim/SimCalibrationStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ztsim {

namespace {

// Each setting is one 16-bit register, so the six settings span 12 bytes, which is how many bytes
// Checksum reads from setting 0.
constexpr int kSettingsBytes = 2 * SimCalibrationStore::kEntries;   // six words

// memcpy copies the bit pattern unchanged, so -0.0 and NaN payloads survive the round trip through
// ValueOf.
uint64_t ImageOf(double value) {
    uint64_t image = 0;
    std::memcpy(&image, &value, sizeof image);
    return image;
}

double ValueOf(uint64_t image) {
    double value = 0;
    std::memcpy(&value, &image, sizeof value);
    return value;
}

} // namespace

SimCalibrationStore::SimCalibrationStore(SimInstrument& instrument, int channels, int lowMode, int highMode,
                                         int tableEntries)
    : instrument_(instrument), channels_(channels), modes_{lowMode, highMode}, entries_(tableEntries) {}

void SimCalibrationStore::WriteDouble(int channel, int registerNumber, double value) {
    // Register k of the entry holds bits 16k..16k+15 of the binary64 image.
    const uint64_t image = ImageOf(value);
    for (int k = 0; k < 4; ++k) {
        // registerNumber + k steps one register, which is 2 bytes, so one double fills 8
        // contiguous bytes of memory.
        instrument_.SetWord(ChannelRegisterAddress(registerNumber + k, channel), static_cast<uint16_t>(image >> (16 * k)));
    }
}

// Values beyond the store's entry count are dropped; with fewer values, the later entries keep
// whatever memory already held.
void SimCalibrationStore::WriteTable(int channel, int mode, const Table& values) {
    const int count = std::min(static_cast<int>(values.size()), entries_);
    for (int i = 0; i < count; ++i) {
        WriteDouble(channel, TableRegister(mode, i), values[i]);
    }
}

void SimCalibrationStore::WriteSjTable(int channel, int table, const std::vector<double>& values) {
    // At most 120 values are written; a shorter vector leaves the remaining SJ entries untouched.
    for (int i = 0; i < std::min(static_cast<int>(values.size()), kSjEntries); ++i) {
        WriteDouble(channel, SjRegister(table, i), values[i]);
    }
}

void SimCalibrationStore::WriteSjEntry(int channel, int table, int index, double value) {
    // An index outside 0..119 is ignored and nothing is written.
    if (index >= 0 && index < kSjEntries) {
        WriteDouble(channel, SjRegister(table, index), value);
    }
}

void SimCalibrationStore::WriteNoiseEntry(int channel, int which, double value) {
    if (which == 0 || which == 1) {
        WriteDouble(channel, kNoiseRegisters[which], value);
    }
}

void SimCalibrationStore::WriteNoiseValues(int channel, double minimum, double maximum) {
    WriteDouble(channel, kNoiseRegisters[0], minimum);
    WriteDouble(channel, kNoiseRegisters[1], maximum);
}

void SimCalibrationStore::WriteFrequencies(int channel, const std::vector<uint16_t>& frequencies) {
    // Frequencies are single words, one register each, not four-register doubles.
    for (int i = 0; i < std::min(static_cast<int>(frequencies.size()), kFrequencyCount); ++i) {
        instrument_.SetWord(ChannelRegisterAddress(kFrequencyRegister + i, channel), frequencies[i]);
    }
}

void SimCalibrationStore::WriteBandTable(const std::vector<double>& values) {
    for (int i = 0; i < std::min(static_cast<int>(values.size()), kBandEntries); ++i) {
        // The band table lives only in channel 0's register space.
        WriteDouble(0, BandRegister(i), values[i]);
    }
}

void SimCalibrationStore::WriteSettings(int channel, int mode, const Settings& settings) {
    for (int i = 0; i < kEntries; ++i) {
        // Only the low 16 bits are kept, so -1 becomes 0xFFFF and values outside the 16-bit range
        // wrap.
        instrument_.SetWord(ChannelRegisterAddress(SettingRegister(mode, i), channel),
                            static_cast<uint16_t>(settings[i] & 0xFFFF));
    }
}

SimCalibrationStore::Table SimCalibrationStore::ReadTable(int channel, int mode) const {
    Table values(static_cast<size_t>(entries_));
    for (int i = 0; i < entries_; ++i) {
        uint64_t image = 0;
        for (int k = 0; k < 4; ++k) {
            // Word k is shifted back up by 16k, mirroring the split in WriteDouble.
            image |= static_cast<uint64_t>(instrument_.Word(ChannelRegisterAddress(TableRegister(mode, i) + k, channel)))
                     << (16 * k);
        }
        values[i] = ValueOf(image);
    }
    return values;
}

SimCalibrationStore::Settings SimCalibrationStore::ReadSettings(int channel, int mode) const {
    Settings settings{};
    for (int i = 0; i < kEntries; ++i) {
        // The int16_t cast sign-extends, so a stored 0xFFFF reads back as -1.
        settings[i] = static_cast<int16_t>(instrument_.Word(ChannelRegisterAddress(SettingRegister(mode, i), channel)));
    }
    return settings;
}

uint64_t SimCalibrationStore::Checksum() const {
    uint64_t sum = 0;
    for (int channel = 0; channel < channels_; ++channel) {
        for (int mode : modes_) {
            // A table's entries are contiguous (4 registers of 2 bytes each), so 8 bytes per entry
            // starting from entry 0 cover the whole table; e.g. channel 1, mode 3 starts at 0x2000
            // + 2*96 + 0x1000 = 0x30C0.
            for (uint8_t byte : instrument_.ReadMemory(ChannelRegisterAddress(TableRegister(mode, 0), channel),
                                                                  8 * static_cast<size_t>(entries_))) {
                sum += byte;
            }
            for (uint8_t byte :
                 instrument_.ReadMemory(ChannelRegisterAddress(SettingRegister(mode, 0), channel), kSettingsBytes)) {
                sum += byte;
            }
        }
    }
    return sum;
}

uint64_t SimCalibrationStore::StoredChecksum() const {
    uint64_t value = 0;
    for (uint8_t byte : instrument_.ReadMemory(kChecksumAddress, 8)) {
        // Bytes arrive most significant first, matching StoreChecksumValue.
        value = (value << 8) | byte;
    }
    return value;
}

void SimCalibrationStore::StoreChecksum() { StoreChecksumValue(Checksum()); }

// Adding 1, with wrap-around at the top of uint64_t, guarantees a stored value that differs from
// the current sum.
void SimCalibrationStore::SpoilChecksum() { StoreChecksumValue(Checksum() + 1); }

void SimCalibrationStore::StoreChecksumValue(uint64_t value) {
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i) {
        // Byte 0 gets bits 56..63, so the 8 bytes at kChecksumAddress are big-endian.
        bytes[i] = static_cast<uint8_t>(value >> (8 * (7 - i)));
    }
    instrument_.WriteMemory(kChecksumAddress, bytes);
}

SimCalibrationStore::Table SimCalibrationStore::SampleTable(int channel, int mode, int entries) {
    // A rising cubic from main tap to amplitude, different on every channel and mode.
    Table table{1.0e-7 * (channel + 1), -2.0e-4 * (mode + 1), 0.9 + 0.01 * channel, 10.0 + mode,
                100.0 + 5 * channel + mode, 900.0 + 10 * channel + mode};
    // Entries past the sixth grow with index and channel; e.g. channel 0, mode 1, index 6 gives
    // 7e-9 + 1e-10 = 7.1e-9.
    for (int i = kEntries; i < entries; ++i) {
        table.push_back(1.0e-9 * (i + 1) * (channel + 1) + 1.0e-10 * mode);
    }
    // For fewer than six entries this cuts the cubic short, and a negative count yields an empty
    // table.
    table.resize(static_cast<size_t>(std::max(entries, 0)));
    return table;
}

SimCalibrationStore::Settings SimCalibrationStore::SampleSettings(int channel, int mode) {
    // E.g. channel 0, mode 1 gives {-50, 701, -101, 1000, 2001, 100}, all within 16 bits.
    return Settings{-50 - channel, 700 + 10 * channel + mode, -100 - mode, 1000 + channel, 2000 + mode, 100};
}

void SimCalibrationStore::FillAll() {
    for (int channel = 0; channel < channels_; ++channel) {
        for (int mode : modes_) {
            WriteTable(channel, mode, SampleTable(channel, mode, entries_));
            WriteSettings(channel, mode, SampleSettings(channel, mode));
        }
    }
    // Stored last so that the checksum covers every value written above.
    StoreChecksum();
}

} // namespace ztsim
