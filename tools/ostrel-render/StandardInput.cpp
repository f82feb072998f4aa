#include "StandardInput.h"

#include "Interruption.h"
#include "OutputFile.h"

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

    if (data.isEmpty())
        fail (ExitCode::input, "standard input is empty");

    const auto tagAt = [&data] (size_t offset, const char* tag)
    { return offset + 4 <= data.getSize() && std::memcmp (data.begin() + offset, tag, 4) == 0; };

    // The extension only picks the reader tried first.
    auto extension = ".wav";

    if (tagAt (0, "fLaC"))
        extension = ".flac";
    else if (tagAt (0, "FORM"))
        extension = ".aiff";
    else if (tagAt (0, "OggS"))
        extension = ".ogg";

    // Named as the hidden outputs are, so that a copy left by a killed run is deleted by the next.
    auto copy = createHiddenTemporary (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile (juce::String ("standard-input") + extension));

    if (! copy->getFile().replaceWithData (data.getData(), data.getSize()))
        fail (ExitCode::input, "cannot keep standard input in " + copy->getFile().getFullPathName());

    return copy;
}
