#ifndef ZT_EMULATION_MLDIVIDE_H
#define ZT_EMULATION_MLDIVIDE_H

// The least-squares solver behind the emulation taps: A X = B solved for every column of B at
// once (QR with column pivoting, or LU for square A), and the column with the smallest residual
// picked out. Matrices are column-major array records.

#include "emulation/EmxArray.h"
#include "emulation/NonFiniteValues.h"

namespace MLDIVIDE_SCOPE {

ZT_EMX_TYPES
ZT_SPECIAL_VALUES

// x (n entries) = the least-squares solution of A x = b_c for the column c of B whose residual
// is smallest (the first on ties; NaN residuals never win).
void mldivide_M_by_N_prod(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* x);
// X (n x k) solves A X = B: exactly through LU when A is square, else a basic least-squares
// solution through QR.
void mldivide(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* X);
void mldivide_xgeqp3(emxArray_real_T* A, emxArray_real_T* tau, emxArray_int32_T* jpvt);
void lusolve(const emxArray_real_T* A, const emxArray_real_T* B, emxArray_real_T* X);
double mldivide_xnrm2(int n, const emxArray_real_T* x, int ix0);
void mldivide_xscal(int n, double a, emxArray_real_T* x, int ix0);
void eml_signed_integer_colon(int n, emxArray_int32_T* y);
void mldivide_M_by_N_prod_initialize();
void mldivide_M_by_N_prod_terminate();

ZT_EMX_REAL_ROUTINES
inline constexpr auto emxInit_int32_T = ::ZT::Numerics::EmxInit<int32_t>;
inline constexpr auto emxEnsureCapacity_int32_T = ::ZT::Numerics::EmxEnsureCapacity<int32_t>;
inline constexpr auto emxFree_int32_T = ::ZT::Numerics::EmxFree<int32_t>;

} // namespace MLDIVIDE_SCOPE

#endif
