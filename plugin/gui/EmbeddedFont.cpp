/*
 * Loads the two typefaces compiled into binary data and makes them the sans-serif faces of the
 * process's default look-and-feel. An EmbeddedTypeface fills in a missing glyph on demand by
 * copying the outline from the system's sans-serif face of the same weight. EmbeddedFontDefault
 * swaps the default look-and-feel in its constructor and restores the previous one in its
 * destructor, clearing the typeface cache each time.
 */
#include "EmbeddedFont.h"

#include <BinaryData.h>

namespace
{
juce::Typeface::Ptr loadEmbeddedTypeface (const void* data, int size, bool bold)
{
    // The stream reads the binary data in place without copying it; the face is fully read before
    // the stream goes out of scope.
    juce::MemoryInputStream in (data, (size_t) size, false);
    return new EmbeddedTypeface (in, bold);
}
} // namespace

EmbeddedTypeface::EmbeddedTypeface (juce::InputStream& serialisedTypeface, bool isBold) :
    juce::CustomTypeface (serialisedTypeface), bold (isBold)
{
}

bool EmbeddedTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    // The system face's own fallback is the default sans-serif, which is this face again.
    if (borrowing)
        return false;

    // The flag stays true until this call returns, so any nested request made during the system
    // lookup returns false at once instead of recursing.
    const juce::ScopedValueSetter<bool> borrowingNow (borrowing, true);

    // The system face is resolved once, on the first missing character, and then reused.
    if (systemFace == nullptr)
        systemFace = juce::Font::getDefaultTypefaceForFont (
            juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", 10.0f));

    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    systemFace->getGlyphPositions (juce::String::charToString (character), glyphNumbers, offsets);

    // A character that does not map to exactly one system glyph is not borrowed.
    if (glyphNumbers.size() != 1)
        return false;

    juce::Path outline;
    systemFace->getOutlineForGlyph (glyphNumbers.getFirst(), outline);
    // With a single glyph, offsets holds its start and end, so offsets[1] is its advance width.
    addGlyph (character, outline, offsets[1]);
    return true;
}

EmbeddedFontLookAndFeel::EmbeddedFontLookAndFeel() :
    regular (loadEmbeddedTypeface (BinaryData::DejaVuSans_typeface, BinaryData::DejaVuSans_typefaceSize, false)),
    bold (loadEmbeddedTypeface (BinaryData::DejaVuSansBold_typeface, BinaryData::DejaVuSansBold_typefaceSize, true))
{
}

juce::Typeface::Ptr EmbeddedFontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts named as the default sans-serif are replaced; every other name goes through the
    // framework's usual lookup.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return font.isBold() ? bold : regular;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

EmbeddedFontDefault::EmbeddedFontDefault() : previous (&juce::LookAndFeel::getDefaultLookAndFeel())
{
    // Cleared first: the components that the change is announced to already find the new faces.
    juce::Typeface::clearTypefaceCache();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

EmbeddedFontDefault::~EmbeddedFontDefault()
{
    juce::Typeface::clearTypefaceCache();

    // The previous default is restored only if this one is still current. If the previous one has
    // been deleted, the weak reference yields null, which the framework treats as its built-in
    // default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (previous.get());
}
