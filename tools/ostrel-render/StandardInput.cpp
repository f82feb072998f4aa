#include "StandardInput.h"

#include "Interruption.h"

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>

std::unique_ptr<juce::TemporaryFile> copyStandardInput()
{
#if JUCE_WINDOWS
    _setmode (_fileno (stdin), _O_BINARY);
#endif
    juce::MemoryBlock data;
    char chunk[65536];

    for (size_t got; (got = std::fread (chunk, 1, sizeof (chunk), stdin)) > 0;)
    {
        data.append (chunk, got);
        stopIfAsked();
    }

    auto* bytes = static_cast<juce::uint8*> (data.getData());
    const auto size = data.getSize();
    const auto tagAt = [&] (size_t offset, const char* tag)
    { return offset + 4 <= size && std::memcmp (bytes + offset, tag, 4) == 0; };

    auto extension = ".wav";

    if (tagAt (0, "fLaC"))
        extension = ".flac";
    else if (tagAt (0, "FORM"))
        extension = ".aiff";
    else if (tagAt (0, "OggS"))
        extension = ".ogg";
    else if (tagAt (0, "RIFF") && tagAt (8, "WAVE"))
    {
        const auto putSize = [&] (size_t offset, size_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
        };

        putSize (4, size - 8);

        for (size_t offset = 12; offset + 8 <= size;)
        {
            const auto chunkSize = (size_t) juce::ByteOrder::littleEndianInt (bytes + offset + 4);

            if (tagAt (offset, "data"))
            {
                if (chunkSize == 0 || chunkSize > size - offset - 8)
                    putSize (offset + 4, size - offset - 8);

                break;
            }

            offset += 8 + chunkSize + (chunkSize & 1);
        }
    }

    auto copy = std::make_unique<juce::TemporaryFile> (extension);

    if (! copy->getFile().replaceWithData (data.getData(), data.getSize()))
        fail (ExitCode::input, "cannot keep standard input in " + copy->getFile().getFullPathName());

    return copy;
}
