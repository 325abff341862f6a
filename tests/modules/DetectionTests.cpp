// Reading the adapter type, the daughter-card type and the module-port count from the instrument.
#include "modules/ITransceiver.h"
#include "tests/support/SimFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ZT::BertAcquisitionManager;

// Fixture over the simulated instrument. Each detection is a single word read, so the helpers
// check and reset the request log between cases.
class ModuleDetection : public zttest::SimTest {
protected:
    // The request must have been one read of the 16-bit word at `address`.
    void ExpectOneWordRead(uint32_t address) {
        // The log is copied here and cleared at the end, so a loop can check one read per
        // iteration. A failed ASSERT returns from this helper only, and the test goes on running.
        const auto log = Sim().Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, ztsim::RequestKind::StreamRead);
        ASSERT_EQ(log[0].blocks.size(), 1u);
        EXPECT_EQ(log[0].blocks[0].address, address);
        EXPECT_EQ(log[0].blocks[0].length, 2);
        Sim().ClearLog();
    }

    // Adds a fault rule under which an exchange gets no reply, and returns the rule's id for
    // FaultFired.
    int AddNoReply() { return Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1}); }
};

// Every word is stored as read, even values past any named type. The output starts at -5 so a
// missing store would show, and 0xFFFF must come back as 65535, not -1.
TEST_F(ModuleDetection, AdapterTypeIsTheWordAt0x18028) {
    for (uint16_t value : {0, 1, 2, 3, 4, 7, 0x8000, 0xFFFF}) {
        SCOPED_TRACE(value);
        Sim().SetWord(0x18028, value);
        ADAPTERTYPE type = static_cast<ADAPTERTYPE>(-5);
        EXPECT_TRUE(ITransceiver::DetectAdapterType(Connection(), &type));
        EXPECT_EQ(static_cast<int32_t>(type), static_cast<int32_t>(value)); // zero-extended
        ExpectOneWordRead(0x18028);
    }
}

// Only 0 and 1 are accepted. Any other word fails and overwrites the output with -1, unlike a
// failed read, which leaves the output alone.
TEST_F(ModuleDetection, DaughterCardTypeTable) {
    const struct {
        uint16_t value;
        bool result;
        int32_t stored;
    } cases[] = {{0x0000, true, 0}, {0x0001, true, 1}, {0x0002, false, -1}, {0x0005, false, -1},
                 {0x0100, false, -1}, {0xFFFF, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Sim().SetWord(0x142C, c.value);
        DAUGHTERCARDTYPE type = static_cast<DAUGHTERCARDTYPE>(7);
        EXPECT_EQ(ITransceiver::DetectDaughterCardType(Connection(), &type), c.result);
        EXPECT_EQ(static_cast<int32_t>(type), c.stored);
        ExpectOneWordRead(0x142C);
    }
}

// The registers hold valid values, so only the injected lost reply can make each call fail. The
// outputs start at 9 to show they are not written.
TEST_F(ModuleDetection, FailedReadsLeaveTheOutputsAlone) {
    Sim().SetWord(0x18028, 3);
    Sim().SetWord(0x142C, 1);
    Sim().SetWord(0x129E, 2);

    ADAPTERTYPE adapter = static_cast<ADAPTERTYPE>(9);
    int rule = AddNoReply();
    EXPECT_FALSE(ITransceiver::DetectAdapterType(Connection(), &adapter));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(static_cast<int32_t>(adapter), 9);

    DAUGHTERCARDTYPE card = static_cast<DAUGHTERCARDTYPE>(9);
    rule = AddNoReply();
    EXPECT_FALSE(ITransceiver::DetectDaughterCardType(Connection(), &card));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(static_cast<int32_t>(card), 9);

    std::vector<DAUGHTERCARDTYPE> types(5, DAUGHTERCARDTYPE_OSFP);
    rule = AddNoReply();
    EXPECT_FALSE(ITransceiver::DetectTransceiverType(Connection(), types, DAUGHTERCARDTYPE_QSFP_DD));
    EXPECT_EQ(Sim().FaultFired(rule), 1);
    EXPECT_EQ(types, std::vector<DAUGHTERCARDTYPE>(5, DAUGHTERCARDTYPE_OSFP));

    // Null outputs are refused without traffic.
    Sim().ClearLog();
    EXPECT_FALSE(ITransceiver::DetectAdapterType(Connection(), nullptr));
    EXPECT_FALSE(ITransceiver::DetectDaughterCardType(Connection(), nullptr));
    EXPECT_EQ(Sim().LogSize(), 0u);
}

// The list is resized to the port count whatever its earlier length, and every entry becomes the
// card passed in. The expected list is therefore built from those same two values.
TEST_F(ModuleDetection, PortCountFillsTheListWithTheCardType) {
    const struct {
        uint16_t ports;
        size_t before;
        DAUGHTERCARDTYPE card;
        bool result;
    } cases[] = {
        {3, 0, DAUGHTERCARDTYPE_QSFP_DD, true},
        {2, 5, DAUGHTERCARDTYPE_OSFP, true},     // shrinks
        {0, 4, DAUGHTERCARDTYPE_QSFP_DD, true},  // no ports: empty list, still a success
        {4, 1, DAUGHTERCARDTYPE_UNKNOWN, false}, // filled, but an unknown card fails
        {16, 0, DAUGHTERCARDTYPE_OSFP, true},    // the most ports believed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        Sim().SetWord(0x129E, c.ports);
        // Entries start at 5, so a leftover entry would not match the expected list.
        std::vector<DAUGHTERCARDTYPE> types(c.before, static_cast<DAUGHTERCARDTYPE>(5));
        EXPECT_EQ(ITransceiver::DetectTransceiverType(Connection(), types, c.card), c.result);
        EXPECT_EQ(types, std::vector<DAUGHTERCARDTYPE>(c.ports, c.card));
        ExpectOneWordRead(0x129E);
    }
}

// Counts above 16 fail before the list is touched, so it keeps its two entries.
TEST_F(ModuleDetection, ImplausiblePortCountFailsWithoutTouchingTheList) {
    for (uint16_t ports : {17, 0x0100, 0xFFFF}) {
        SCOPED_TRACE(ports);
        Sim().SetWord(0x129E, ports);
        std::vector<DAUGHTERCARDTYPE> types(2, DAUGHTERCARDTYPE_OSFP);
        EXPECT_FALSE(ITransceiver::DetectTransceiverType(Connection(), types, DAUGHTERCARDTYPE_QSFP_DD));
        EXPECT_EQ(types, std::vector<DAUGHTERCARDTYPE>(2, DAUGHTERCARDTYPE_OSFP));
    }
}

// Overrides the simulator's starting profile, so the detections below read these values without
// any SetWord.
class ModuleDetectionProfile : public zttest::SimTest {
protected:
    ztsim::Profile InitialProfile() const override {
        ztsim::Profile profile;
        profile.adapterType = 1;
        profile.daughterCardType = 1;
        profile.modulePortCount = 3;
        return profile;
    }
};

// Adapter word 1 gives the QSFP-DD adapter and card word 1 the QSFP-DD card. A port count of 3
// gives three entries of the card just read.
TEST_F(ModuleDetectionProfile, ReadsWhatTheProfileSets) {
    ADAPTERTYPE adapter = ADAPTERTYPE_OSFP;
    DAUGHTERCARDTYPE card = DAUGHTERCARDTYPE_UNKNOWN;
    std::vector<DAUGHTERCARDTYPE> types;
    EXPECT_TRUE(ITransceiver::DetectAdapterType(Connection(), &adapter));
    EXPECT_TRUE(ITransceiver::DetectDaughterCardType(Connection(), &card));
    EXPECT_TRUE(ITransceiver::DetectTransceiverType(Connection(), types, card));
    EXPECT_EQ(adapter, ADAPTERTYPE_QSFP_DD);
    EXPECT_EQ(card, DAUGHTERCARDTYPE_QSFP_DD);
    EXPECT_EQ(types.size(), 3u);
}

} // namespace
