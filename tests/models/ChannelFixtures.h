#ifndef ZT_TESTS_MODELS_CHANNELFIXTURES_H
#define ZT_TESTS_MODELS_CHANNELFIXTURES_H

// The per-family channel fixtures the pattern, insertion, refusal, taps and apply-to-all tests
// share: a model that has read capability words chosen to leave one channel without inversion
// and a known set of insertion and DSP modes.

#include "models/classes/AlderB.h"
#include "models/classes/AlderD.h"
#include "models/classes/AlderE.h"
#include "models/classes/AlderEN.h"
#include "models/classes/BirchB.h"
#include "models/classes/MapleD.h"
#include "models/classes/MapleE.h"
#include "sim/SimFamilyThree.h"
#include "sim/SimInstrument.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/ModelList.h"
#include "tests/support/ViewedModelFixture.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace zttest {

inline constexpr uint64_t Bits(std::initializer_list<int> bits) {
    uint64_t word = 0;
    for (int b : bits) word |= uint64_t{1} << b;
    return word;
}

// The channel every fixture below reads as offering no inversion.
inline constexpr int kNoInvertChannel = 1;

namespace family_one_channels {

namespace zb = ZT::BertAcquisitionManager;
using zttest::Bits;
using zttest::kNoInvertChannel;

template <typename Model>
struct Exposed : Model {
    using Model::Model;
    zb::ConfigurationSettings& Pending() { return this->pendingConfig; }
    zb::ConfigurationSettings& Active() { return this->activeConfig; }
};

// A model object with its two configuration copies in reach.
struct Subject {
    std::unique_ptr<zb::IBert> object;
    zb::ConfigurationSettings* pending = nullptr;
    zb::ConfigurationSettings* active = nullptr;
    zb::IBert* operator->() const { return object.get(); }
};

template <typename Model>
Subject Make(ztconnection* connection) {
    auto made = std::make_unique<Exposed<Model>>(connection);
    Subject s;
    s.pending = &made->Pending();
    s.active = &made->Active();
    s.object = std::move(made);
    return s;
}

struct ModelEntry {
    const char* name;
    bool dCodes;
    Subject (*make)(ztconnection*);
};
// In ModelId order.
inline const ModelEntry kModels[] = {
    {"AlderB", false, &Make<zb::AlderB>}, {"AlderD", true, &Make<zb::AlderD>},  {"AlderE", false, &Make<zb::AlderE>},
    {"AlderEN", false, &Make<zb::AlderEN>}, {"BirchB", false, &Make<zb::BirchB>}, {"MapleD", true, &Make<zb::MapleD>},
    {"MapleE", false, &Make<zb::MapleE>},
};
inline const ModelEntry& Entry(zb::ModelId id) { return kModels[static_cast<int>(id)]; }

inline constexpr uint64_t kNrzInsertionModes = Bits({0, 1, 3});
inline constexpr uint64_t kPam4InsertionModes = Bits({0, 2, 3, 5, 9});

// (register, channel, words) of every block, for comparing two runs.
using Blocks = std::vector<std::tuple<int, int, std::vector<uint16_t>>>;
inline Blocks Flatten(const std::vector<ztsim::RegisterRequest>& requests) {
    Blocks out;
    for (const auto& r : requests)
        for (const auto& b : r.blocks) out.emplace_back(b.registerNumber, b.channel, b.words);
    return out;
}

inline std::vector<int> Registers(const ztsim::RegisterRequest& request) {
    std::vector<int> out;
    for (const auto& b : request.blocks) out.push_back(b.registerNumber);
    return out;
}

class PatternInsertionTest : public ModelTest {
protected:
    static ztsim::Profile Capabilities() {
        ztsim::Profile p = BoardProfile(8120, 8);
        // Every bit, also those of no pattern type: the model's own limits must refuse those.
        p.capabilityWords[20] = p.capabilityWords[21] = ~uint64_t{0};
        p.capabilityWords[22] = p.capabilityWords[25] = ~Bits({kNoInvertChannel});
        p.capabilityWords[37] = kNrzInsertionModes;
        p.capabilityWords[38] = kPam4InsertionModes;
        return p;
    }
    ztsim::Profile InitialProfile() const override { return Capabilities(); }

    // A model that has read its capability words, with an empty log.
    Subject Ready(zb::ModelId id) {
        Subject s = Entry(id).make(Connection());
        unsigned long words[65] = {};
        EXPECT_TRUE(s->ReadFWOptions(words, false));
        Sim().ClearLog();
        return s;
    }

    void FailNextRequest() { Sim().AddFault({ztsim::Fault::NoReply, 0, 0, 1}); }
};

} // namespace family_one_channels

namespace family_two_channels {

namespace zb = ZT::BertAcquisitionManager;
using zttest::Bits;
using zttest::kNoInvertChannel;

// A status no family-two setter writes: finding it after a call shows the call left it alone.
inline constexpr int32_t kEarlier = zb::kStatusInvalidCalibration;

enum Register : int {
    TxEnableReg = 0x205, TxPat = 0x206, RxPat = 0x209, TxInv = 0x20A, RxInv = 0x20B, Ctle = 0x21A, Dsp = 0x21B,
    InsControl = 0x22A, InsRun = 0x22B, User0 = 0x22C, User1 = 0x230, User2 = 0x234, User3 = 0x238, UserB0 = 0x24C,
    UserB1 = 0x24D,
};

class FamilyTwoChannels : public ViewedModelTest {
protected:
    using Subject = ViewedModel;
    // A model that has read its capability words (every pattern bit, no inversion on channel 1,
    // the given insertion and DSP words) with an empty log and an earlier status.
    Subject Ready(zb::ModelId id, uint64_t dspWord = ~uint64_t{0}) {
        const FamilyOneModel& model = FamilyTwo(id);
        ztsim::Profile p = BoardProfile(model.board, model.channels);
        p.capabilityWords[13] = dspWord;
        p.capabilityWords[20] = p.capabilityWords[21] = ~uint64_t{0};
        p.capabilityWords[22] = p.capabilityWords[25] = ~Bits({kNoInvertChannel});
        p.capabilityWords[37] = Bits({0, 3});
        p.capabilityWords[38] = Bits({0, 2, 3, 5});
        return MakeReady(model, p, kEarlier);
    }
};

} // namespace family_two_channels

namespace family_three_channels {

namespace zb = ZT::BertAcquisitionManager;

inline constexpr zb::ModelId kMaple = zb::ModelId::MapleEN;
inline constexpr zb::ModelId kAlder = zb::ModelId::AlderXEN;
inline constexpr int32_t kEarlier = zb::kStatusClockFailed;

inline int ChannelAddress(int reg, int c) { return static_cast<int>(ztsim::ChannelRegisterAddress(reg, c)); }

class FamilyThreeChannels : public ViewedModelTest {
protected:
    using Subject = ViewedModel;
    // A model that has read its capability words: patterns 0-19 but not 5, no inversion on
    // channel 1, insertion modes 0, 2, 3 and 5, DSP modes 0 and 1.
    Subject Ready(zb::ModelId id) {
        const FamilyOneModel& kind = FamilyThree(id);
        ztsim::Profile p = ztsim::FamilyThreeProfile(kind.board);
        p.capabilityWords[13] = 0x3;
        p.capabilityWords[20] = p.capabilityWords[21] = 0xFFFFF & ~uint64_t{1u << 5};
        p.capabilityWords[22] = p.capabilityWords[25] = ~uint64_t{2};
        p.capabilityWords[37] = p.capabilityWords[38] = 0x2D;
        Sim().ClearFaults();
        return MakeReady(kind, p, kEarlier);
    }
};

} // namespace family_three_channels

} // namespace zttest

#endif
