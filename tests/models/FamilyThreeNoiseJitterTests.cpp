// Noise in millivolts and jitter in picoseconds on the family-three models: the channel pairs of
// the noise enable and level, the conversions through the noise and SJ calibration the instrument
// stores, the frequency setters that take only listed frequencies, the loads of that calibration,
// the taps record for an amplitude, and the host calls that reach them.

#include "models/ModelView.h"
#include "models/classes/TableModel.h"
#include "sim/SimCalibrationStore.h"
#include "sim/SimFamilyThree.h"
#include "tests/models/ModeSetterFixture.h"
#include "tests/support/InstanceFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;
using zttest::FamilyThree;
using zttest::Subject;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A status no operation here produces: finding it after a call shows the call left it.
constexpr int32_t kEarlier = kStatusClockFailed;
const ModelId kModels[] = {ModelId::MapleEN, ModelId::AlderXEN};

enum Address : int {
    NoiseStatus = 0xC2, NoiseEnable = 0x41C, NoiseLevel = 0x421, ApplyStrobe = 0x1500, PmFrequency = 0x2804,
    PmAmplitude = 0x2808, FmFrequency = 0x281C, FmAmplitude = 0x2820,
};

// The calibration list; 4464 is the low 16 bits of 70000.
const std::vector<uint16_t> kFrequencies{1000, 2000, 3000, 4000, 4464, 5000, 6000, 7000, 8000, 9000};

// A slot of the SJ fixture: every coefficient a binary fraction, so the cubic is exact.
struct Slot {
    double c0, c1, c2, c3, minimum, maximum;
};
Slot FixtureSlot(int table, int band, int index) {
    const double c2 = table == 1 ? 2.0 + band : 5.0 + 2 * band; // PM: 2 and 3; FM: 5 and 7
    return {1.0 / 65536, 1.0 / 16, c2, 100.0 * (band + 1) + index, 10.0, 500.0};
}
int32_t Digits(const Slot& s, double x) {
    return static_cast<int32_t>(std::trunc(((s.c1 * x * x + s.c0 * x * x * x) + s.c2 * x) + s.c3));
}

class FamilyThreeNoiseJitter : public zttest::ModelTest {
protected:
    // A family-three model with its noise-generator word, its re-application recorded, status
    // kEarlier, the SJ and noise fixture in its store and the log cleared.
    Subject Start(ModelId id, uint64_t noiseGenerator = 1) {
        const zttest::FamilyOneModel& kind = FamilyThree(id);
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
        return ztsim::SimCalibrationStore(Sim(), FamilyThree(id).channels, 1, 3);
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

// ---- Noise on channel pairs ------------------------------------------------------------------------

TEST_F(FamilyThreeNoiseJitter, EnableAndLevelWriteTheChannelAndItsPairEvenWhenTheFirstFails) {
    struct Row {
        const char* name;
        int channel, pair, reg;
        std::function<bool(IBert&, int)> call;
    };
    const Row rows[] = {
        {"enable 3", 3, 2, NoiseEnable, [](IBert& d, int c) { return d.EnableNoise(c, true, false); }},
        {"enable 0", 0, 1, NoiseEnable, [](IBert& d, int c) { return d.EnableNoise(c, true, false); }},
        {"level 3", 3, 2, NoiseLevel, [](IBert& d, int c) { return d.SetNoiseLevel(c, 1, false); }},
        {"level 0", 0, 1, NoiseLevel, [](IBert& d, int c) { return d.SetNoiseLevel(c, 1, false); }},
    };
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            for (bool firstFails : {false, true}) {
                SCOPED_TRACE(std::string(Traits(id).name) + " " + row.name + (firstFails ? " failing" : ""));
                Subject s = Start(id);
                const int fault = firstFails ? NoReplyAt(ztsim::ChannelRegisterAddress(row.reg, row.channel),
                                                         ztsim::BlockDirection::Write)
                                             : -1;
                EXPECT_EQ(row.call(*s.device, row.channel), !firstFails);
                if (firstFails) {
                    EXPECT_EQ(Sim().FaultFired(fault), 1);
                }
                EXPECT_EQ(ChannelWrites(), (std::vector<std::vector<int>>{{row.reg, row.channel, 1}, {row.reg, row.pair, 1}}));
                const bool enable = row.reg == NoiseEnable;
                for (int c : {row.channel, row.pair}) {
                    EXPECT_EQ(enable ? s.pending->noiseEnable[c] : s.pending->noiseLevel[c] == 1, true);
                    EXPECT_EQ(enable ? s.active->noiseEnable[c] : s.active->noiseLevel[c] == 1, !firstFails);
                }
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

TEST_F(FamilyThreeNoiseJitter, LevelNeedsTheGeneratorWordBeforeItsRange) {
    struct Row {
        uint64_t word;
        int level;
        bool result;
        int32_t status;
    };
    const Row rows[] = {
        {1, 1000, true, kStatusFailed},  {1, 0, true, kStatusFailed},          {1, 1001, false, kStatusOutOfRange},
        {1, -1, false, kStatusOutOfRange}, {0, 5, false, kStatusNotSupported}, {2, 1001, false, kStatusNotSupported},
    };
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Traits(id).name) + " word " + std::to_string(row.word) + " level " +
                         std::to_string(row.level));
            Subject s = Start(id, row.word);
            EXPECT_EQ(s->SetNoiseLevel(5, row.level, false), row.result);
            EXPECT_EQ(*s.errorStatus, row.status);
            EXPECT_EQ(ChannelWrites().size(), row.result ? 2u : 0u);
        }
    }
}

TEST_F(FamilyThreeNoiseJitter, AmplitudeInMillivoltsBecomesTheLevelOfThePair) {
    struct Row {
        int millivolts;
        bool result;
        int32_t status;
        int level;
    };
    const Row rows[] = {
        {60, true, kStatusFailed, 500}, {110, true, kStatusFailed, 1000}, {11, true, kStatusFailed, 10},
        {10, false, kStatusOutOfRange, 0}, {111, false, kStatusOutOfRange, 0},
    };
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Traits(id).name) + " " + std::to_string(row.millivolts) + " mV");
            Subject s = Start(id);
            EXPECT_EQ(s->SetNoiseAmplitude_mV(2, row.millivolts, true), row.result);
            EXPECT_EQ(*s.errorStatus, row.status);
            EXPECT_TRUE(s->GetNoiseCalIsValid());
            std::vector<std::vector<int>> levels;
            for (const auto& w : ChannelWrites()) levels.push_back(w);
            if (!row.result) {
                EXPECT_TRUE(levels.empty());
                continue;
            }
            // Each of the two levels writes both channels of the pair.
            const std::vector<std::vector<int>> expected{{NoiseLevel, 2, row.level}, {NoiseLevel, 3, row.level},
                                                         {NoiseLevel, 3, row.level}, {NoiseLevel, 2, row.level}};
            EXPECT_EQ(levels, expected);
            EXPECT_EQ(s.active->noiseLevel[2], row.level);
            EXPECT_EQ(s.active->noiseLevel[3], row.level);
        }
    }
}

TEST_F(FamilyThreeNoiseJitter, AmplitudeInMillivoltsRefusesCalibrationsItCannotConvertWith) {
    struct Row {
        const char* name;
        ModelId model;
        int channel;
        double minimum, maximum; // written to the channel (NaN: a damaged value)
        uint64_t word;
        int32_t status;
    };
    const Row rows[] = {
        {"NaN minimum", ModelId::MapleEN, 2, kNaN, 110.2, 1, kStatusInvalidCalibration},
        {"limits truncating equal", ModelId::AlderXEN, 2, 50.2, 50.9, 1, kStatusInvalidCalibration},
        {"limits equal", ModelId::MapleEN, 2, 60.0, 60.0, 1, kStatusInvalidCalibration},
        {"minimum above maximum", ModelId::AlderXEN, 2, 90.0, 20.0, 1, kStatusInvalidCalibration},
        {"limit beyond an int", ModelId::MapleEN, 2, 10.0, 1e12, 1, kStatusInvalidCalibration},
        {"channel beyond the count", ModelId::AlderXEN, 6, 10.7, 110.2, 1, kStatusInvalidCalibration},
        {"channel beyond the records", ModelId::MapleEN, 16, 10.7, 110.2, 1, kStatusOutOfRange},
        {"no noise generator", ModelId::MapleEN, 2, 10.7, 110.2, 0, kStatusNotSupported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Subject s = Start(row.model, row.word);
        if (row.channel < FamilyThree(row.model).channels) Store(row.model).WriteNoiseValues(row.channel, row.minimum, row.maximum);
        EXPECT_FALSE(s->SetNoiseAmplitude_mV(row.channel, 60, true));
        EXPECT_EQ(*s.errorStatus, row.status);
        EXPECT_TRUE(ChannelWrites().empty());
    }
}

TEST_F(FamilyThreeNoiseJitter, NoiseStatusStrobesAndReAppliesOnMapleENOnly) {
    for (ModelId id : kModels) {
        for (bool on : {true, false}) {
            for (bool reApplied : {true, false}) {
                SCOPED_TRACE(std::string(Traits(id).name) + (on ? " on" : " off") + (reApplied ? "" : ", refused"));
                Subject s = Start(id);
                *s.reApplyAnswer = reApplied;
                for (int c = 0; c < kMaxChannels; ++c) s.active->noiseEnable[c] = true;
                s.active->noiseStatus = !on;
                const bool mapleEN = id == ModelId::MapleEN;
                EXPECT_EQ(s->SetNoiseStatus(on, false), reApplied || !mapleEN);
                std::vector<std::vector<int>> expected{{NoiseStatus, on ? 1 : 0}};
                if (mapleEN) expected.push_back({ApplyStrobe, 1});
                EXPECT_EQ(CommonWrites(), expected);
                EXPECT_EQ(ChannelWrites().size(), on ? 0u : static_cast<size_t>(FamilyThree(id).channels));
                EXPECT_EQ(s.reApplies->size(), mapleEN ? 1u : 0u);
                if (mapleEN) {
                    EXPECT_EQ(s.reApplies->front().mask, 0xFFFF);
                }
                const bool committed = reApplied || !mapleEN;
                EXPECT_EQ(s.active->noiseStatus, committed ? on : !on);
                EXPECT_EQ(s.active->noiseEnable[0], on || !committed);
                EXPECT_EQ(*s.errorStatus, kStatusFailed);
            }
        }
    }
}

// The three setters without status 1 on entry leave the status; the others set it.
TEST_F(FamilyThreeNoiseJitter, EntryStatusPerOperation) {
    struct Row {
        const char* name;
        std::function<bool(IBert&)> call;
        int32_t status;
    };
    const Row rows[] = {
        {"noise pattern", [](IBert& d) { ZT::BertAcquisitionManager::PatternConfig p; p.patternType = PRBS31; return d.SetNoiseTxPattern(1, p, true); },
         kEarlier},
        {"noise burst", [](IBert& d) { double o = 0; return d.SetNoiseBurstRate(1, 100.0, o, true); }, kEarlier},
        {"PM amplitude", [](IBert& d) { return d.SetPMamplitude(5, true); }, kStatusFailed},
        {"FM shift", [](IBert& d) { return d.SetFMShift(5, true); }, kStatusFailed},
        {"PM RJ enable", [](IBert& d) { return d.EnablePMRJ(1, true); }, kStatusFailed},
        {"noise line rate", [](IBert& d) { double r = 25.0; return d.SetNoiseLinerate(&r, true); }, kStatusFailed},
    };
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Traits(id).name) + " " + row.name);
            Subject s = Start(id);
            // AlderXEN's RJ enable retunes for the pending rate.
            s.active->lineRate = s.pending->lineRate = 25.0;
            EXPECT_TRUE(row.call(*s.device));
            EXPECT_EQ(*s.errorStatus, row.status);
        }
    }
}

// ---- Picoseconds through the SJ calibration ------------------------------------------------------

TEST_F(FamilyThreeNoiseJitter, DigitsFromPicosecondsByBandSlotAndLimits) {
    struct Row {
        const char* name;
        double lineRate;
        unsigned long frequency;
        int ps;
        bool pm, strict;
        int band, index; // -1: refused
        double x;
        int32_t status;
    };
    const Row rows[] = {
        {"band 0 at 30.0", 30.0, 2000, 100, true, true, 0, 1, 100, kEarlier},
        {"band 1 above 30.0", 30.0000001, 2000, 100, true, true, 1, 1, 100, kEarlier},
        {"NaN rate takes band 1", kNaN, 3000, 250, true, false, 1, 2, 250, kEarlier},
        {"FM table", 25.0, 9000, 500, false, true, 0, 9, 500, kEarlier},
        {"below the minimum, strict", 25.0, 2000, 9, true, true, -1, 0, 0, kStatusOutOfRange},
        {"below the minimum, clamped", 25.0, 2000, 9, true, false, 0, 1, 10, kEarlier},
        {"above the maximum, clamped", 25.0, 2000, 501, false, false, 0, 1, 500, kEarlier},
        {"above the maximum, strict", 25.0, 2000, 501, false, true, -1, 0, 0, kStatusOutOfRange},
        {"4464 listed", 25.0, 4464, 100, true, true, 0, 4, 100, kEarlier},
        {"70000 is not 4464", 25.0, 70000, 100, true, true, -1, 0, 0, kStatusOutOfRange},
        {"unlisted", 25.0, 2500, 100, true, true, -1, 0, 0, kStatusOutOfRange},
    };
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Traits(id).name) + " " + row.name);
            Subject s = Start(id);
            s.active->lineRate = row.lineRate;
            const int expected = row.band < 0 ? -1 : Digits(FixtureSlot(row.pm ? 1 : 0, row.band, row.index), row.x);
            EXPECT_EQ(Model(s).GetDigitsFromPs(row.frequency, row.ps, row.pm, row.strict), expected);
            EXPECT_EQ(*s.errorStatus, row.status == kEarlier ? kStatusFailed : row.status);
        }
    }
    // Digits the register cannot take, or limits outside 16 bits: no conversion (6), never a wrap.
    Subject s = Start(ModelId::MapleEN);
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 7 + 3, 70000.0);  // PM band 0, 7000: c3
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 8 + 5, 65536.0);  // PM band 0, 8000: maximum
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 5 + 4, -1.0);     // PM band 0, 5000: minimum
    s.active->lineRate = 25.0;
    for (unsigned long f : {7000ul, 8000ul, 5000ul}) {
        *s.errorStatus = kEarlier;
        EXPECT_EQ(Model(s).GetDigitsFromPs(f, 100, true, false), -1) << f;
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration) << f;
    }
    EXPECT_EQ(TableModel::ReturnAmplitudeDigits(0, 0, 1, 0, 2147483648.0), -1);
    EXPECT_EQ(TableModel::ReturnAmplitudeDigits(1, 2, 3, 4, 2.0), 8 + 8 + 6 + 4);
}

TEST_F(FamilyThreeNoiseJitter, PicosecondSettersWriteTheDigitsThenKeepThePicoseconds) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        s.active->pmFrequency = 2000;
        s.active->fmFrequency = 3000;
        ASSERT_TRUE(s->SetPMAmplitude_ps(100, true));
        ASSERT_FALSE(CommonWrites().empty());
        EXPECT_EQ(CommonWrites().back(), (std::vector<int>{PmAmplitude, Digits(FixtureSlot(1, 0, 1), 100)}));
        EXPECT_EQ(s.pending->pmAmplitudePs, 100);
        EXPECT_EQ(s.active->pmAmplitudePs, 100);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);

        // FM off: 7 before anything else.
        Sim().ClearLog();
        EXPECT_FALSE(s->SetFMAmplitude_ps(200, true));
        EXPECT_EQ(*s.errorStatus, kStatusNotEnabled);
        EXPECT_TRUE(CommonWrites().empty());
        s.active->fmEnable = true;
        ASSERT_TRUE(s->SetFMAmplitude_ps(200, true));
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{FmAmplitude, Digits(FixtureSlot(0, 0, 2), 200)}}));
        EXPECT_EQ(s.active->fmAmplitudePs, 200);

        // Outside the slot: 4, nothing written, the picoseconds kept; a frequency of 70000: 4.
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMAmplitude_ps(501, true));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        s.active->pmFrequency = 70000;
        EXPECT_FALSE(s->SetPMAmplitude_ps(100, true));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        EXPECT_TRUE(Sim().Log().empty());
        EXPECT_EQ(s.active->pmAmplitudePs, 100);
    }
}

TEST_F(FamilyThreeNoiseJitter, InvalidJitterCalibration) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        Store(id).WriteSjEntry(0, 0, 5, kNaN);
        s.active->lineRate = 25.0;
        // FM off answers 7 even so; then 6 for either source.
        EXPECT_FALSE(s->SetFMAmplitude_ps(100, true));
        EXPECT_EQ(*s.errorStatus, kStatusNotEnabled);
        EXPECT_FALSE(s->GetJitterCalIsValid());
        s.active->fmEnable = true;
        EXPECT_FALSE(s->SetFMAmplitude_ps(100, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        EXPECT_FALSE(s->SetPMAmplitude_ps(100, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        EXPECT_EQ(Model(s).GetCalibrationFrequencyIndex(2000), 0);
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        // The frequency alone is written, and the 6 stays readable.
        Sim().ClearLog();
        s.active->pmAmplitudePs = 100;
        EXPECT_TRUE(s->SetPMfrequency(2500, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmFrequency, 0x0026}}));
        EXPECT_EQ(s.active->pmFrequency, 2500u);
    }
}

TEST_F(FamilyThreeNoiseJitter, ListedFrequenciesConvertTheStoredPicosecondsAgain) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        s.active->pmAmplitudePs = 100;
        s.active->fmAmplitudePs = 300;
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));

        // Listed: the frequency (1000 x, high word first), then the amplitude for it.
        Sim().ClearLog();
        ASSERT_TRUE(s->SetPMfrequency(3000, true));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(static_cast<int>(requests[0].blocks[0].address), PmFrequency);
        EXPECT_EQ(requests[0].blocks[0].words, (std::vector<uint16_t>{0x002D, 0xC6C0}));
        EXPECT_EQ(static_cast<int>(requests[1].blocks[0].address), PmAmplitude);
        EXPECT_EQ(requests[1].blocks[0].Value(), Digits(FixtureSlot(1, 0, 2), 100));
        EXPECT_EQ(s.active->pmFrequency, 3000u);

        // Not listed, or above 16 bits: 4, nothing sent, nothing stored.
        for (unsigned long f : {2500ul, 70000ul}) {
            Sim().ClearLog();
            EXPECT_FALSE(s->SetPMfrequency(f, true));
            EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
            EXPECT_TRUE(Sim().Log().empty());
            EXPECT_EQ(s.pending->pmFrequency, 3000u);
        }

        // A stored amplitude the slot cannot convert: the frequency stands, no amplitude, false.
        Store(id).WriteSjEntry(0, 1, 6 * 5 + 5, 1e6);
        ASSERT_TRUE(s->InitializeJitterCalibrations(true));
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMfrequency(5000, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmFrequency, 0x004C}}));
        EXPECT_EQ(s.active->pmFrequency, 5000u);

        // FM: AlderXEN checks the list and converts while FM is on; MapleEN writes any frequency.
        const bool listed = id == ModelId::AlderXEN;
        Sim().ClearLog();
        EXPECT_EQ(s->SetFMfrequency(2500, true), !listed);
        EXPECT_EQ(*s.errorStatus, listed ? kStatusOutOfRange : kStatusFailed);
        Sim().ClearLog();
        ASSERT_TRUE(s->SetFMfrequency(4000, true));
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{FmFrequency, 0x003D}}));
        s.active->fmEnable = true;
        Sim().ClearLog();
        ASSERT_TRUE(s->SetFMfrequency(4000, true));
        std::vector<std::vector<int>> expected{{FmFrequency, 0x003D}};
        if (listed) expected.push_back({FmAmplitude, Digits(FixtureSlot(0, 0, 3), 300)});
        EXPECT_EQ(CommonWrites(), expected);
    }
}

TEST_F(FamilyThreeNoiseJitter, AmplitudeInUnitIntervalsMakesBothWrites) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));
        // Listed: the frequency (its stored picoseconds converted again), then the amplitude; true.
        Sim().ClearLog();
        EXPECT_TRUE(s->SetPMAmplitudeUI(0, 4000.0, 0.5, true));
        ASSERT_EQ(CommonWrites().size(), 3u);
        EXPECT_EQ(CommonWrites().back(), (std::vector<int>{PmAmplitude, 20}));
        // Not listed: the frequency is refused (4), the amplitude still written; false with the 4.
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, 4100.0, 0.5, true));
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmAmplitude, 20}}));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        // A line rate of 0: refused before any write.
        s.active->lineRate = 0.0;
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMAmplitudeUI(0, 4000.0, 0.5, true));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        EXPECT_TRUE(Sim().Log().empty());
    }
}

// ---- Loading the noise and SJ calibration ----------------------------------------------------------

TEST_F(FamilyThreeNoiseJitter, JitterCalibrationLoadsInThreeExchangesOnce) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        ModelView v = View(s, id);
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x5000, 0));
        EXPECT_EQ(requests[0].blocks.size(), 120u);
        EXPECT_EQ(requests[1].blocks[0].address, ztsim::ChannelRegisterAddress(0x5800, 0));
        EXPECT_EQ(requests[2].blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        EXPECT_EQ(requests[2].blocks[0].length, 20);
        EXPECT_TRUE(v.self->jitterCalibrationLoaded);
        EXPECT_TRUE(s->GetJitterCalIsValid());
        EXPECT_EQ(v.self->calibrationFrequencies, kFrequencies);
        EXPECT_EQ(v.self->sjCalibration[1][6 + 3], FixtureSlot(1, 0, 1).c3);
        Sim().ClearLog();
        EXPECT_TRUE(s->InitializeJitterCalibrations(false));
        EXPECT_TRUE(Sim().Log().empty());
        ASSERT_TRUE(s->InitializeJitterCalibrations(true));
        EXPECT_EQ(Requests().size(), 3u);
    }
}

TEST_F(FamilyThreeNoiseJitter, JitterCalibrationStopsAtANaNOrAFailedTable) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        // A NaN at FM entry 5: entries 0 to 5 replaced, the rest, the PM table and the list unread.
        Subject s = Start(id);
        ModelView v = View(s, id);
        for (double& value : v.self->sjCalibration[0]) value = -7.0;
        v.self->sjCalibration[1][0] = -7.0;
        Store(id).WriteSjEntry(0, 0, 5, kNaN);
        *s.errorStatus = kEarlier;
        EXPECT_TRUE(s->InitializeJitterCalibrations(true));
        EXPECT_EQ(Requests().size(), 1u);
        EXPECT_TRUE(v.self->jitterCalibrationLoaded);
        EXPECT_FALSE(v.self->jitterCalibrationValid);
        EXPECT_EQ(v.self->sjCalibration[0][4], 10.0);
        EXPECT_TRUE(std::isnan(v.self->sjCalibration[0][5]));
        EXPECT_EQ(v.self->sjCalibration[0][6], -7.0);
        EXPECT_EQ(v.self->sjCalibration[1][0], -7.0);
        EXPECT_TRUE(v.self->calibrationFrequencies.empty());
        EXPECT_EQ(*s.errorStatus, kEarlier);

        // A failed PM table after a good FM table: neither flag, false, the FM table kept.
        Subject t = Start(id);
        ModelView w = View(t, id);
        const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(0x5800, 0), ztsim::BlockDirection::Read);
        EXPECT_FALSE(t->InitializeJitterCalibrations(false));
        EXPECT_EQ(Sim().FaultFired(fault), 1);
        EXPECT_FALSE(w.self->jitterCalibrationLoaded);
        EXPECT_FALSE(w.self->jitterCalibrationValid);
        EXPECT_EQ(w.self->sjCalibration[0][3], FixtureSlot(0, 0, 0).c3);
    }
}

TEST_F(FamilyThreeNoiseJitter, NoiseCalibrationStopsAtANaNAndKeepsNothingAfterAFailure) {
    const ModelId id = ModelId::MapleEN; // eight channels
    Subject s = Start(id);
    ModelView v = View(s, id);
    Store(id).WriteNoiseEntry(2, 1, kNaN);
    ASSERT_TRUE(s->InitializeNoiseCalibrations(false));
    EXPECT_EQ(Requests().size(), 3u) << "channels 3 to 7 are not read";
    EXPECT_TRUE(v.self->noiseCalibrationLoaded);
    EXPECT_FALSE(s->GetNoiseCalIsValid());
    EXPECT_EQ(v.self->noiseCalibration[1][1], 110.2);
    EXPECT_TRUE(std::isnan(v.self->noiseCalibration[2][1]));
    EXPECT_EQ(v.self->noiseCalibration[3][0], 0.0);
    Sim().ClearLog();
    EXPECT_TRUE(s->InitializeNoiseCalibrations(false));
    EXPECT_TRUE(Sim().Log().empty());

    // Channel 0 unread: every channel is still read, nothing copied, neither flag.
    Subject t = Start(id);
    ModelView w = View(t, id);
    const int fault = NoReplyAt(ztsim::ChannelRegisterAddress(0xC4, 0), ztsim::BlockDirection::Read);
    EXPECT_FALSE(t->InitializeNoiseCalibrations(false));
    EXPECT_EQ(Sim().FaultFired(fault), 1);
    EXPECT_EQ(Requests().size(), 8u);
    EXPECT_FALSE(w.self->noiseCalibrationLoaded);
    EXPECT_FALSE(w.self->noiseCalibrationValid);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(w.self->noiseCalibration[c][0], 0.0) << c;
    EXPECT_EQ(*t.errorStatus, kEarlier);
}

TEST_F(FamilyThreeNoiseJitter, FrequencyListsComeFromChannelZero) {
    for (ModelId id : kModels) {
        SCOPED_TRACE(Traits(id).name);
        Subject s = Start(id);
        std::vector<unsigned short> list;
        ASSERT_TRUE(s->LoadFrequenciesofCalibration(list, false));
        EXPECT_EQ(list, kFrequencies);
        EXPECT_EQ(Requests().back().blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        EXPECT_EQ(*s.errorStatus, kStatusFailed);
        // MapleEN's per-channel form reads channel 0 for any channel; AlderXEN has none.
        *s.errorStatus = kEarlier;
        Sim().ClearLog();
        list.clear();
        const bool perChannel = id == ModelId::MapleEN;
        EXPECT_EQ(s->LoadFrequenciesofCalibration(5, list, false), perChannel);
        EXPECT_EQ(list, perChannel ? kFrequencies : std::vector<uint16_t>{});
        EXPECT_EQ(Requests().size(), perChannel ? 1u : 0u);
        if (perChannel) {
            EXPECT_EQ(Requests()[0].blocks[0].address, ztsim::ChannelRegisterAddress(0x50F1, 0));
        }
        EXPECT_EQ(*s.errorStatus, perChannel ? kStatusFailed : kEarlier);
    }
}

// ---- Taps for an amplitude -------------------------------------------------------------------------

TEST_F(FamilyThreeNoiseJitter, TapsScaleTheSideTapsWithTheMainTapFound) {
    struct Row {
        int q1;
        int pre, post;
    };
    // The search over y = 100 x for 70050 ends at x = 700.68...: main tap 700.
    const Row rows[] = {{800, 87, 175}, {0, 100, 200}};
    for (ModelId id : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Traits(id).name) + " q1 " + std::to_string(row.q1));
            Subject s = Start(id);
            ModelView v = View(s, id);
            v.self->calibrationLoaded = v.self->calibrationValid = true;
            const double table[] = {0, 0, 100, 0, 0, 100000};
            std::memcpy(v.self->calibrationCoefficients[1][3], table, sizeof table);
            const int32_t settings[] = {100, row.q1, 200, 400, 900, 50};
            std::memcpy(v.self->optimalSettings[1][3], settings, sizeof settings);
            const AdvancedAmplitude r = Model(s).CalculateFFETaps(70050, 1, static_cast<IBERT_CALIBRATION_MODES>(3));
            EXPECT_EQ(r.mainTap, 700);
            EXPECT_EQ(r.preEmphasis, row.pre);
            EXPECT_EQ(r.postEmphasis, row.post);
            EXPECT_EQ(r.innerLevel, 1000);
            EXPECT_EQ(r.outterLevel, 2000);
            EXPECT_EQ(r.scalingLevel, 120);
            for (int tap : r.taps) EXPECT_EQ(tap, 0);
            EXPECT_EQ(*s.errorStatus, kEarlier);
        }
    }
}

// ---- Through the host calls ------------------------------------------------------------------------

class FamilyThreeNoiseJitterExports : public zttest::InstanceTest {};

TEST_F(FamilyThreeNoiseJitterExports, HostCallsReachTheConversions) {
    ztsim::Profile profile = ztsim::FamilyThreeProfile(8116);
    profile.capabilityWords[26] = 1;
    Restart(profile);
    ztsim::SimCalibrationStore store(Sim(), 8, 1, 3);
    std::vector<double> table;
    for (int band : {0, 1}) {
        for (int i = 0; i < 10; ++i) {
            const Slot s = FixtureSlot(1, band, i);
            table.insert(table.end(), {s.c0, s.c1, s.c2, s.c3, s.minimum, s.maximum});
        }
    }
    store.WriteSjTable(0, 0, table);
    store.WriteSjTable(0, 1, table);
    store.WriteFrequencies(0, kFrequencies);
    for (int c = 0; c < 8; ++c) store.WriteNoiseValues(c, 10.7, 110.2);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);

    BERTMGR_CalibrationInfo info{};
    ASSERT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), BERTMGR_SUCCESS);
    EXPECT_FALSE(info.noiseCalValid);
    EXPECT_FALSE(info.jitterCalValid);

    EXPECT_EQ(ztbertmgr_setNoiseAmplitude_mV(instance_, 0, 60, true), BERTMGR_SUCCESS);
    EXPECT_EQ(Record().device->ActiveConfiguration().noiseLevel[1], 500);
    EXPECT_EQ(ztbertmgr_setNoiseAmplitude_mV(instance_, 0, 10, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_setFMSJAmplitude_ps(instance_, 100, true), BERTMGR_NOT_ENABLED);
    EXPECT_EQ(ztbertmgr_setPMSJAmplitude_ps(instance_, 100, true), BERTMGR_OUT_OF_RANGE) << "frequency 0 not listed";

    ASSERT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), BERTMGR_SUCCESS);
    EXPECT_TRUE(info.noiseCalValid);
    EXPECT_TRUE(info.jitterCalValid);
    ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

} // namespace
