/* Our own declarations of the MEX host services, in the 32-bit-dimension form a MATLAB host
 * exports. */
#ifndef ORVANE_HOST_MEX_H
#define ORVANE_HOST_MEX_H

#include <stdbool.h>
#include <stddef.h>

#if defined(_WIN32)
/* Callers on Windows import these functions from the host's library; elsewhere default visibility
   keeps the symbols open to the dynamic linker. */
#define ORVANE_HOST_API __declspec(dllimport)
#else
#define ORVANE_HOST_API __attribute__((visibility("default")))
#endif
#if defined(ORVANE_BUILDING_HOST) && defined(_WIN32)
#undef ORVANE_HOST_API
/* A build of the host itself defines these functions, so it must export what every other build
   imports. The macro is undefined first because it already holds dllimport. */
#define ORVANE_HOST_API __declspec(dllexport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef int mwIndex; /* a sparse array's indices, in the 32-bit-dimension API */
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
/* The values count up from 0, so mxDOUBLE_CLASS is 6 and mxFUNCTION_CLASS is 16. They cross the
   binary interface as plain numbers: inserting or reordering an entry would make every later class
   be misread. */
typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

ORVANE_HOST_API void* mxCalloc(size_t n, size_t size);
ORVANE_HOST_API void* mxMalloc(size_t n);
ORVANE_HOST_API void mxFree(void* p);
ORVANE_HOST_API size_t mxGetM(const mxArray* a);
ORVANE_HOST_API size_t mxGetN(const mxArray* a);
ORVANE_HOST_API int mxGetNumberOfDimensions_700(const mxArray* a);
/* Source code uses the plain name while the linker looks for the suffixed symbol, whose indices
   and dimensions are 32-bit. The macros below do the same. */
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_700
ORVANE_HOST_API double* mxGetPr(const mxArray* a);
ORVANE_HOST_API mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity c);
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_700
ORVANE_HOST_API bool mxIsDouble(const mxArray* a);
ORVANE_HOST_API bool mxIsComplex(const mxArray* a);
ORVANE_HOST_API bool mxIsSparse(const mxArray* a);
ORVANE_HOST_API bool mxIsCell(const mxArray* a);
ORVANE_HOST_API size_t mxGetNumberOfElements(const mxArray* a);
ORVANE_HOST_API mxArray* mxGetCell_700(const mxArray* a, int i);
#define mxGetCell mxGetCell_700
ORVANE_HOST_API void mxSetCell_700(mxArray* a, int i, mxArray* value);
#define mxSetCell mxSetCell_700
ORVANE_HOST_API mxArray* mxCreateCellMatrix_700(int m, int n);
#define mxCreateCellMatrix mxCreateCellMatrix_700
ORVANE_HOST_API mxClassID mxGetClassID(const mxArray* a);
ORVANE_HOST_API void* mxGetData(const mxArray* a);
ORVANE_HOST_API mwIndex* mxGetIr_700(const mxArray* a);
#define mxGetIr mxGetIr_700
/* Holds one more entry than there are columns: column c owns the stored entries from jc[c] up to,
   not including, jc[c + 1]. With 0, 2, 2, 5, column 1 is empty and column 2 owns entries 2 to 4. */
ORVANE_HOST_API mwIndex* mxGetJc_700(const mxArray* a);
#define mxGetJc mxGetJc_700
ORVANE_HOST_API void mexErrMsgTxt(const char* text);
ORVANE_HOST_API void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...);
ORVANE_HOST_API void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...);
ORVANE_HOST_API int mexPrintf(const char* fmt, ...);

/* Carries no import or export mark because the MEX file defines it and the host calls it. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
