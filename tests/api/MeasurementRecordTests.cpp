// The conversion of the instrument's snapshots into the host's records: PAM4 scaling, FEC link
// views by link index, the Nimbus views, and fields a snapshot does not carry.
#include "api/MeasurementRecord.h"
#include "tests/support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ZT::BertAcquisitionManager;
using Snapshot = ZT::BertAcquisitionManager::MeasurementsData;

// Entries 3 and 4 report for link 1; everything else for no link.
class LinkModel : public zttest::ProbeBert {
public:
    explicit LinkModel(ztconnection* connection) : ProbeBert(connection) { nimbusFitted = nimbus; }
    int32_t GetFECModeLink(int channel) override { return channel == 3 || channel == 4 ? 1 : -1; }
    static inline bool nimbus = false;
};

class Conversion : public zttest::InstanceTest {
protected:
    void Connect(bool nimbus) {
        LinkModel::nimbus = nimbus;
        models_.Use<LinkModel>(Sim().GetProfile().boardId);
        ASSERT_EQ(Open(), BERTMGR_SUCCESS);
    }
    // A host buffer full of a recognisable byte: what the conversion leaves stays 0xAB.
    ::MeasurementsData Record() {
        ::MeasurementsData record;
        std::memset(&record, 0xAB, sizeof(record));
        return record;
    }
    // A converter with what the capture would read from this instrument object, and the eye mode
    // the test picks.
    ZT::api::MeasurementConverter Converter(bool pam4) {
        ZT::api::HandOffState state = ZT::api::HandOffState::Read(*instance_->device);
        state.pam4 = pam4;
        return ZT::api::MeasurementConverter({1, "s"}, state);
    }
    static uint64_t Untouched64() { return 0xABABABABABABABABull; }
    // A bool the conversion did not write still holds the buffer's byte (not a valid bool).
    static bool Untouched(const bool& flag) { return *reinterpret_cast<const unsigned char*>(&flag) == 0xAB; }
};

TEST_F(Conversion, BerSectionScaledInPam4Only) {
    Connect(false);
    Snapshot snapshot;
    snapshot.berSection.berValid = true;
    snapshot.berSection.present[0] = true;
    snapshot.berSection.bits[0] = 1000;
    snapshot.berSection.errors[0] = 2;
    snapshot.berSection.ber[0] = 0.002;
    snapshot.berSection.cumBer[0] = 0.004;
    snapshot.berSection.bits[1] = 55; // not present: only its presence is written
    for (bool pam4 : {true, false}) {
        const ZT::api::MeasurementConverter converter = Converter(pam4);
        ::MeasurementsData record = Record();
        converter.Convert(snapshot, record);
        EXPECT_TRUE(record.berSection.berValid);
        EXPECT_EQ(record.berSection.bits[0], 1000u);
        EXPECT_EQ(record.berSection.displayBits[0], pam4 ? 2000u : 1000u);
        EXPECT_DOUBLE_EQ(record.berSection.ber[0], pam4 ? 0.001 : 0.002);
        EXPECT_DOUBLE_EQ(record.berSection.cumBer[0], pam4 ? 0.002 : 0.004);
        EXPECT_EQ(record.berSection.errors[0], 2u);
        EXPECT_FALSE(record.berSection.present[1]);
        EXPECT_EQ(record.berSection.bits[1], Untouched64());
        EXPECT_FALSE(record.fecSymbolSection.fecValid);
        EXPECT_EQ(record.fecSymbolSection.fecBits[0], Untouched64());
        EXPECT_TRUE(Untouched(record.nimbusView1.viewValid)); // no Nimbus front end
    }
}

TEST_F(Conversion, ExtendedAndTalonEntriesLandAtTheirLinks) {
    Connect(false);
    Snapshot extended;
    extended.extendedFecSection.extendedFecValid = true;
    for (int i = 0; i < 16; ++i) extended.extendedFecSection.linkChannel[i] = i == 3 ? 3 : -1;
    extended.extendedFecSection.linkCountA[3] = 77;
    extended.extendedFecSection.locked[3] = true;
    extended.extendedFecSection.histogram[3].binCount = 15;
    extended.extendedFecSection.histogram[3].bins[14] = 9;
    const ZT::api::MeasurementConverter converter = Converter(true);
    ::MeasurementsData record = Record();
    converter.Convert(extended, record);
    EXPECT_TRUE(record.extendedFecSection.extendedFecValid);
    EXPECT_TRUE(record.extendedFecSection.present[1]);
    EXPECT_TRUE(record.extendedFecSection.locked[1]);
    EXPECT_EQ(record.extendedFecSection.linkCountA[1], 77u);
    EXPECT_EQ(record.extendedFecSection.histogram[1].binCount, 15);
    EXPECT_EQ(record.extendedFecSection.histogram[1].bins[14], 9u);
    EXPECT_EQ(record.extendedFecSection.histogram[1].bins[15], 0xABABABABu); // beyond the bins in use
    EXPECT_EQ(record.extendedFecSection.linkCountA[0], 0xABABABABu);     // no entry for link 0

    Snapshot talon;
    talon.talonFecSection.talonFecValid = true;
    for (int i = 0; i < 16; ++i) talon.talonFecSection.linkChannel[i] = -1;
    talon.talonFecSection.linkChannel[4] = 4;
    talon.talonFecSection.fecBits[4] = 500;
    record = Record();
    converter.Convert(talon, record);
    EXPECT_TRUE(record.talonFecSection.present[1]);
    EXPECT_EQ(record.talonFecSection.fecBits[1], 500u);
    EXPECT_EQ(record.talonFecSection.displayFecBits[1], 1000u); // doubled in PAM4
    EXPECT_EQ(record.talonFecSection.fecBits[4], Untouched64());
}

TEST_F(Conversion, NimbusViewsForBerSnapshots) {
    Connect(true);
    Snapshot snapshot;
    snapshot.berSection.berValid = true;
    snapshot.berSection.present[2] = true;
    snapshot.berSection.elapsedMs[2] = 12.5;
    const ZT::api::MeasurementConverter converter = Converter(false);
    ::MeasurementsData record = Record();
    converter.Convert(snapshot, record);
    EXPECT_TRUE(record.nimbusView1.viewValid);
    EXPECT_TRUE(record.nimbusView2.viewValid);
    EXPECT_TRUE(record.nimbusView1.present[2]);
    EXPECT_FALSE(record.nimbusView1.present[0]);
    // The snapshot's per-channel view flags are all clear: nothing else of the views is written.
    EXPECT_EQ(record.nimbusView1.aux1[2], Untouched64());

    // A FEC symbol snapshot never fills the views.
    Snapshot fec;
    fec.fecSymbolSection.fecValid = true;
    record = Record();
    converter.Convert(fec, record);
    EXPECT_TRUE(Untouched(record.nimbusView1.viewValid));
}

} // namespace
