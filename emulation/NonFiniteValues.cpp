#include "emulation/NonFiniteValues.h"

#include <limits>
#include <mutex>

namespace ZT {
namespace Numerics {

SpecialValues g_specialValues;

void InitializeSpecialValues() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The default quiet NaN: sign clear, only the top fraction bit set.
        g_specialValues.nan = std::numeric_limits<double>::quiet_NaN();
        g_specialValues.inf = std::numeric_limits<double>::infinity();
        g_specialValues.minusInf = -std::numeric_limits<double>::infinity();
        g_specialValues.nanF = std::numeric_limits<float>::quiet_NaN();
        g_specialValues.infF = std::numeric_limits<float>::infinity();
        g_specialValues.minusInfF = -std::numeric_limits<float>::infinity();
    });
}

} // namespace Numerics
} // namespace ZT
