#ifndef ZTSIM_SIMCALIBRATIONSTORE_H
#define ZTSIM_SIMCALIBRATIONSTORE_H

// The calibration store as the instrument keeps it in its memory, written and read with the
// simulator's own arithmetic: per channel and calibration mode, a table of doubles (six, or as
// many as the store is made with; four registers each, least significant word first) and six
// optimal settings (one register each), and over all of them the checksum at common 0xB2.

#include "sim/SimInstrument.h"

#include <array>
#include <vector>
#include <cstdint>

namespace ztsim {

class SimCalibrationStore {
public:
    static constexpr uint32_t kChecksumAddress = 0xB2;
    static constexpr int kEntries = 6;

    using Table = std::vector<double>;
    using Settings = std::array<int, kEntries>; // -1 is stored as 0xFFFF, "not stored"

    // The store of an instrument with `channels` channels keeping the two calibration modes
    // `lowMode` and `highMode` (1 and 3, or 0 and 2 on the D models), with `tableEntries` doubles
    // per table.
    SimCalibrationStore(SimInstrument& instrument, int channels, int lowMode, int highMode,
                        int tableEntries = kEntries);

    int TableEntries() const { return entries_; }

    // Per-channel register of table entry i / optimal setting i of calibration mode t.
    static int TableRegister(int mode, int index) { return mode * 32 + 4 * index; }
    static int SettingRegister(int mode, int index) { return 0x600 + mode * 32 + index; }

    // Writes the table's entries from the first on (as many as `values` holds, at most the store's).
    void WriteTable(int channel, int mode, const Table& values);
    void WriteSettings(int channel, int mode, const Settings& settings);
    Table ReadTable(int channel, int mode) const;
    Settings ReadSettings(int channel, int mode) const; // sign-extended words

    // Sum of every table byte of every channel in both stored modes, from the memory as it is.
    uint64_t Checksum() const;
    uint64_t StoredChecksum() const;
    // Stores the checksum of the tables as they are now, or one that does not match them, or any value.
    void StoreChecksum();
    void SpoilChecksum();
    void StoreChecksumValue(uint64_t value);

    // The tables beside the store of the newer models, each double in four registers as above:
    // per channel the two SJ tables of 120 doubles (table 0 from register 0x5000, table 1 from
    // 0x5800), the two noise values (0xC4, 0xC8) and the ten calibration frequencies (0x50F1, one
    // word each); on channel 0 the band table of 40 doubles (from register 0x78).
    static constexpr int kSjEntries = 120;
    static constexpr int kFrequencyCount = 10;
    static constexpr int kBandEntries = 40;
    static int SjRegister(int table, int index) { return (table == 0 ? 0x5000 : 0x5800) + 4 * index; }
    static constexpr int kNoiseRegisters[2] = {0xC4, 0xC8};
    static constexpr int kFrequencyRegister = 0x50F1;
    static int BandRegister(int index) { return 0x78 + 4 * index; }
    void WriteSjTable(int channel, int table, const std::vector<double>& values);
    void WriteNoiseValues(int channel, double minimum, double maximum);
    void WriteFrequencies(int channel, const std::vector<uint16_t>& frequencies);
    void WriteBandTable(const std::vector<double>& values);
    // One entry of an SJ table, or one of the two noise values (0 minimum, 1 maximum), alone.
    void WriteSjEntry(int channel, int table, int index, double value);
    void WriteNoiseEntry(int channel, int which, double value);

    // Fills every channel and both modes with distinct plausible tables and stores their checksum.
    void FillAll();
    // The table FillAll writes for a channel and mode: the six values of a cubic store, and for a
    // longer table further small coefficients.
    static Table SampleTable(int channel, int mode, int entries = kEntries);
    static Settings SampleSettings(int channel, int mode);

private:
    void WriteDouble(int channel, int registerNumber, double value);

    SimInstrument& instrument_;
    int channels_;
    int modes_[2];
    int entries_;
};

} // namespace ztsim

#endif
