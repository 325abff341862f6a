#ifndef ZT_EMULATION_SPECIALVALUES_H
#define ZT_EMULATION_SPECIALVALUES_H

// NaN and the infinities the numerics test against, stored once for the process. Establishing
// them may be asked for any number of times, from any thread: the constants are written once.

#include <cstddef>

namespace ZT {
namespace Numerics {

struct SpecialValues {
    double nan = 0.0;
    double inf = 0.0;
    double minusInf = 0.0;
    float nanF = 0.0F;
    float infF = 0.0F;
    float minusInfF = 0.0F;
};

// The stored values; zero until InitializeSpecialValues has run.
extern SpecialValues g_specialValues;

void InitializeSpecialValues();

inline bool IsNaN(double value) { return value != value; }
inline bool IsNaNF(float value) { return value != value; }
inline bool IsInf(double value) { return value == g_specialValues.inf || value == g_specialValues.minusInf; }
inline bool IsInfF(float value) { return value == g_specialValues.infF || value == g_specialValues.minusInfF; }

} // namespace Numerics
} // namespace ZT

// The special values and their tests under the numerics' own names, in the namespace where the
// macro is expanded.
#define ZT_SPECIAL_VALUES                                                                   \
    inline double& rtNaN = ::ZT::Numerics::g_specialValues.nan;                             \
    inline double& rtInf = ::ZT::Numerics::g_specialValues.inf;                             \
    inline double& rtMinusInf = ::ZT::Numerics::g_specialValues.minusInf;                   \
    inline float& rtNaNF = ::ZT::Numerics::g_specialValues.nanF;                            \
    inline float& rtInfF = ::ZT::Numerics::g_specialValues.infF;                            \
    inline float& rtMinusInfF = ::ZT::Numerics::g_specialValues.minusInfF;                  \
    inline void rt_InitInfAndNaN(std::size_t) { ::ZT::Numerics::InitializeSpecialValues(); } \
    inline bool rtIsNaN(double value) { return ::ZT::Numerics::IsNaN(value); }              \
    inline bool rtIsNaNF(float value) { return ::ZT::Numerics::IsNaNF(value); }             \
    inline bool rtIsInf(double value) { return ::ZT::Numerics::IsInf(value); }              \
    inline bool rtIsInfF(float value) { return ::ZT::Numerics::IsInfF(value); }

#endif
