// SPDX-License-Identifier: BSD-3-Clause
/* A stand-in for the host's MEX interface, written for the gateway's fuzz
 * target and leak checks: only the calls the gateway makes, with the types
 * of a 64-bit host (Octave's signed mwSize). The implementation in
 * mex_standin.cpp keeps every array in exactly sized heap blocks, so a read
 * past an input's end is caught by AddressSanitizer, and it refuses every
 * use that a real host would answer with garbage or a crash. */
#ifndef TESSMERE_MEX_STANDIN_H
#define TESSMERE_MEX_STANDIN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef int64_t mwSize;
typedef int64_t mwIndex;
typedef unsigned char mxLogical;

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

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Ends the current call: control returns to the host, never to the caller. */
void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);
mxClassID mxGetClassID(const mxArray* a);

bool mxIsDouble(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsLogical(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsEmpty(const mxArray* a);

double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
mxLogical* mxGetLogicals(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwIndex* mxGetJc(const mxArray* a);
double mxGetScalar(const mxArray* a);

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID class_id, mxComplexity complexity);
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
void mxDestroyArray(mxArray* a);

#ifdef __cplusplus
}
#endif

#endif
