#ifndef ZT_TESTS_MODELS_MODESETTERFIXTURE_H
#define ZT_TESTS_MODELS_MODESETTERFIXTURE_H

// Any model on the test's simulator, with its configuration copies in reach and its virtual
// re-application under the test's control.

#include "core/FWOptions.h"
#include "link/RegisterMap.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelList.h"
#include "tests/support/ModelFixture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zttest {

namespace zb = ZT::BertAcquisitionManager;

// What the test sees of a model object: the object, its configuration copies, and the calls of
// its virtual re-application (which answers `reApplyAnswer` and writes nothing).
struct Subject {
    struct ReApplyCall {
        unsigned short mask;
        zb::ConfigurationSettings active; // the active copy when it was called
    };
    std::unique_ptr<zb::IBert> device;
    zb::ConfigurationSettings* active = nullptr;
    zb::ConfigurationSettings* pending = nullptr;
    int32_t* errorStatus = nullptr;
    std::shared_ptr<std::vector<ReApplyCall>> reApplies = std::make_shared<std::vector<ReApplyCall>>();
    std::shared_ptr<bool> reApplyAnswer = std::make_shared<bool>(true);

    zb::IBert* operator->() const { return device.get(); }
};

template <typename Model>
class Controlled : public Model {
public:
    Controlled(ztconnection* connection, Subject& subject)
        : Model(connection), calls_(subject.reApplies), answer_(subject.reApplyAnswer) {
        subject.active = &this->activeConfig;
        subject.pending = &this->pendingConfig;
        subject.errorStatus = &this->errorStatus;
    }
    bool ReApplyConfiguration(unsigned short mask) override {
        calls_->push_back({mask, this->activeConfig});
        if (!*answer_) {
            this->errorStatus = zb::kStatusFailed;
        }
        return *answer_;
    }

private:
    std::shared_ptr<std::vector<Subject::ReApplyCall>> calls_;
    std::shared_ptr<bool> answer_;
};

template <typename Model>
void MakeControlled(ztconnection* connection, Subject& subject) {
    subject.device = std::make_unique<Controlled<Model>>(connection, subject);
}

inline void (*ControlledMaker(zb::ModelId id))(ztconnection*, Subject&) {
    return VisitModelClass(id, [](auto tag) { return &MakeControlled<typename decltype(tag)::type>; });
}

// A model class with a board it serves, made with its re-application under control. Made from
// the suite's model list, so that `ModelNamed` serves these tables too.
struct ModelCase {
    zb::ModelId id;
    const char* name;
    uint16_t board;
    int channels;
    void (*make)(ztconnection*, Subject&);

    // Implicit, so that the list's entry serves wherever a case is asked for.
    ModelCase(const Model& model)
        : id(model.id), name(model.name), board(model.board), channels(model.channels), make(ControlledMaker(model.id)) {}
};

inline std::vector<ModelCase> CasesOf(const std::vector<Model>& models) {
    return std::vector<ModelCase>(models.begin(), models.end());
}

// The family-one classes.
inline const std::vector<ModelCase>& ModelCases() {
    static const std::vector<ModelCase> cases = CasesOf(ModelsOf(Family::One));
    return cases;
}

// The family-two classes.
inline const std::vector<ModelCase>& FamilyTwoCases() {
    static const std::vector<ModelCase> cases = CasesOf(ModelsOf(Family::Two));
    return cases;
}

// The family-three classes.
inline const std::vector<ModelCase>& FamilyThreeCases() {
    static const std::vector<ModelCase> cases = CasesOf(ModelsOf(Family::Three));
    return cases;
}

// All fifteen classes.
inline const std::vector<ModelCase>& AllModelCases() {
    static const std::vector<ModelCase> cases = CasesOf(Models());
    return cases;
}

// Every bit of a capability word.
constexpr uint64_t kAllBits = ~0ull;

// The addresses of each request's blocks, one list a request.
using Blocks = std::vector<std::vector<int>>;

// Capability words, zero but for the ones named.
constexpr std::array<uint64_t, 65> Words(std::initializer_list<std::pair<int, uint64_t>> set) {
    std::array<uint64_t, 65> words{};
    for (const auto& entry : set) {
        words[entry.first] = entry.second;
    }
    return words;
}

// A mode setter's change of one instrument-wide field: `run` puts the field at its old value in
// both copies, then calls the setter for the new one; `holdsNew` says whether a copy holds it.
struct FieldChange {
    const char* name;
    std::function<bool(Subject&, bool apply)> run;
    std::function<bool(const zb::ConfigurationSettings&)> holdsNew;
};

// The change of `field` from `from` to `to` through `set`.
template <typename T>
FieldChange ChangeOf(const char* name, T zb::ConfigurationSettings::*field, T from, T to,
                     bool (zb::IBert::*set)(T, bool)) {
    return {name,
            [=](Subject& s, bool apply) {
                (*s.active).*field = (*s.pending).*field = from;
                return ((*s.device).*set)(to, apply);
            },
            [=](const zb::ConfigurationSettings& c) { return c.*field == to; }};
}

inline FieldChange EyeModeChange() {
    return ChangeOf("eye mode", &zb::ConfigurationSettings::eyeMode, zb::PAM4, zb::NRZ, &zb::IBert::SetEyeMode);
}
inline FieldChange GrayCodingChange() {
    return ChangeOf("Gray coding", &zb::ConfigurationSettings::grayCoding, false, true, &zb::IBert::SetGrayCoding);
}
inline FieldChange TapsModeChange() {
    return ChangeOf("taps mode", &zb::ConfigurationSettings::tapsMode, zb::_3TAPS, zb::_7TAPS, &zb::IBert::SetTapsMode);
}
inline FieldChange ShallowLoopbackChange() {
    return ChangeOf("shallow loopback", &zb::ConfigurationSettings::shallowLoopback, false, true,
                    &zb::IBert::SetShallowLoopback);
}

// A change whose re-application fails: only the taps mode is active before the re-application
// (which writes its taps) and stays so; the pending copy holds every change (call under
// ASSERT_NO_FATAL_FAILURE).
inline void ExpectOnlyTheTapsModeActiveAfterAFailedReApplication(Subject& s, const FieldChange& change) {
    const bool tapsMode = std::string(change.name) == "taps mode";
    *s.reApplyAnswer = false;
    EXPECT_FALSE(change.run(s, true));
    ASSERT_EQ(s.reApplies->size(), 1u);
    EXPECT_EQ(change.holdsNew(s.reApplies->front().active), tapsMode);
    EXPECT_EQ(change.holdsNew(*s.active), tapsMode);
    EXPECT_TRUE(change.holdsNew(*s.pending));
}

class ModeSetterTest : public ModelTest {
private:
    static ztsim::Profile Offering(const ModelCase& model, const std::array<uint64_t, 65>& words, int readyAfterReads) {
        ztsim::Profile profile = BoardProfile(model.board, model.channels);
        profile.capabilityWords = words;
        profile.readyAfterReads = readyAfterReads;
        return profile;
    }
    void Use(const ztsim::Profile& profile) {
        Sim().SetProfile(profile);
        Sim().ClearFaults();
    }
    void Ready(zb::IBert& device, const char* name) {
        unsigned long copy[zb::kFWOptionWordCount] = {};
        EXPECT_TRUE(device.ReadFWOptions(copy, false)) << name;
        Sim().ClearLog();
        pacing_.Clear();
    }

protected:
    // A fresh object made by `make` on an instrument playing `profile`, the log and pauses
    // cleared once the object has read its capability words.
    Subject MakeOn(const ztsim::Profile& profile, void (*make)(ztconnection*, Subject&), const char* name) {
        Use(profile);
        Subject subject;
        make(Connection(), subject);
        Ready(*subject.device, name);
        return subject;
    }

    // A fresh object of the model on an instrument that offers `words` (and reports ready after
    // that many reads of its ready byte; -1 never), the log and pauses cleared once the object
    // has read them.
    Subject Make(const ModelCase& model, const std::array<uint64_t, 65>& words, int readyAfterReads = 0) {
        return MakeOn(Offering(model, words, readyAfterReads), model.make, model.name);
    }

    // The same with the model's own re-application.
    ModelHandle MakeReal(const ModelCase& model, const std::array<uint64_t, 65>& words) {
        Use(Offering(model, words, 0));
        ModelHandle handle =
            VisitModelClass(model.id, [&](auto tag) { return OpenFamilyOne<typename decltype(tag)::type>(Connection()); });
        Ready(*handle, model.name);
        return handle;
    }

    // Every access of the requests after the apply strobe's.
    std::vector<ztsim::RegisterAccess> AccessesAfterStrobe() {
        std::vector<ztsim::RegisterAccess> after;
        bool strobed = false;
        for (const auto& request : Requests()) {
            if (strobed) {
                after.insert(after.end(), request.blocks.begin(), request.blocks.end());
            }
            strobed = strobed || request.Has(zb::Reg::kApplyStrobe);
        }
        return after;
    }

    uint16_t ModeRegister() { return Sim().Word(zb::Reg::kModeRegister); }
    void SetModeRegister(uint16_t value) { Sim().SetWord(zb::Reg::kModeRegister, value); }

    // The words written to the mode register since the log was cleared.
    std::vector<uint16_t> ModeWrites() {
        std::vector<uint16_t> writes;
        for (const auto& access : Accesses()) {
            if (access.write && !access.perChannel && access.registerNumber == zb::Reg::kModeRegister) {
                writes.push_back(access.Value());
            }
        }
        return writes;
    }

    // The first exchange of every re-application is the clock-mode write; failing it fails the
    // re-application on every route.
    int FailReApply() {
        return NoReplyAt(zb::Reg::kClockMode);
    }
};

// Family three's mode setters: MapleEN and AlderXEN on an instrument that offers every mode.
namespace family_three_mode_setters {

// A status none of these setters writes: an answer that keeps it left the status alone.
inline constexpr int32_t kEarlier = zb::kStatusInvalidCalibration;
inline constexpr uint16_t kOtherBits = 0x0900;

inline constexpr std::array<uint64_t, 65> kEverything = Words({{zb::FWOPT_EYE_MODES, 0xFFFF},
                                                               {zb::FWOPT_CLOCK_MODES, 0xFFFF},
                                                               {zb::FWOPT_CLOCK_SOURCES, 1},
                                                               {zb::FWOPT_FEC_AVAILABLE, 1},
                                                               {zb::FWOPT_FEC_MODES_NRZ_LOW, kAllBits},
                                                               {zb::FWOPT_FEC_MODES_PAM4_LOW, kAllBits},
                                                               {zb::FWOPT_FEC_MODES_NRZ_HIGH, kAllBits},
                                                               {zb::FWOPT_FEC_MODES_PAM4_HIGH, kAllBits},
                                                               {zb::FWOPT_SHALLOW_LOOPBACK, 1}});

// A call each model must refuse before any traffic, on an instrument offering `words` with
// `activeEye` active: its answer and status on MapleEN and AlderXEN.
struct Refusal {
    const char* name;
    std::array<uint64_t, 65> words;
    zb::IBERT_EYEMODE_POPLAR activeEye;
    std::function<bool(Subject&)> call;
    bool result[2];
    int32_t status[2]; // MapleEN, AlderXEN
};

class FamilyThreeModes : public ModeSetterTest {
protected:
    // A model on an instrument with every capability, in PAM4 at 26.5625 GBd, status kEarlier.
    Subject Start(const ModelCase& model, const std::array<uint64_t, 65>& words = kEverything,
                  int readyAfterReads = 0) {
        Subject s = Make(model, words, readyAfterReads);
        s.active->lineRate = s.pending->lineRate = 26.5625;
        s.active->eyeMode = s.pending->eyeMode = zb::PAM4;
        SetModeRegister(kOtherBits);
        *s.errorStatus = kEarlier;
        return s;
    }
    // The addresses of each request that writes a common configuration register.
    Blocks ConfigurationWrites() {
        Blocks writes;
        for (const auto& request : Requests()) {
            if (request.write && !request.blocks.empty() && request.blocks[0].registerNumber < 0x10000) {
                writes.push_back(BlockAddresses(request));
            }
        }
        return writes;
    }
    bool Silent() {
        for (const auto& request : Requests()) {
            if (request.write || !request.blocks.empty()) return false;
        }
        return true;
    }
    // Every refusal on every model: its answer and status, and nothing sent, paused, re-applied
    // or changed in the active copy.
    template <size_t N>
    void ExpectRefusals(const Refusal (&rows)[N]) {
        const auto& models = FamilyThreeCases();
        for (size_t m = 0; m < models.size(); ++m) {
            for (const Refusal& row : rows) {
                SCOPED_TRACE(std::string(models[m].name) + ": " + row.name);
                Subject s = Start(models[m], row.words);
                s.active->eyeMode = s.pending->eyeMode = row.activeEye;
                const zb::ConfigurationSettings before = *s.active;
                EXPECT_EQ(row.call(s), row.result[m]);
                EXPECT_EQ(*s.errorStatus, row.status[m]);
                EXPECT_TRUE(Silent());
                EXPECT_TRUE(pacing_.Pauses().empty());
                EXPECT_TRUE(s.reApplies->empty());
                EXPECT_EQ(std::memcmp(&before, s.active, sizeof before), 0);
            }
        }
    }
};

} // namespace family_three_mode_setters

} // namespace zttest

#endif
