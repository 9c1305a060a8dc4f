#include "TubeMath.h"

#include "CpuPath.h"
#include "VectorKernels.h"

namespace ostrel
{
namespace tubemath
{

void tanhBlock (const double* in, double* out, int count) noexcept
{
    cpu::activeKernels().tanhBlock (in, out, count);
}

void sinOfTurnsBlock (const double* in, double* out, int count) noexcept
{
    cpu::activeKernels().sinOfTurnsBlock (in, out, count);
}

void polarScaleBlock (const double* in, double* out, int count) noexcept
{
    cpu::activeKernels().polarScaleBlock (in, out, count);
}

void tanhOneByOne (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = tanh (in[i]);
}

void sinOfTurnsOneByOne (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = sinOfTurns (in[i]);
}

void polarScaleOneByOne (const double* in, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = polarScale (in[i]);
}

bool blockFormsAreVectorised() noexcept
{
    return cpu::activePath() != CpuPath::scalar;
}

} // namespace tubemath
} // namespace ostrel
