#ifndef ZT_TESTS_MODELS_MODESETTERFIXTURE_H
#define ZT_TESTS_MODELS_MODESETTERFIXTURE_H

// Any family-one model on the test's simulator, with its configuration copies in reach and its
// virtual re-application under the test's control.

#include "core/FWOptions.h"
#include "models/AlderB.h"
#include "models/AlderD.h"
#include "models/AlderE.h"
#include "models/AlderEN.h"
#include "models/BirchB.h"
#include "models/MapleD.h"
#include "models/MapleE.h"
#include "models/RegisterMap.h"
#include "tests/support/ModelFixture.h"

#include <functional>
#include <memory>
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

struct ModelCase {
    zb::ModelId id;
    const char* name;
    uint16_t board;
    int channels;
    std::function<void(ztconnection*, Subject&)> make;
};

template <typename Model>
ModelCase CaseOf(zb::ModelId id, const char* name, uint16_t board, int channels) {
    return {id, name, board, channels,
            [](ztconnection* c, Subject& s) { s.device = std::make_unique<Controlled<Model>>(c, s); }};
}

inline const std::vector<ModelCase>& FamilyOneModels() {
    static const std::vector<ModelCase> models = {
        CaseOf<zb::AlderB>(zb::ModelId::AlderB, "AlderB", 8120, 4),
        CaseOf<zb::AlderD>(zb::ModelId::AlderD, "AlderD", 8114, 4),
        CaseOf<zb::AlderE>(zb::ModelId::AlderE, "AlderE", 8112, 4),
        CaseOf<zb::AlderEN>(zb::ModelId::AlderEN, "AlderEN", 8113, 4),
        CaseOf<zb::BirchB>(zb::ModelId::BirchB, "BirchB", 8110, 8),
        CaseOf<zb::MapleD>(zb::ModelId::MapleD, "MapleD", 8111, 8),
        CaseOf<zb::MapleE>(zb::ModelId::MapleE, "MapleE", 8115, 8),
    };
    return models;
}

inline const ModelCase& ModelNamed(const std::string& name) {
    for (const ModelCase& c : FamilyOneModels()) {
        if (name == c.name) {
            return c;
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
protected:
    // A fresh object of the model on an instrument that offers `words`, the log cleared once
    // the object has read them.
    Subject Make(const ModelCase& model, const std::array<uint64_t, 65>& words) {
        ztsim::Profile profile = BoardProfile(model.board, model.channels);
        profile.capabilityWords = words;
        Sim().SetProfile(profile);
        Sim().ClearFaults();
        Subject subject;
        model.make(Connection(), subject);
        unsigned long copy[zb::kFWOptionWordCount] = {};
        EXPECT_TRUE(subject->ReadFWOptions(copy, false)) << model.name;
        Sim().ClearLog();
        return subject;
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
