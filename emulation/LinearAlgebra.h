#ifndef ZT_EMULATION_LINEARALGEBRA_H
#define ZT_EMULATION_LINEARALGEBRA_H

// The dense kernels shared by the least-squares solver and the line fits of the interpolation:
// one scaled norm and one column-pivoted Householder QR over plain column-major buffers.

namespace ZT {
namespace Numerics {

// 2-norm of x[0 .. n-1], scaled so that no square overflows or underflows.
double ScaledNorm(int n, const double* x);

// 1-based position of the first largest |x[i]|, i < n; 0 when n < 1.
int FirstLargestMagnitude(int n, const double* x);

// x[0 .. n-1] *= factor.
void Scale(int n, double factor, double* x);

// sqrt(a^2 + b^2) without overflow, in the numerics' own evaluation order.
double Hypot(double a, double b);

// Column-pivoted Householder QR of the m x n matrix `a` (column-major, leading dimension m), in
// place: R on and above the diagonal, the reflectors below it. `tau` receives min(m, n) factors,
// `pivots` the 1-based column order (n entries).
void PivotedQR(double* a, int m, int n, double* tau, int* pivots);

// Applies the transposed orthogonal factor of PivotedQR to the m x k matrix `b` in place.
void ApplyQTranspose(const double* a, int m, int n, const double* tau, double* b, int k);

} // namespace Numerics
} // namespace ZT

#endif
