// x86-64 with AVX2 and FMA: compiled with -mavx2 -mfma, run only where the CPU has both.
#include "KernelTable.h"

const ostrel::VectorKernels ostrel::kernels::avx2Fma = ostrel::kernelTable<xsimd::fma3<xsimd::avx2>, true>();
