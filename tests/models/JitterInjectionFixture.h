#ifndef ZT_TESTS_JITTERINJECTIONFIXTURE_H
#define ZT_TESTS_JITTERINJECTIONFIXTURE_H

// A model on its board with its re-application recorded, for the PM and FM jitter tests: the
// jitter registers by name, and the look-ups of a request's common addresses.

#include "tests/models/ModeSetterFixture.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace zttest::jitter {

using namespace ZT::BertAcquisitionManager;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kEarlier = kStatusInvalidCalibration;

enum Address : int {
    JitterOn = 0x1400, ClockMode = 0x1404, ClockSource = 0x1418, PmEnable = 0x2802, PmFrequency = 0x2804,
    PmAmplitude = 0x2808, PmPhaseShift = 0x280A, PmRjEnable = 0x280C, PmRjAmplitude = 0x280E, PmValue = 0x2840,
    PmPrbs = 0x2894, PmDataPattern = 0x2896, PmDataSwing = 0x2898, FmValue = 0x281A, FmFrequency = 0x281C,
    FmAmplitude = 0x2820, FmShift = 0x2826, FmRjEnable = 0x282A, FmRjAmplitude = 0x282C, LmxRegisters = 0x1092,
};

inline const ModelId kInjecting[] = {ModelId::BirchE, ModelId::HazelEL, ModelId::MapleELN, ModelId::SpruceFX,
                                     ModelId::AlderXF};

class JitterInjection : public zttest::ModelTest {
protected:
    // A model on its board of hardware revision `revision`, its re-application recorded, the board
    // information already read; the log cleared.
    Subject Start(ModelId id, uint16_t revision = 0) {
        const zttest::Model& kind = zttest::ModelOf(id);
        ztsim::Profile profile = BoardProfile(kind.board, kind.channels);
        profile.hardwareRevision = revision;
        Sim().SetProfile(profile);
        Sim().ClearFaults();
        Subject subject;
        zttest::ControlledMaker(id)(Connection(), subject);
        EXPECT_EQ(subject->GetBoardInformation().hardwareRevision, revision);
        Sim().ClearLog();
        return subject;
    }

    // Leaves status 4 behind: a refusal every family records.
    static void LeaveStatusFour(Subject& s) {
        EXPECT_FALSE(s->EnableNoise(99, true, false));
        ASSERT_EQ(s->GetErrorStatus(), 4);
    }
};

// The block of a request written to common address `address`; null when it has none. (The
// jitter registers lie where the per-channel space would read them as channel 0's.)
inline const ztsim::RegisterAccess* At(const ztsim::RegisterRequest& request, int address) {
    for (const auto& block : request.blocks) {
        if (static_cast<int>(block.address) == address) return &block;
    }
    return nullptr;
}

// The index of the first write request that carries `address`; -1 when none does.
inline int IndexOf(const std::vector<ztsim::RegisterRequest>& requests, int address) {
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].write && At(requests[i], address) != nullptr) return static_cast<int>(i);
    }
    return -1;
}

} // namespace zttest::jitter

#endif
