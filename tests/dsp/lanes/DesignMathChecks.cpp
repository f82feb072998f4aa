// Checks that DesignMath, the filter designs and the decibel gains give the bits every platform
// must give: a digest of their results over a fixed set of arguments against the digest they give
// on x86-64 Linux, where tests/dsp checks them against the framework and glibc. Built natively and
// for AArch64 (run under an emulator) like the lane checks; it needs nothing but the headers, so
// it also builds with any other compiler for a quick check elsewhere. Exit code: failed checks.
#include "dsp/BiquadDesign.h"
#include "dsp/DecibelGain.h"
#include "dsp/DesignMath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
constexpr std::uint32_t expectedDigest = 0x63c98132u;

struct Digest
{
    std::uint32_t value = 2166136261u; // FNV-1a

    void addBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t k = 0; k < size; ++k)
            value = (value ^ bytes[k]) * 16777619u;
    }

    void add (double x) { addBytes (&x, sizeof (x)); }
    void add (float x) { addBytes (&x, sizeof (x)); }
};
} // namespace

int main()
{
    Digest digest;

    // Arguments spread over each domain by a fixed recurrence, the same sequence everywhere.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto nextUnit = [&state]
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (double) (state >> 11) * 0x1p-53;
    };

    for (int i = 0; i < 100000; ++i)
    {
        digest.add (DesignMath::sin ((nextUnit() - 0.5) * 24000.0));
        digest.add (DesignMath::exp ((nextUnit() - 0.5) * 1450.0));
        digest.add (DesignMath::exp10 ((nextUnit() - 0.5) * 600.0));
        digest.add (DesignMath::tan ((nextUnit() - 0.5) * 3.14159));
    }

    // Every decibel value from -30 to 30 dB in 0.001 dB steps, through the table and the function.
    for (int k = -30000; k <= 30000; ++k)
        digest.add (DecibelGain::toGain ((float) k * 0.001f));

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 37800.0, 12345.0 })
        for (const auto& design : { BiquadDesign::highPass (rate, 18.0), BiquadDesign::lowPass (rate, 150.0),
                                    BiquadDesign::highPass (rate, 2200.0) })
            for (const double c : design)
                digest.add (c);

    std::printf ("design maths digest: 0x%08x\n", (unsigned) digest.value);

    if (digest.value != expectedDigest)
    {
        std::printf ("FAIL the design maths give other bits than every platform must give\n");
        return 1;
    }

    return 0;
}
