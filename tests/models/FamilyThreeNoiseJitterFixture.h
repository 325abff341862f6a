#ifndef ZT_TESTS_FAMILYTHREENOISEJITTERFIXTURE_H
#define ZT_TESTS_FAMILYTHREENOISEJITTERFIXTURE_H

// A family-three model with the noise and SJ calibration its instrument stores: an SJ fixture
// whose cubic is exact, a calibration frequency list and the noise limits of every channel. The
// noise, jitter and calibration-store tests share it.

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ModeSetterFixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zttest::familythree {

using namespace ZT::BertAcquisitionManager;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusClockFailed;
const ModelId kModels[] = {ModelId::MapleEN, ModelId::AlderXEN};

enum Address : int {
    NoiseStatus = 0xC2, NoiseEnable = 0x41C, NoiseLevel = 0x421, ApplyStrobe = 0x1500, PmFrequency = 0x2804,
    PmAmplitude = 0x2808, FmFrequency = 0x281C, FmAmplitude = 0x2820,
};

// The calibration list; 4464 is the low 16 bits of 70000.
inline const std::vector<uint16_t> kFrequencies{1000, 2000, 3000, 4000, 4464, 5000, 6000, 7000, 8000, 9000};

// A slot of the SJ fixture: every coefficient a binary fraction, so the cubic is exact.
struct Slot {
    double c0, c1, c2, c3, minimum, maximum;
};
inline Slot FixtureSlot(int table, int band, int index) {
    const double c2 = table == 1 ? 2.0 + band : 5.0 + 2 * band; // PM: 2 and 3; FM: 5 and 7
    return {1.0 / 65536, 1.0 / 16, c2, 100.0 * (band + 1) + index, 10.0, 500.0};
}
inline int32_t Digits(const Slot& s, double x) {
    return static_cast<int32_t>(std::trunc(((s.c1 * x * x + s.c0 * x * x * x) + s.c2 * x) + s.c3));
}

class FamilyThreeNoiseJitter : public zttest::ModelTest {
protected:
    // A family-three model with its noise-generator word, its re-application recorded, status
    // kEarlier, the SJ and noise fixture in its store and the log cleared.
    Subject Start(ModelId id, uint64_t noiseGenerator = 1) {
        const zttest::Model& kind = zttest::ModelOf(id);
        ztsim::Profile profile = ztsim::FamilyThreeProfile(kind.board);
        profile.capabilityWords[26] = noiseGenerator;
        Sim().SetProfile(profile);
        Sim().ClearFaults();
        Subject subject;
        zttest::ControlledMaker(id)(Connection(), subject);
        auto store = Store(id);
        for (int table : {0, 1}) {
            std::vector<double> values;
            for (int band : {0, 1}) {
                for (int i = 0; i < 10; ++i) {
                    const Slot s = FixtureSlot(table, band, i);
                    values.insert(values.end(), {s.c0, s.c1, s.c2, s.c3, s.minimum, s.maximum});
                }
            }
            store.WriteSjTable(0, table, values);
        }
        // Written last: the list overlaps FM entries 60 to 62 (band 1, slot 0), left untested.
        store.WriteFrequencies(0, kFrequencies);
        for (int c = 0; c < kind.channels; ++c) store.WriteNoiseValues(c, 10.7, 110.2);
        *subject.errorStatus = kEarlier;
        Sim().ClearLog();
        pacing_.Clear();
        return subject;
    }
    ztsim::SimCalibrationStore Store(ModelId id) {
        return ztsim::SimCalibrationStore(Sim(), zttest::ModelOf(id).channels, 1, 3);
    }
    static ModelView View(const Subject& s, ModelId id) { return ModelView(*s.device, id); }
    static TableModel& Model(const Subject& s) { return dynamic_cast<TableModel&>(*s.device); }
    // The noise enable and level writes of the channels since the log was cleared: (register,
    // channel, value). Jitter registers frame like channel registers, so they are told by register.
    static bool NoiseChannelWrite(const ztsim::RegisterAccess& a) {
        return a.write && a.perChannel && (a.registerNumber == NoiseEnable || a.registerNumber == NoiseLevel);
    }
    std::vector<std::vector<int>> ChannelWrites() {
        std::vector<std::vector<int>> writes;
        for (const auto& a : Accesses()) {
            if (NoiseChannelWrite(a)) writes.push_back({a.registerNumber, a.channel, a.Value()});
        }
        return writes;
    }
    // (common address, first word) of every other write since the log was cleared.
    std::vector<std::vector<int>> CommonWrites() {
        std::vector<std::vector<int>> writes;
        for (const auto& a : Accesses()) {
            if (a.write && !NoiseChannelWrite(a)) writes.push_back({static_cast<int>(a.address), a.Value()});
        }
        return writes;
    }
};

// The fixture over a table of family-three models.
class FamilyThreeNoiseJitterRows : public FamilyThreeNoiseJitter, public ::testing::WithParamInterface<const zttest::Model*> {};

} // namespace zttest::familythree

#endif
