// x86-64's baseline path: SSE2, two doubles per instruction, no fused multiply-add.
#include "KernelTable.h"

const ostrel::VectorKernels ostrel::kernels::sse2 = ostrel::kernelTable<xsimd::sse2, false>();
