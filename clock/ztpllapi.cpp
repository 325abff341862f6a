// The exported Si5346 calculator functions. No C++ exception crosses the C boundary.
#include "BertAcquisitionManagerLib.h"
#include "clock/SI5346.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Both constants go unchanged into every ztpll_Calculate call, so the C caller never picks the
// mode or which PLLs are reset.
constexpr ZTBERT::Si5436Mode kPlanByBoard = static_cast<ZTBERT::Si5436Mode>(0);
constexpr ZTBERT::SiPLLsToReset kResetPllA = static_cast<ZTBERT::SiPLLsToReset>(1);

} // namespace

extern "C" {

// Returns null instead of letting an allocation failure or constructor exception cross the C
// boundary; the caller hands the pointer back to ztpll_DestroyInstance.
ZTBERT::SI5346* ztpll_CreateInstance() {
    try {
        return new ZTBERT::SI5346();
    } catch (...) {
        return nullptr;
    }
}

void ztpll_Calculate(ZTBERT::SI5346* calculator, double* referenceA, double* outputA, double* referenceB,
                     double* outputB, uint16_t* addresses, uint16_t* values, int32_t* count, int32_t boardId,
                     int32_t variant) {
    // Zeroed before the argument checks, so every early return leaves an empty program, provided
    // count itself was given.
    if (count != nullptr) {
        *count = 0;
    }
    if (calculator == nullptr || referenceA == nullptr || outputA == nullptr || referenceB == nullptr ||
        outputB == nullptr || addresses == nullptr || values == nullptr || count == nullptr) {
        return;
    }
    // The program is built in local vectors and copied out only after every check passes, so a
    // failed or oversized calculation writes nothing into the caller's arrays.
    try {
        std::vector<std::uint16_t> programAddresses;
        std::vector<std::uint16_t> programValues;
        const bool made = calculator->CalculateOutput(referenceA, outputA, referenceB, outputB, programAddresses,
                                                      programValues, kPlanByBoard, false, boardId, variant,
                                                      kResetPllA);
        // The caller's arrays are only known to hold the documented maximum.
        if (!made || programAddresses.size() != programValues.size() ||
            programAddresses.size() > static_cast<std::size_t>(ZTPLL_MAX_PROGRAM_ENTRIES)) {
            return;
        }
        // The check above guarantees equal sizes, so exactly count entries of each array are
        // written.
        std::copy(programAddresses.begin(), programAddresses.end(), addresses);
        std::copy(programValues.begin(), programValues.end(), values);
        *count = static_cast<int32_t>(programAddresses.size());
    } catch (...) {
        *count = 0;
    }
}

// Deleting null does nothing, so the result of a failed ztpll_CreateInstance may be passed here; a
// destructor exception is swallowed.
void ztpll_DestroyInstance(ZTBERT::SI5346* calculator) {
    try {
        delete calculator;
    } catch (...) {
    }
}

} // extern "C"
