// Compares a host's 32-bit float WAV with the renderer's for the same input and settings. A host
// that does not compensate the plug-in's latency writes that many samples of its start first, so
// the host's frame n + SHIFT must equal the renderer's frame n; both keep the input's length.
//
//   ostrel_shifted_wav_compare REFERENCE OUTPUT SHIFT TOLERANCE
//
// Prints what it compared and the largest difference; exits 0 when every compared sample is
// within TOLERANCE, 1 when not, 2 when a file cannot be read or the two do not match in format.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct FloatWav
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<float> samples; // interleaved

    std::size_t frames() const { return samples.size() / (std::size_t) channels; }
};

std::uint32_t readLittleEndian (const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;

    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];

    return value;
}

// Plain RIFF WAV with IEEE float samples, as a WAVE_FORMAT_IEEE_FLOAT or a WAVE_FORMAT_EXTENSIBLE
// header (whose sub-format starts with the same tag); other chunks are skipped.
FloatWav readFloatWav (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
        || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + ": not a RIFF WAVE file");

    FloatWav wav;
    bool haveFormat = false;
    std::size_t at = 12;

    while (at + 8 <= bytes.size())
    {
        const auto* chunk = bytes.data() + at;
        const std::size_t size = readLittleEndian (chunk + 4, 4);
        const auto* body = chunk + 8;

        if (size > bytes.size() - at - 8)
            throw std::runtime_error (path + ": a chunk runs past the end of the file");

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            auto tag = readLittleEndian (body, 2);

            if (tag == 0xfffe && size >= 26)
                tag = readLittleEndian (body + 24, 2);

            if (tag != 3 || readLittleEndian (body + 14, 2) != 32)
                throw std::runtime_error (path + ": not 32-bit float samples");

            wav.channels = (int) readLittleEndian (body + 2, 2);
            wav.sampleRate = readLittleEndian (body + 4, 4);
            haveFormat = wav.channels > 0;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! haveFormat)
                throw std::runtime_error (path + ": data before its format");

            wav.samples.resize (size / sizeof (float) / (std::size_t) wav.channels * (std::size_t) wav.channels);
            std::memcpy (wav.samples.data(), body, wav.samples.size() * sizeof (float));
            return wav;
        }

        at += 8 + size + (size & 1);
    }

    throw std::runtime_error (path + ": no format and data chunks");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s REFERENCE OUTPUT SHIFT TOLERANCE\n", argv[0]);
        return 2;
    }

    FloatWav reference, output;

    try
    {
        reference = readFloatWav (argv[1]);
        output = readFloatWav (argv[2]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 2;
    }

    const auto shift = (std::size_t) std::strtoul (argv[3], nullptr, 10);
    const auto tolerance = std::strtod (argv[4], nullptr);
    const auto channels = (std::size_t) reference.channels;

    if (output.channels != reference.channels || output.sampleRate != reference.sampleRate
        || output.frames() != reference.frames() || shift >= reference.frames())
    {
        std::fprintf (stderr, "formats differ: reference %d channels, %u Hz, %zu frames; output %d, %u Hz, %zu\n",
                      reference.channels, reference.sampleRate, reference.frames(), output.channels, output.sampleRate,
                      output.frames());
        return 2;
    }

    const auto frames = reference.frames() - shift;
    double largest = 0.0;
    std::size_t largestAt = 0, differing = 0, firstDiffering = 0, lastDiffering = 0;

    for (std::size_t i = 0; i < frames * channels; ++i)
    {
        const auto wanted = reference.samples[i];
        const auto got = output.samples[i + shift * channels];
        const auto difference = std::abs ((double) got - (double) wanted);

        if (got != wanted)
        {
            if (differing++ == 0)
                firstDiffering = i;

            lastDiffering = i;
        }

        if (difference > largest || ! std::isfinite (difference))
        {
            largest = difference;
            largestAt = i;
        }
    }

    std::printf ("%zu frames x %zu channels at %u Hz, output shifted by %zu: %zu samples differ, largest "
                 "difference %.9g",
                 frames, channels, reference.sampleRate, shift, differing, largest);

    if (differing > 0)
        std::printf (" at frame %zu channel %zu (reference %.9g, output %.9g); frames %zu to %zu differ",
                     largestAt / channels, largestAt % channels, (double) reference.samples[largestAt],
                     (double) output.samples[largestAt + shift * channels], firstDiffering / channels,
                     lastDiffering / channels);

    std::printf ("\n");
    return largest <= tolerance ? 0 : 1; // false for a NaN, which a non-finite sample gives
}
