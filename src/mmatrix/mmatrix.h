// mmatrix: the plug-in's matrix library: a named, column-major record of doubles and its
// operations.
#ifndef ORVANE_MMATRIX_H
#define ORVANE_MMATRIX_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "mex.h"
#include "mm_log.h"

// ---- The record (record.cpp) ----------------------------------------------------------------

// A named matrix of doubles. M(r, c) is colptr[c][r], the same double as data[c*rows + r].
// Placeholder: isinit 0, 0x0, null pointers. Sized: storage for rows x cols. Released: storage
// freed by matrix_free, isinit still 1.
struct Matrix {
  int32_t rows;    // length of every column
  int32_t cols;    // number of columns
  double** colptr; // colptr[c] == data + c*rows while the record holds storage
  double* data;    // rows*cols doubles, column by column
  char name[32];   // at most 31 characters and the terminator
  int32_t type;    // display type for text output: 0 numeric, 1 character
  int32_t isinit;  // 1 from the first storage on; matrix_free does not reset it
};

// One initializer value as the caller wrote it; matrix() converts it as its prefix letter says.
struct MatrixValue {
  bool integral;
  long long i;
  double d;
  template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
  MatrixValue(T v)
      : integral(std::is_integral_v<T>), i(integral ? (long long)v : 0), d((double)v) {}
};

// Hands text to the host's error service; never returns. Every library failure goes through it.
[[noreturn]] void error(const char* text);

// A record named name (a "*i:" or "*m:" prefix reads count initializer values in row-major order).
Matrix* matrix_values(const char* name, int rows, int cols, const MatrixValue* values, int count);

// A new record: a placeholder when a dimension is below 1, else zero-filled rows x cols; with a
// "*i" or "*m" prefix the values fill it row by row and must number exactly rows*cols.
template <class... V> Matrix* matrix(const char* name, int rows, int cols, V... values) {
  if constexpr (sizeof...(V) == 0) {
    return matrix_values(name, rows, cols, nullptr, 0);
  } else {
    const MatrixValue list[] = {MatrixValue(values)...};
    return matrix_values(name, rows, cols, list, (int)sizeof...(V));
  }
}

// A new record "matlab" holding a copy of a real, full, double host array.
Matrix* matlab_to_matrix(const mxArray* a);
// A new real host array holding a copy of M (0x0 for a record without storage).
mxArray* matrix_to_matlab(const Matrix* m);
// Stores into *slot a new host array holding the transpose of M (cols x rows).
void matrix_to_matlab_old(const Matrix* m, mxArray** slot);
// Sizes M to rows x cols, all 0.0; keeps the storage (and type) when the shape is already that.
void matrix_init_ptr(Matrix* m, int rows, int cols);
// Gives M the shape rows x cols; keeps the contents when the shape is already that.
void matrix_resize(Matrix* m, int rows, int cols);
// Brings a destination to rows x cols: a placeholder or another shape gets fresh zeros,
// the same shape is left untouched (storage, contents and type).
void matrix_size_dest(Matrix* dest, int rows, int cols);
// Sets every element of M to value.
void matrix_clear(Matrix* m, double value);
// Releases M's storage; M becomes 0x0 and stays initialized.
void matrix_free(Matrix* m);
// Forgets M's storage without releasing it.
void matrix_null(Matrix* m);
// M's isinit flag.
int matrix_isinit(const Matrix* m);
// Copies name (cut to 31 characters) into M's name.
void matrix_name(Matrix* m, const char* name);

// ---- Natural logarithm (logarithm.cpp): declared in mm_log.h, which needs no host ------------

// ---- Copying, sub-matrices and tiling (copy.cpp) --------------------------------------------

// Makes dst an element-for-element copy of src (zero-filled first by matrix_init_ptr); a record
// copied onto itself is left as it is.
void matrix_copy(Matrix* dst, const Matrix* src);
// Makes dst the block of src from column c0 to c1 and row r0 to r1, both inclusive (an empty
// range has its last index one below its first); dst may be src.
void matrix_reindex(Matrix* dst, const Matrix* src, int c0, int c1, int r0, int r1);
// Makes dst src tiled m times down and n times across (rows*m x cols*n); dst may be src.
void matrix_repmat(Matrix* dst, const Matrix* src, int m, int n);

// ---- Element-wise operators and comparisons (ops.cpp) ---------------------------------------

// dst = src op s for op "s*", "s+", "s-", "s/", "s.^" (pow), or 1.0/0.0 for "s<", "s>", "s<=",
// "s>=", "s==" (ordered comparisons: NaN gives 0.0); dst may be src.
void matrix_op(Matrix* dst, const Matrix* src, const char* op, double s);
// dst = src op b element by element for op ".*", "+", "-"; b has src's shape; dst may be src or b.
void matrix_op(Matrix* dst, const Matrix* src, const char* op, const Matrix* b);
// With op "fix", dst = src truncated toward zero; NaN and values outside int32 give -2147483648.
void matrix_int(const char* op, const Matrix* src, Matrix* dst);
// dst = a + b for a and b of equal shape (dst zero-filled first, unless it is a or b).
void matrix_add(Matrix* dst, const Matrix* a, const Matrix* b);
// 1 when a and b (of equal shape) hold equal elements under IEEE comparison, else 0.
int matrix_equal(const Matrix* a, const Matrix* b);

// ---- Dimension reductions (reduce.cpp) ------------------------------------------------------

// dst = the smallest element of each column (dim 1: a 1 x cols row) or row (dim 2: a rows x 1
// column), passing over NaN, from the largest finite double; dst may be src.
void matrix_min(Matrix* dst, const Matrix* src, int dim);
// As matrix_min with the largest element, from the largest finite double negated.
void matrix_max(Matrix* dst, const Matrix* src, int dim);
// dst = the sum of each column (dim 1) or row (dim 2), added in index order from 0.0.
void matrix_sum(Matrix* dst, const Matrix* src, int dim);
// The sum of all elements in storage order, from 0.0; m must not be a placeholder.
double matrix_sumsum(const Matrix* m);
// The larger of m's rows and cols; m must not be a placeholder.
int matrix_length(const Matrix* m);

// ---- Sorting, label sets and look-up (sort.cpp) ---------------------------------------------

// dst = src with each row sorted ascending by itself: equal values keep their order, and a NaN
// stays in place with nothing moving past it; dst may be src.
void matrix_sort(Matrix* dst, const Matrix* src);
// dst = the distinct values of src that are neither NaN nor infinite, ascending, as one 1 x k row
// (of zeros of both signs, the one met first row by row); dst may be src.
void matrix_labsort(Matrix* dst, const Matrix* src);
// *row, *col = the first position, row by row, where M equals value (NaN and infinite elements
// never match), or -1, -1.
void matrix_find_equal_rc(const Matrix* m, int* row, int* col, double value);
// Sets target(P(i, 0), P(i, 1)) = value for each row i of the n x 2 position matrix P (indices
// 0-based, truncated toward zero); a position outside target is an error, written nowhere.
void matrix_clear_index(Matrix* target, const Matrix* pos, double value);

// ---- Text output (text.cpp) -----------------------------------------------------------------

// Prints M on the host console as a MATLAB assignment: type 0 as "%6.3f\t" fields (NaN, Inf and
// -Inf spelled so on every platform), type 1 as characters (low byte of the int32 truncation; '?'
// for NaN or a value outside int32); any other type prints nothing.
void matrix_disp(const Matrix* m);
// Writes to stream exactly the text matrix_disp prints for M.
void matrix_write_quick(FILE* stream, const Matrix* m);

// ---- Uniform generators and generator state (uniform.cpp) -----------------------------------

// One caller-owned stream: both generators, the previous output, the shuffle table and the
// Gaussian cache. Made by randstate_init; its owner releases it with free. Seed magnitudes above
// 2147483398 and positive idum above 2147483562 wrap into range as 1 + (v - 1) mod that limit.
struct RandState {
  int64_t idum2;  // second generator, 1..2147483398 once seeded
  int64_t iy;     // previous integer output; picks the next table slot
  int64_t iv[32]; // shuffle table of past first-generator values
  int64_t idum;   // first generator; zero or below makes the next draw seed from -idum
  int32_t iset;   // 1 while gset holds a Gaussian deviate not yet returned
  float gset;     // the cached Gaussian deviate
};

// A uniform deviate in (0, 1) on the caller's *idum (negative: seed first) and the shared table.
float ran2(int64_t* idum);
// A uniform deviate in (0, 1) on state alone; the Gaussian cache is left untouched.
float ran2s(RandState* state);
// A new stream whose first draw seeds from -|seed|, or from the clock for seed 0.
RandState* randstate_init(int64_t seed);

// ---- Gaussian generators and random fills (gauss.cpp) ---------------------------------------

// A normal deviate drawn through ran2 on *idum; its one-deviate cache is shared by all callers.
float gasdev(int64_t* idum);
// A normal deviate drawn through ran2s, cached in state's iset and gset.
float gasdevs(RandState* state);
// Fills M's storage, in storage order, with uniform deviates from state.
void matrix_rand(Matrix* m, RandState* state);
// Fills M's storage with uniform deviates from ran2 on a static seed of its own (at first -1).
void matrix_randq(Matrix* m);
// Fills M's storage, in storage order, with normal deviates from state.
void matrix_randn(Matrix* m, RandState* state);
// Fills M's storage with normal deviates from gasdev on a static seed of its own (at first -1).
void matrix_randnq(Matrix* m);

// ---- NaN tests and console probes (probes.cpp) ----------------------------------------------

// Stores the float NaN 0x7FFFFFFF at out.
void NaNf(float* out);
// Stores the double NaN 0x7FFFFFFFFFFFFFFF at out.
void NaNd(double* out);
// 1 when x's exponent bits are all ones (every NaN, and both infinities), else 0.
int IsNaNf(float x);
// 1 when x's exponent bits are all ones (every NaN, and both infinities), else 0.
int IsNaNd(double x);
// Writes x as "%lf=", its 8 bytes in memory order as "%2X " each, and a newline; returns 0.
int parsed(FILE* stream, double x);
// Prints x as "%f=", its 4 bytes in memory order as "%2X " each, and "\n"; returns 0.
int parsef(float x);
// Narrows in 29 decimal passes, with a printed trace, on the smallest t where 1 - (1 - t) != 0.
double findeps();
// The sum of (byte - 97) * 32^i over s, wrapped to 32 bits; prints each 32^i; fails past 13 bytes.
int32_t strhash(const char* s);
// Prints text and "Press Enter.", then returns one getchar() from standard input (or EOF).
int pakm(const char* text);

#endif
