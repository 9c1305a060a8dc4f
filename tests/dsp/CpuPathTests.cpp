#include "CpuPath.h"
#include "Oversampler.h"
#include "TubeMath.h"

#include <gtest/gtest.h>

using ostrel::CpuPath;
namespace cpu = ostrel::cpu;

// The vector units every CPU of the architecture has are found, and taken by default.
TEST (CpuPath, TakesTheVectorUnitsOfThisArchitecture)
{
    EXPECT_TRUE (cpu::canRun (CpuPath::scalar));
#if defined(__aarch64__)
    EXPECT_TRUE (cpu::canRun (CpuPath::neon));
    EXPECT_EQ (cpu::detectedPath(), CpuPath::neon);
    EXPECT_EQ (ostrel::Oversampler<float>().getKernel(), ostrel::OversamplerKernel::neonFma);
    EXPECT_FALSE (cpu::canRun (CpuPath::avx2Fma));
#elif defined(__x86_64__)
    EXPECT_TRUE (cpu::canRun (CpuPath::sse2));
    EXPECT_NE (cpu::detectedPath(), CpuPath::scalar);
    EXPECT_FALSE (cpu::canRun (CpuPath::neon));
#endif
    EXPECT_TRUE (ostrel::tubemath::blockFormsAreVectorised());
}

// A test can move the loops to another path and back; a path the CPU lacks is refused.
TEST (CpuPath, ChoosingAPathMovesEveryLoopAndAnUnknownOneIsRefused)
{
    const CpuPath detected = cpu::activePath();

    ASSERT_TRUE (cpu::choosePath (CpuPath::scalar));
    EXPECT_EQ (cpu::activePath(), CpuPath::scalar);
    EXPECT_FALSE (ostrel::tubemath::blockFormsAreVectorised());
    EXPECT_EQ (ostrel::Oversampler<float>().getKernel(), ostrel::OversamplerKernel::withoutFma);

    const CpuPath foreign = detected == CpuPath::neon ? CpuPath::avx2Fma : CpuPath::neon;
    EXPECT_FALSE (cpu::choosePath (foreign));
    EXPECT_EQ (cpu::activePath(), CpuPath::scalar);

    ASSERT_TRUE (cpu::choosePath (detected));
    EXPECT_EQ (cpu::activePath(), detected);
}
