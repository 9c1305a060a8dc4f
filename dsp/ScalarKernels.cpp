// The scalar path's table: plain C++ one value at a time, on any CPU. The vector paths hand the
// values left over after their last whole vector to these loops.
#include "ExactFma.h"
#include "FirChains.h"
#include "PlateCurve.h"
#include "PolarAttempts.h"
#include "TubeMath.h"
#include "VectorKernels.h"

#include <cmath>

namespace ostrel
{
namespace
{
float platformFma (float a, float b, float c) noexcept
{
    return std::fma (a, b, c);
}
} // namespace

const VectorKernels kernels::scalar{
    tubemath::tanhOneByOne,
    tubemath::sinOfTurnsOneByOne,
    tubemath::polarScaleOneByOne,
    firchains::interpolate<platformFma>,
    firchains::decimate<platformFma>,
    firchains::interpolate<fusedMultiplyAddWithoutFma>,
    firchains::decimate<fusedMultiplyAddWithoutFma>,
    polar::makeAttempts<false>,
    platecurve::addHissAndFindCurveArguments,
    platecurve::applyCurve,
};

} // namespace ostrel
