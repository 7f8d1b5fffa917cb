// Which vector instructions the kernels may use: what the processor has,
// capped by tests so that every path (AVX2, SSSE3, plain C++) is checked on
// one machine. Every path gives byte-identical results.
#pragma once

namespace rastrum {

enum class SimdLevel { kScalar = 0, kSsse3 = 1, kAvx2 = 2 };

// The best level the processor supports, lowered to the test cap if one is set.
SimdLevel SimdLevelInUse();

// Tests only: use at most `level` from now on (kAvx2 lifts the cap).
void LimitSimdForTesting(SimdLevel level);

}  // namespace rastrum
