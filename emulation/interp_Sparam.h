#ifndef ZT_EMULATION_INTERP_SPARAM_H
#define ZT_EMULATION_INTERP_SPARAM_H

// Resampling of a sampled transfer function onto arbitrary query frequencies: the log-magnitude
// is interpolated linearly and extended towards 0 Hz and past the last sample with straight-line
// fits, the unwrapped phase is interpolated, and complex values come back.

#include "emulation/EmxArray.h"
#include "emulation/NonFiniteValues.h"

namespace INTERP_SPARAM_SCOPE {

ZT_EMX_TYPES
ZT_SPECIAL_VALUES

// out[0 .. nq-1] = the samples S at frequencies f (n of each, ascending) resampled at fq.
void interp_Sparam_std(const double* S, const double* f, int n, const double* fq, int nq, creal_T* out);
void interp_Sparam(const emxArray_real_T* S, const emxArray_real_T* f, const emxArray_real_T* fq,
                   emxArray_creal_T* result);
// Least-squares line y = p[0] x + p[1] through exactly ten points, and through any number.
void polyfit(const double x[10], const double y[10], double p[2]);
void b_polyfit(const emxArray_real_T* x, const emxArray_real_T* y, double p[2]);
// Linear interpolation of (x, y) at xq with linear extrapolation; yq gets xq's length.
void interp1(const emxArray_real_T* x, const emxArray_real_T* y, const emxArray_real_T* xq, emxArray_real_T* yq);
// Removes the 2*pi jumps of a phase sequence in place; non-finite entries are stepped over.
void unwrap(emxArray_real_T* phase);
void angle(const emxArray_real_T* x, emxArray_real_T* y);
void b_abs(const emxArray_real_T* x, emxArray_real_T* y);
void b_log10(emxArray_real_T* x);
// 10 to the power y.
double rt_powd_snf(double y);
// Two-column pivoted QR of a 10 x 2 buffer, and of an m x 2 record.
void xgeqp3(double A[20], double tau[2], int jpvt[2]);
void b_xgeqp3(emxArray_real_T* A, double tau[2], int jpvt[2]);
double xnrm2(int n, const double x[20], int ix0);
double b_xnrm2(int n, const emxArray_real_T* x, int ix0);
void xscal(int n, double a, emxArray_real_T* x, int ix0);
int ixamax(int n, const double* x, int ix0);

ZT_EMX_REAL_ROUTINES
inline constexpr auto emxInit_creal_T = ::ZT::Numerics::EmxInit<creal_T>;
inline constexpr auto emxInitArray_creal_T = ::ZT::Numerics::EmxInit<creal_T>;
inline constexpr auto emxEnsureCapacity_creal_T = ::ZT::Numerics::EmxEnsureCapacity<creal_T>;
inline constexpr auto emxFree_creal_T = ::ZT::Numerics::EmxFree<creal_T>;
inline constexpr auto emxDestroyArray_creal_T = ::ZT::Numerics::EmxDestroy<creal_T>;
inline constexpr auto emxCreate_creal_T = ::ZT::Numerics::EmxCreate<creal_T>;
inline constexpr auto emxCreateND_creal_T = ::ZT::Numerics::EmxCreateND<creal_T>;
inline constexpr auto emxCreateWrapper_creal_T = ::ZT::Numerics::EmxCreateWrapper<creal_T>;
inline constexpr auto emxCreateWrapperND_creal_T = ::ZT::Numerics::EmxCreateWrapperND<creal_T>;

} // namespace INTERP_SPARAM_SCOPE

#endif
