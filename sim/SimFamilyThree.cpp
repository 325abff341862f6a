/*
 * Copies the board table's profile for `board` and swaps in the given hardware revision.
 */
#include "sim/SimFamilyThree.h"

#include "sim/SimBoards.h"

namespace ztsim {

Profile FamilyThreeProfile(uint16_t board, uint16_t revision) {
    Profile profile = BoardProfile(*FindBoard(board));
    profile.hardwareRevision = revision;
    return profile;
}

} // namespace ztsim
