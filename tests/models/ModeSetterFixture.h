#ifndef ZT_TESTS_MODELS_MODESETTERFIXTURE_H
#define ZT_TESTS_MODELS_MODESETTERFIXTURE_H

// Any model on the test's simulator, with its configuration copies in reach and its virtual
// re-application under the test's control.

#include "core/FWOptions.h"
#include "models/RegisterMap.h"
#include "tests/support/FamilyTwoModels.h"
#include "tests/support/ModelFixture.h"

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

// A model class with a board it serves, made with its re-application under control.
struct ModelCase {
    zb::ModelId id;
    const char* name;
    uint16_t board;
    int channels;
    void (*make)(ztconnection*, Subject&);
};

template <typename Model>
void MakeControlled(ztconnection* connection, Subject& subject) {
    subject.device = std::make_unique<Controlled<Model>>(connection, subject);
}

inline void (*ControlledMaker(zb::ModelId id))(ztconnection*, Subject&) {
    return VisitModelClass(id, [](auto tag) { return &MakeControlled<typename decltype(tag)::type>; });
}

inline std::vector<ModelCase> CasesOf(const std::vector<FamilyOneModel>& models) {
    std::vector<ModelCase> made;
    for (const FamilyOneModel& model : models) {
        made.push_back({model.id, model.name, model.board, model.channels, ControlledMaker(model.id)});
    }
    return made;
}

// The family-one classes.
inline const std::vector<ModelCase>& ModelCases() {
    static const std::vector<ModelCase> cases = CasesOf(FamilyOneModels());
    return cases;
}

// The family-two classes.
inline const std::vector<ModelCase>& FamilyTwoCases() {
    static const std::vector<ModelCase> cases = CasesOf(FamilyTwoModels());
    return cases;
}

// The family-three classes.
inline const std::vector<ModelCase>& FamilyThreeCases() {
    static const std::vector<ModelCase> cases = CasesOf(FamilyThreeModels());
    return cases;
}

inline const ModelCase& ModelNamed(const std::string& name) {
    for (const auto* cases : {&ModelCases(), &FamilyTwoCases(), &FamilyThreeCases()}) {
        for (const ModelCase& c : *cases) {
            if (name == c.name) {
                return c;
            }
        }
    }
    throw std::invalid_argument("no model " + name);
}

// Capability words, zero but for the ones named.
inline std::array<uint64_t, 65> Words(std::initializer_list<std::pair<int, uint64_t>> set) {
    std::array<uint64_t, 65> words{};
    for (const auto& entry : set) {
        words[entry.first] = entry.second;
    }
    return words;
}

class ModeSetterTest : public ModelTest {
private:
    void Offer(const ModelCase& model, const std::array<uint64_t, 65>& words, int readyAfterReads) {
        ztsim::Profile profile = BoardProfile(model.board, model.channels);
        profile.capabilityWords = words;
        profile.readyAfterReads = readyAfterReads;
        Sim().SetProfile(profile);
        Sim().ClearFaults();
    }
    void Ready(zb::IBert& device, const ModelCase& model) {
        unsigned long copy[zb::kFWOptionWordCount] = {};
        EXPECT_TRUE(device.ReadFWOptions(copy, false)) << model.name;
        Sim().ClearLog();
        pacing_.Clear();
    }

protected:
    // A fresh object of the model on an instrument that offers `words` (and reports ready after
    // that many reads of its ready byte; -1 never), the log and pauses cleared once the object
    // has read them.
    Subject Make(const ModelCase& model, const std::array<uint64_t, 65>& words, int readyAfterReads = 0) {
        Offer(model, words, readyAfterReads);
        Subject subject;
        model.make(Connection(), subject);
        Ready(*subject.device, model);
        return subject;
    }

    // The same with the model's own re-application.
    ModelHandle MakeReal(const ModelCase& model, const std::array<uint64_t, 65>& words) {
        Offer(model, words, 0);
        ModelHandle handle =
            VisitModelClass(model.id, [&](auto tag) { return OpenFamilyOne<typename decltype(tag)::type>(Connection()); });
        Ready(*handle, model);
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

    // A request that carries a block at `address` gets no answer (once).
    int FailRequestAt(uint32_t address) {
        ztsim::FaultRule rule;
        rule.fault = ztsim::Fault::NoReply;
        rule.onBlockAddress = address;
        return Sim().AddFault(rule);
    }
    // The first exchange of every re-application is the clock-mode write; failing it fails the
    // re-application on every route.
    int FailReApply() {
        return FailRequestAt(zb::Reg::kClockMode);
    }
};

} // namespace zttest

#endif
