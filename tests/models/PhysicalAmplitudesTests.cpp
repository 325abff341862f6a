// Physical amplitudes: picoseconds of SJ through the calibration the instrument stores (band, slot,
// limits, the listed frequencies that convert the stored picoseconds again, an invalid
// calibration), the host calls that reach the conversions, and the models that have none.

#include "tests/models/FamilyThreeNoiseJitterFixture.h"
#include "tests/support/ModelRows.h"
#include "tests/support/InstanceFixture.h"
#include "tests/support/ModelList.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace familythree {
namespace {

using namespace zttest::familythree;
using zttest::Subject;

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
            SCOPED_TRACE(std::string(zttest::ModelOf(id).name) + " " + row.name);
            Subject s = Start(id);
            s.active->lineRate = row.lineRate;
            // The expected digits come from the same fixture slot the store holds: the table is PM
            // when row.pm is set and FM otherwise, then the band, then the frequency's position in
            // the list (2000 is 1, 3000 is 2, 4464 is 4, 9000 is 9). A refused row expects -1 and
            // no digits.
            const int expected = row.band < 0 ? -1 : Digits(FixtureSlot(row.pm ? 1 : 0, row.band, row.index), row.x);
            EXPECT_EQ(Model(s).GetDigitsFromPs(row.frequency, row.ps, row.pm, row.strict), expected);
            // A row marked kEarlier expects kStatusFailed afterwards, which is what a successful
            // conversion leaves in the status; a refused row expects its own code.
            EXPECT_EQ(*s.errorStatus, row.status == kEarlier ? kStatusFailed : row.status);
        }
    }
    // Digits the register cannot take, or limits outside 16 bits: no conversion (6), never a wrap.
    Subject s = Start(ModelId::MapleEN);
    // A c3 of 70000 gives digits too large for the register. A maximum of 65536 is one past 16
    // bits, and a minimum of -1 is below zero.
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 7 + 3, 70000.0);  // PM band 0, 7000: c3
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 8 + 5, 65536.0);  // PM band 0, 8000: maximum
    Store(ModelId::MapleEN).WriteSjEntry(0, 1, 6 * 5 + 4, -1.0);     // PM band 0, 5000: minimum
    s.active->lineRate = 25.0;
    for (unsigned long f : {7000ul, 8000ul, 5000ul}) {
        *s.errorStatus = kEarlier;
        EXPECT_EQ(Model(s).GetDigitsFromPs(f, 100, true, false), -1) << f;
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration) << f;
    }
    // The digits are a cubic with the first argument on the cube. Here x itself is 2^31, which is
    // past int32, so the answer is -1 and not a wrapped negative.
    EXPECT_EQ(TableModel::ReturnAmplitudeDigits(0, 0, 1, 0, 2147483648.0), -1);
    // Worked example: 1*2^3 + 2*2^2 + 3*2 + 4 = 8 + 8 + 6 + 4 = 22.
    EXPECT_EQ(TableModel::ReturnAmplitudeDigits(1, 2, 3, 4, 2.0), 8 + 8 + 6 + 4);
}

TEST_P(FamilyThreeNoiseJitterRows, PicosecondSettersWriteTheDigitsThenKeepThePicoseconds) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        s.active->pmFrequency = 2000;
        s.active->fmFrequency = 3000;
        // PM needs no enable here, so with frequency 2000 (slot 1) and band 0 (rate 25.0), the
        // last register write carries the slot-1 digits for 100 ps. Both the pending and the
        // active picoseconds record 100.
        ASSERT_TRUE(s->SetPMAmplitude_ps(100, true));
        ASSERT_FALSE(CommonWrites().empty());
        EXPECT_EQ(CommonWrites().back(), (std::vector<int>{PmAmplitude, Digits(FixtureSlot(1, 0, 1), 100)}));
        EXPECT_EQ(s.pending->pmAmplitudePs, 100);
        EXPECT_EQ(s.active->pmAmplitudePs, 100);
        EXPECT_EQ(*s.errorStatus, kStatusFailed);

        // FM off: 7 before anything else.
        Sim().ClearLog();
        // FM is still disabled, so the enable check runs before any conversion and nothing reaches
        // the register.
        EXPECT_FALSE(s->SetFMAmplitude_ps(200, true));
        EXPECT_EQ(*s.errorStatus, kStatusNotEnabled);
        EXPECT_TRUE(CommonWrites().empty());
        s.active->fmEnable = true;
        ASSERT_TRUE(s->SetFMAmplitude_ps(200, true));
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{FmAmplitude, Digits(FixtureSlot(0, 0, 2), 200)}}));
        EXPECT_EQ(s.active->fmAmplitudePs, 200);

        // Outside the slot: 4, nothing written, the picoseconds kept; a frequency of 70000: 4.
        Sim().ClearLog();
        // 501 is above the slot maximum of 500, and the call is strict, so it is refused rather
        // than clamped.
        EXPECT_FALSE(s->SetPMAmplitude_ps(501, true));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        // 70000 does not fit 16 bits and is refused as out of range even though its low bits
        // differ from a listed frequency.
        s.active->pmFrequency = 70000;
        EXPECT_FALSE(s->SetPMAmplitude_ps(100, true));
        EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
        EXPECT_TRUE(Sim().Log().empty());
        // The refused calls leave the last accepted value of 100 in place.
        EXPECT_EQ(s.active->pmAmplitudePs, 100);
    }
}

TEST_P(FamilyThreeNoiseJitterRows, InvalidJitterCalibration) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        // One NaN in the FM table is enough to mark the whole jitter calibration invalid, so PM
        // calls fail below as well.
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
        // With the calibration invalid, the frequency lookup answers 0 and sets
        // kStatusInvalidCalibration.
        EXPECT_EQ(Model(s).GetCalibrationFrequencyIndex(2000), 0);
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        // The frequency alone is written, and the 6 stays readable.
        Sim().ClearLog();
        s.active->pmAmplitudePs = 100;
        // With no valid calibration the list is not checked, so the unlisted 2500 is accepted.
        // Only the frequency write happens; 0x0026 matches the high word of 2500 * 1000 =
        // 2,500,000 (0x002625A0). No amplitude follows, and the earlier status stays readable.
        EXPECT_TRUE(s->SetPMfrequency(2500, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmFrequency, 0x0026}}));
        EXPECT_EQ(s.active->pmFrequency, 2500u);
    }
}

TEST_P(FamilyThreeNoiseJitterRows, ListedFrequenciesConvertTheStoredPicosecondsAgain) {
    const ModelId id = GetParam()->id;
    {
        SCOPED_TRACE(zttest::ModelOf(id).name);
        Subject s = Start(id);
        s.active->lineRate = 25.0;
        s.active->pmAmplitudePs = 100;
        s.active->fmAmplitudePs = 300;
        // The listed frequencies and slots are loaded here so that frequency setters can convert
        // the stored picoseconds again.
        ASSERT_TRUE(s->InitializeJitterCalibrations(false));

        // Listed: the frequency (1000 x, high word first), then the amplitude for it.
        Sim().ClearLog();
        ASSERT_TRUE(s->SetPMfrequency(3000, true));
        const auto requests = Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(static_cast<int>(requests[0].blocks[0].address), PmFrequency);
        // Worked example: 3000 * 1000 = 3,000,000 = 0x002DC6C0, sent high word first as 0x002D
        // then 0xC6C0.
        EXPECT_EQ(requests[0].blocks[0].words, (std::vector<uint16_t>{0x002D, 0xC6C0}));
        EXPECT_EQ(static_cast<int>(requests[1].blocks[0].address), PmAmplitude);
        // The second request reconverts the stored 100 ps through the slot for 3000, which is
        // index 2.
        EXPECT_EQ(requests[1].blocks[0].Value(), Digits(FixtureSlot(1, 0, 2), 100));
        EXPECT_EQ(s.active->pmFrequency, 3000u);

        // Not listed, or above 16 bits: 4, nothing sent, nothing stored.
        for (unsigned long f : {2500ul, 70000ul}) {
            Sim().ClearLog();
            EXPECT_FALSE(s->SetPMfrequency(f, true));
            EXPECT_EQ(*s.errorStatus, kStatusOutOfRange);
            EXPECT_TRUE(Sim().Log().empty());
            // After a refusal the pending frequency still holds the last accepted 3000.
            EXPECT_EQ(s.pending->pmFrequency, 3000u);
        }

        // A stored amplitude the slot cannot convert: the frequency stands, no amplitude, false.
        Store(id).WriteSjEntry(0, 1, 6 * 5 + 5, 1e6);
        ASSERT_TRUE(s->InitializeJitterCalibrations(true));
        Sim().ClearLog();
        EXPECT_FALSE(s->SetPMfrequency(5000, true));
        EXPECT_EQ(*s.errorStatus, kStatusInvalidCalibration);
        // The frequency write still goes out (0x004C matches the high word of 5,000,000), but the
        // amplitude write does not. The call then reports false with kStatusInvalidCalibration.
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{PmFrequency, 0x004C}}));
        EXPECT_EQ(s.active->pmFrequency, 5000u);

        // FM: AlderXEN checks the list and converts while FM is on; MapleEN writes any frequency.
        const bool listed = id == ModelId::AlderXEN;
        Sim().ClearLog();
        // For AlderXEN an unlisted FM frequency is refused as out of range. MapleEN accepts it and
        // leaves kStatusFailed in the status.
        EXPECT_EQ(s->SetFMfrequency(2500, true), !listed);
        EXPECT_EQ(*s.errorStatus, listed ? kStatusOutOfRange : kStatusFailed);
        Sim().ClearLog();
        ASSERT_TRUE(s->SetFMfrequency(4000, true));
        // While FM is off, only the frequency is written (0x003D matches the high word of
        // 4,000,000). Once FM is enabled, AlderXEN also reconverts the stored 300 ps through slot
        // 3.
        EXPECT_EQ(CommonWrites(), (std::vector<std::vector<int>>{{FmFrequency, 0x003D}}));
        s.active->fmEnable = true;
        Sim().ClearLog();
        ASSERT_TRUE(s->SetFMfrequency(4000, true));
        std::vector<std::vector<int>> expected{{FmFrequency, 0x003D}};
        if (listed) expected.push_back({FmAmplitude, Digits(FixtureSlot(0, 0, 3), 300)});
        EXPECT_EQ(CommonWrites(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FamilyThreeNoiseJitterRows, ::testing::ValuesIn(zttest::RowsOf(kModels)),
                         zttest::RowName<const zttest::Model*>);

// ---- Every model but family three: no conversions ------------------------------------------------

class NoConversions : public FamilyThreeNoiseJitter, public ::testing::WithParamInterface<const zttest::Model*> {};

// Millivolts of noise and picoseconds of jitter answer "not supported" without traffic.
TEST_P(NoConversions, SettersAnswerNotSupported) {
    const zttest::Model& model = *GetParam();
    Sim().SetProfile(BoardProfile(model.board, model.channels));
    Subject s;
    // The device is built straight from the model's maker on the shared connection. The log is
    // then cleared so that any traffic seen afterwards comes from the setters alone.
    zttest::ControlledMaker(model.id)(Connection(), s);
    Sim().ClearLog();
    const std::function<bool(IBert&)> calls[] = {
        [](IBert& d) { return d.SetNoiseAmplitude_mV(0, 60, true); },
        [](IBert& d) { return d.SetPMAmplitude_ps(100, true); },
        [](IBert& d) { return d.SetFMAmplitude_ps(100, true); },
    };
    for (const auto& call : calls) {
        *s.errorStatus = kEarlier;
        EXPECT_FALSE(call(*s.device));
        EXPECT_EQ(*s.errorStatus, kStatusNotSupported);
    }
    EXPECT_TRUE(Sim().Log().empty());
    // Besides sending no traffic, the refused setters queue nothing to apply again.
    EXPECT_TRUE(s.reApplies->empty());
}

std::vector<const zttest::Model*> ModelsWithoutConversions() {
    std::vector<const zttest::Model*> models;
    for (const zttest::Model& model : zttest::Models()) {
        // Every model outside family three is expected to lack the conversions.
        if (model.family != zttest::Family::Three) models.push_back(&model);
    }
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, NoConversions, ::testing::ValuesIn(ModelsWithoutConversions()),
                         zttest::RowName<const zttest::Model*>);

// ---- Through the host calls ------------------------------------------------------------------------

class FamilyThreeNoiseJitterExports : public zttest::InstanceTest {};

TEST_F(FamilyThreeNoiseJitterExports, HostCallsReachTheConversions) {
    ztsim::Profile profile = ztsim::FamilyThreeProfile(8116);
    profile.capabilityWords[26] = 1;
    Restart(profile);
    ztsim::SimCalibrationStore store(Sim(), 8, 1, 3);
    std::vector<double> table;
    // The same ten PM slots are written for band 0 and band 1. Each slot supplies the six fields
    // c0, c1, c2, c3, minimum and maximum in that order.
    for (int band : {0, 1}) {
        for (int i = 0; i < 10; ++i) {
            const Slot s = FixtureSlot(1, band, i);
            table.insert(table.end(), {s.c0, s.c1, s.c2, s.c3, s.minimum, s.maximum});
        }
    }
    store.WriteSjTable(0, 0, table);
    store.WriteSjTable(0, 1, table);
    store.WriteFrequencies(0, kFrequencies);
    // Each of the eight channels gets the same pair of noise calibration values.
    for (int c = 0; c < 8; ++c) store.WriteNoiseValues(c, 10.7, 110.2);
    ASSERT_EQ(Open(), BERTMGR_SUCCESS);

    BERTMGR_CalibrationInfo info{};
    ASSERT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), BERTMGR_SUCCESS);
    // Right after the connection opens, both calibrations still read as invalid. They read as
    // valid only after the conversion calls below have run.
    EXPECT_FALSE(info.noiseCalValid);
    EXPECT_FALSE(info.jitterCalValid);

    EXPECT_EQ(ztbertmgr_setNoiseAmplitude_mV(instance_, 0, 60, true), BERTMGR_SUCCESS);
    // 60 mV on channel 0 is converted to the level that lands at noiseLevel[1]. 10 mV is refused
    // as out of range.
    EXPECT_EQ(Record().device->ActiveConfiguration().noiseLevel[1], 500);
    EXPECT_EQ(ztbertmgr_setNoiseAmplitude_mV(instance_, 0, 10, true), BERTMGR_OUT_OF_RANGE);
    EXPECT_EQ(ztbertmgr_setFMSJAmplitude_ps(instance_, 100, true), BERTMGR_NOT_ENABLED);
    // No PM frequency has been set yet, so the conversion looks up frequency 0. That frequency is
    // not listed, so the call reports out of range.
    EXPECT_EQ(ztbertmgr_setPMSJAmplitude_ps(instance_, 100, true), BERTMGR_OUT_OF_RANGE) << "frequency 0 not listed";

    ASSERT_EQ(ztbertmgr_getCalibrationInfo(instance_, &info), BERTMGR_SUCCESS);
    EXPECT_TRUE(info.noiseCalValid);
    EXPECT_TRUE(info.jitterCalValid);
    ASSERT_EQ(ztbertmgr_closeConnection(instance_), BERTMGR_SUCCESS);
}

} // namespace
} // namespace familythree
