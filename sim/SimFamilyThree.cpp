#include "sim/SimFamilyThree.h"

namespace ztsim {

Profile FamilyThreeProfile(uint16_t board, uint16_t revision) {
    Profile profile;
    profile.boardId = board;
    profile.hardwareRevision = revision;
    profile.firmwareVersion = 0x000104;
    profile.channelCount = board == 8116 ? 8 : 4;
    return profile;
}

} // namespace ztsim
