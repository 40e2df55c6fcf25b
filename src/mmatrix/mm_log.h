// The plug-in's natural logarithm: the same bits on every platform; needs nothing of the host.
#ifndef ORVANE_MM_LOG_H
#define ORVANE_MM_LOG_H

#include <cstddef>

// ln x within one unit in the last place, with the same bits on every platform and compiler;
// ln 1 = 0, ln 0 = -Inf, ln Inf = Inf, NaN for x < 0 or NaN.
double mm_log(double x);
// dest[i] = mm_log(x[i]) for i < n, bit for bit, computed in vector registers where there are any.
void mm_log_array(double* dest, const double* x, std::size_t n);
// mm_log_array in its base form, the one a processor without vector extensions runs (for tests,
// and for a caller that chooses the form itself, as the design's kernels do).
void mm_log_array_base(double* dest, const double* x, std::size_t n);
// mm_log_array in its AVX2 form, for a caller that chooses the form itself: defined on x86-64
// only, to be called only where the processor has AVX2.
void mm_log_array_avx2(double* dest, const double* x, std::size_t n);

#endif
