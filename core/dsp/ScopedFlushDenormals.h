#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace velk::dsp
{
// Flushes denormal results and treats denormal inputs as zero for its lifetime, on the thread that made it, and
// restores the previous mode after. The plug-in runs its chains this way; tests and benchmarks use this to run them
// under the same floating-point mode. A no-op where SSE is absent.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(__SSE__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // flush-to-zero (bit 15) and denormals-are-zero (bit 6)
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr (saved);
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    unsigned int saved = 0;
};
} // namespace velk::dsp
