/*
 * Compares the embedded typefaces with the framework's FreeType typefaces built from the DejaVu
 * files on disk. It checks names and metrics, glyph indices, advances and outlines for sample
 * texts, and the width of every printable Latin-1 pair. A parameterised fixture runs each check
 * once for the regular face and once for the bold. Further tests check that characters DejaVu
 * lacks fall back to the system font, and that each component installs the embedded look-and-feel
 * as the default only while it exists.
 */
#include "gui/EmbeddedFont.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// The framework's own FreeType typeface for one of Debian's DejaVu files: what it draws on Linux
// when that font is the default sans-serif.
juce::Typeface::Ptr frameworkTypefaceFromFile (const char* fileName)
{
    juce::MemoryBlock data;
    juce::File ("/usr/share/fonts/truetype/dejavu").getChildFile (fileName).loadFileAsData (data);
    // A missing file leaves the block empty and yields nullptr, which each test asserts against,
    // so a machine without the fonts fails the test instead of crashing.
    return data.isEmpty() ? nullptr : juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Text the panel, its preset names and its dialogs may show: Latin with kerning pairs, Latin-1,
// Latin Extended, Greek, Cyrillic, punctuation and symbols, arrows and shapes.
const char* const sampleTexts[] = {
    "AVATAR Wavy Tofu, Yes! LT P. F, \"quoted\" 0123456789 (x) [y] {z} @#%&*+-=/<>? ~^_|",
    "ÀÁÄÅÆÇÉÑÖØÜÝÞßàäåæçéñöøüÿ ¡©«°±µ»¿",
    "ĀăĄčĐğİıŁłŒœŘŠžŸƒȘț",
    "ΑΒΓΔΣΩ αβγδλπω",
    "АБЖЯ абжя ЄїЎ",
    "‘’“”–—…•€™−∞",
    "←↑→↓↔ ■□▲▼◆●○",
};

struct FaceCase
{
    const char* fileName;
    bool bold;
};

class EmbeddedFace : public ::testing::TestWithParam<FaceCase>
{
protected:
    EmbeddedFontLookAndFeel lookAndFeel;
    // GetParam is read in the member initialisers, so the bold flag picks the embedded face and
    // the file name picks the reference for each instance.
    juce::Typeface::Ptr embedded = GetParam().bold ? lookAndFeel.bold : lookAndFeel.regular;
    juce::Typeface::Ptr reference = frameworkTypefaceFromFile (GetParam().fileName);
};
} // namespace

TEST_P (EmbeddedFace, HasTheMetricsTheFrameworkReadsFromTheFontFile)
{
    ASSERT_NE (reference, nullptr);
    EXPECT_EQ (embedded->getName(), reference->getName());
    EXPECT_EQ (embedded->getAscent(), reference->getAscent());
    EXPECT_EQ (embedded->getDescent(), reference->getDescent());
    EXPECT_EQ (embedded->getHeightToPointsFactor(), reference->getHeightToPointsFactor());
}

TEST_P (EmbeddedFace, PlacesAndDrawsTextAsTheFontFileDoes)
{
    ASSERT_NE (reference, nullptr);

    for (const auto* utf8 : sampleTexts)
    {
        const auto text = juce::String::fromUTF8 (utf8);
        juce::Array<int> glyphs, referenceGlyphs;
        juce::Array<float> offsets, referenceOffsets;
        embedded->getGlyphPositions (text, glyphs, offsets);
        reference->getGlyphPositions (text, referenceGlyphs, referenceOffsets);

        // Offsets and outlines are per glyph, so the glyph lists must agree first; the assertion
        // stops the test at the first text where they differ.
        ASSERT_EQ (glyphs, referenceGlyphs) << text;
        EXPECT_EQ (offsets, referenceOffsets) << text;

        for (const auto glyph : glyphs)
        {
            juce::Path outline, referenceOutline;
            ASSERT_TRUE (embedded->getOutlineForGlyph (glyph, outline));
            ASSERT_TRUE (reference->getOutlineForGlyph (glyph, referenceOutline));
            // Path equality is exact, so any change in the embedded outline data shows up here.
            EXPECT_TRUE (outline == referenceOutline) << "U+" << juce::String::toHexString (glyph);
        }
    }
}

// Every ordered pair of printable Latin-1 characters, so kerning is checked in both directions.
TEST_P (EmbeddedFace, KernsEveryLatin1PairAsTheFontFileDoes)
{
    ASSERT_NE (reference, nullptr);
    juce::StringArray differing;
    int kernedPairs = 0;

    // 0x20–0x7e and 0xa0–0xff make 95 + 96 = 191 characters, so 191 × 191 = 36481 ordered pairs
    // are measured.
    const auto printable = [] (juce::juce_wchar c) { return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff); };

    for (juce::juce_wchar first = 0x20; first <= 0xff; ++first)
    {
        for (juce::juce_wchar second = 0x20; second <= 0xff; ++second)
        {
            if (! printable (first) || ! printable (second))
                continue;

            const auto pair = juce::String::charToString (first) + juce::String::charToString (second);
            const auto width = embedded->getStringWidth (pair);

            // The pairs are collected rather than asserted one by one, so a single failure lists
            // every pair that differs.
            if (width != reference->getStringWidth (pair))
                differing.add (pair);

            // A pair whose width is not the sum of its two characters' widths is counted as
            // kerned.
            if (width
                != embedded->getStringWidth (juce::String::charToString (first))
                       + embedded->getStringWidth (juce::String::charToString (second)))
                ++kernedPairs;
        }
    }

    EXPECT_TRUE (differing.isEmpty()) << differing.joinIntoString (" ");
    EXPECT_GT (kernedPairs, 100); // the comparison above covered real kerning
}

// The instances are named Regular and Bold after the flag, rather than by index.
INSTANTIATE_TEST_SUITE_P (DejaVu, EmbeddedFace,
                          ::testing::Values (FaceCase { "DejaVuSans.ttf", false },
                                             FaceCase { "DejaVuSans-Bold.ttf", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.bold ? "Bold" : "Regular"); });

TEST (EmbeddedFontFallback, DrawsCharactersTheFaceLacksWithTheSystemFont)
{
    EmbeddedFontLookAndFeel lookAndFeel;
    const auto text = juce::String::fromUTF8 ("漢字"); // two CJK ideographs; DejaVu has none

    for (const auto bold : { false, true })
    {
        const auto embedded = bold ? lookAndFeel.bold : lookAndFeel.regular;
        const auto system = juce::Font::getDefaultTypefaceForFont (
            juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", 10.0f));

        EXPECT_GT (embedded->getStringWidth (text), 0.0f);
        // Equal widths show that the embedded face hands these characters to the default
        // sans-serif of the same weight.
        EXPECT_EQ (embedded->getStringWidth (text), system->getStringWidth (text));

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        embedded->getGlyphPositions (text, glyphs, offsets);
        // Two ideographs must give two glyphs, not a single run for a missing glyph.
        ASSERT_EQ (glyphs.size(), 2);

        juce::Path outline, systemOutline;
        embedded->getOutlineForGlyph (glyphs[0], outline);
        system->getOutlineForGlyph (glyphs[0], systemOutline);
        EXPECT_FALSE (outline.isEmpty());
        EXPECT_TRUE (outline == systemOutline);
    }
}

// Each of Ostrel's components makes the embedded font the default for as long as it exists, also
// without the editor, and puts the previous default back afterwards.
TEST (EmbeddedFontDefault, IsTheDefaultFontWhileAnOstrelComponentExists)
{
    OstrelAudioProcessor processor;

    const std::pair<const char*, std::function<std::unique_ptr<juce::Component>()>> cases[] = {
        { "control panel", [&] { return std::make_unique<OstrelGUI> (processor); } },
        { "menu bar", [] { return std::make_unique<MenuBar>(); } },
        { "editor", [&] { return std::make_unique<OstrelAudioProcessorEditor> (processor); } },
    };

    // Gives the style only when the font resolved to an EmbeddedTypeface, so "none" means the
    // default font is some other face.
    const auto embeddedStyle = [] (const juce::Font& font) -> juce::String
    {
        const auto typeface = font.getTypefacePtr();
        return dynamic_cast<EmbeddedTypeface*> (typeface.get()) != nullptr ? typeface->getStyle() : "none";
    };

    // Taken before any component exists, so destroying each component can be checked to put back
    // exactly this object.
    auto* const previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    for (const auto& [name, make] : cases)
    {
        EXPECT_EQ (embeddedStyle (juce::Font (14.0f)), "none") << name;

        auto component = make();
        EXPECT_NE (dynamic_cast<EmbeddedFontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
            << name;
        EXPECT_EQ (embeddedStyle (juce::Font (14.0f)), "Regular") << name;
        EXPECT_EQ (embeddedStyle (juce::Font (14.0f, juce::Font::bold)), "Bold") << name;
        // Underlining does not change the face: a bold style maps to the bold embedded face.
        EXPECT_EQ (embeddedStyle (juce::Font (14.0f, juce::Font::bold | juce::Font::underlined)), "Bold") << name;

        component.reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), previousDefault) << name;
        EXPECT_EQ (embeddedStyle (juce::Font (14.0f)), "none") << name;
    }
}
