// 64-bit ARM: NEON, two doubles or four floats per instruction, with a fused multiply-add.
#include "KernelTable.h"

const ostrel::VectorKernels ostrel::kernels::neon = ostrel::kernelTable<xsimd::neon64, true>();
