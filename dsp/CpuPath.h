// Which instructions the pedal's block loops run on. The CPU is asked once, here and nowhere
// else; every path gives the same bits, only the speed differs.
#pragma once

namespace ostrel
{

enum class CpuPath : int
{
    scalar = 0,  // plain C++ one value at a time, any CPU
    sse2 = 1,    // x86-64's baseline: two doubles per instruction, no fused multiply-add
    avx2Fma = 2, // x86-64 with AVX2 and FMA (2013 onwards)
    neon = 3     // 64-bit ARM: NEON with fused multiply-add, present on every such CPU
};

struct VectorKernels;

namespace cpu
{
// The fastest path this CPU runs, unless the environment variable OSTREL_CPU_PATH names another one
// the CPU runs (scalar, sse2, avx2, neon).
CpuPath detectedPath() noexcept;

// Whether this build has the path's loops and this CPU its instructions.
bool canRun (CpuPath path) noexcept;

// The path the block loops take now: the detected one unless a test chose another.
CpuPath activePath() noexcept;

// For tests and benchmarks: runs the loops on the given path from now on (false, and no change,
// when the CPU cannot run it).
bool choosePath (CpuPath path) noexcept;

const char* nameOf (CpuPath path) noexcept;

// The loops of a path (the scalar ones when the path cannot run here) and of the active path.
const VectorKernels& kernelsFor (CpuPath path) noexcept;
const VectorKernels& activeKernels() noexcept;
} // namespace cpu

} // namespace ostrel
