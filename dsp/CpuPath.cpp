#include "CpuPath.h"

#include "VectorKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__aarch64__)
#include <xsimd/config/xsimd_cpuid.hpp>
#endif

namespace ostrel
{
namespace cpu
{
namespace
{
constexpr CpuPath allPaths[] = {CpuPath::scalar, CpuPath::sse2, CpuPath::avx2Fma, CpuPath::neon};

#if defined(__x86_64__)
// Whether the operating system saves the 256-bit registers across task switches: xsimd 8.1 reads
// only the CPU's feature bits, and AVX instructions fault where the system has not enabled them
// (CPUID.1:ECX.OSXSAVE, then XCR0's SSE and AVX state bits).
bool systemSavesAvxState() noexcept
{
    unsigned eax = 1, ebx = 0, ecx = 0, edx = 0;
    __asm__("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
    constexpr unsigned osxsave = 1u << 27;
    if ((ecx & osxsave) == 0)
        return false;

    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned sseAndAvxState = 0x6;
    return (low & sseAndAvxState) == sseAndAvxState;
}
#endif

bool cpuHas (CpuPath path) noexcept
{
#if defined(__x86_64__)
    const auto features = xsimd::available_architectures();
    switch (path)
    {
        case CpuPath::scalar:
        case CpuPath::sse2:
            return true;
        case CpuPath::avx2Fma:
        {
            static const bool usable = features.fma3_avx2 != 0 && systemSavesAvxState();
            return usable;
        }
        case CpuPath::neon:
            return false;
    }
    return false;
#elif defined(__aarch64__)
    return path == CpuPath::scalar || (path == CpuPath::neon && xsimd::available_architectures().neon64 != 0);
#else
    return path == CpuPath::scalar;
#endif
}

const VectorKernels* tableOf (CpuPath path) noexcept
{
    switch (path)
    {
#if defined(__x86_64__)
        case CpuPath::sse2:
            return &kernels::sse2;
        case CpuPath::avx2Fma:
            return &kernels::avx2Fma;
#elif defined(__aarch64__)
        case CpuPath::neon:
            return &kernels::neon;
#endif
        default:
            return &kernels::scalar;
    }
}

CpuPath fastestDefault() noexcept
{
    for (const CpuPath path : {CpuPath::avx2Fma, CpuPath::neon, CpuPath::sse2})
        if (canRun (path))
            return path;
    return CpuPath::scalar;
}

CpuPath pathFromEnvironment (CpuPath otherwise) noexcept
{
    const char* requested = std::getenv ("OSTREL_CPU_PATH");
    if (requested == nullptr)
        return otherwise;

    for (const CpuPath path : allPaths)
        if (std::strcmp (requested, nameOf (path)) == 0 && canRun (path))
            return path;
    return otherwise;
}

struct Active
{
    std::atomic<int> path{-1};
    std::atomic<const VectorKernels*> table{nullptr};
};

Active active;

void install (CpuPath path) noexcept
{
    active.table.store (tableOf (path), std::memory_order_relaxed);
    active.path.store (static_cast<int> (path), std::memory_order_release); // publishes the table
}

void installDetectedOnce() noexcept
{
    // Concurrent first calls all find the same path: no lock is needed.
    if (active.path.load (std::memory_order_acquire) < 0)
        install (detectedPath());
}
} // namespace

CpuPath detectedPath() noexcept
{
    return pathFromEnvironment (fastestDefault());
}

bool canRun (CpuPath path) noexcept
{
    return cpuHas (path) && (path == CpuPath::scalar || tableOf (path) != &kernels::scalar);
}

CpuPath activePath() noexcept
{
    installDetectedOnce();
    return static_cast<CpuPath> (active.path.load (std::memory_order_acquire));
}

bool choosePath (CpuPath path) noexcept
{
    if (!canRun (path))
        return false;
    install (path);
    return true;
}

const char* nameOf (CpuPath path) noexcept
{
    switch (path)
    {
        case CpuPath::scalar:
            return "scalar";
        case CpuPath::sse2:
            return "sse2";
        case CpuPath::avx2Fma:
            return "avx2";
        case CpuPath::neon:
            return "neon";
    }
    return "unknown";
}

const VectorKernels& kernelsFor (CpuPath path) noexcept
{
    return *tableOf (canRun (path) ? path : CpuPath::scalar);
}

const VectorKernels& activeKernels() noexcept
{
    installDetectedOnce();
    return *active.table.load (std::memory_order_relaxed);
}

} // namespace cpu
} // namespace ostrel
