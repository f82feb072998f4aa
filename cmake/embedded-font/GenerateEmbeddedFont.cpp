// ostrel-embedded-font FONT.ttf OUTPUT
//
// Writes the framework's serialised CustomTypeface for a TrueType font, as the framework's own
// FreeType loader (Linux) reads it: every character of the font's Unicode map with its outline,
// advance width and the kerning pairs it starts, and the face's ascent. Drawing from that data
// gives the pixels the framework draws from the TTF file on Linux, on every platform. The output
// is GZIP-compressed by the framework's writer.

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>
#include <vector>

namespace
{
// The characters the font maps, in Unicode order, read with FreeType directly: the framework's
// loader gives any unmapped character the font's ".notdef" glyph, so it cannot tell them apart.
std::vector<juce::juce_wchar> mappedCharacters (const juce::File& fontFile)
{
    std::vector<juce::juce_wchar> characters;
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return characters;

    FT_Face face = nullptr;

    if (FT_New_Face (library, fontFile.getFullPathName().toRawUTF8(), 0, &face) == 0)
    {
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0)
        {
            FT_UInt glyphIndex = 0;

            // U+0000 would end the one-character strings the loader is asked with.
            for (auto c = FT_Get_First_Char (face, &glyphIndex); glyphIndex != 0;
                 c = FT_Get_Next_Char (face, c, &glyphIndex))
                if (c != 0)
                    characters.push_back ((juce::juce_wchar) c);
        }

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return characters;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: ostrel-embedded-font FONT.ttf OUTPUT\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto fontFile = cwd.getChildFile (argv[1]);
    const auto outputFile = cwd.getChildFile (argv[2]);

    juce::MemoryBlock fontData;

    if (! fontFile.loadFileAsData (fontData))
    {
        std::cerr << "cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const auto characters = mappedCharacters (fontFile);
    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    auto* loaded = dynamic_cast<juce::CustomTypeface*> (typeface.get());

    if (characters.empty() || loaded == nullptr)
    {
        std::cerr << "the framework's FreeType loader cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    // Measuring a character makes the loader add its glyph and the kerning pairs it starts.
    for (const auto c : characters)
        loaded->getStringWidth (juce::String::charToString (c));

    outputFile.deleteFile();
    juce::FileOutputStream out (outputFile);

    if (! out.openedOk() || ! loaded->writeToStream (out))
    {
        std::cerr << "cannot write " << outputFile.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
