#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the faces compiled into the plug-in (resources/DejaVuSans*.typeface, made by
    cmake/embedded-font from the framework's own FreeType loading). The framework draws it with its
    own path renderer, so text looks the same on every machine. A character the face lacks is
    taken from the system's sans-serif face of the same weight, as the framework would draw it
    without the embedded face.
*/
class EmbeddedTypeface : public juce::CustomTypeface
{
public:
    /** Reads a face written by CustomTypeface::writeToStream. */
    EmbeddedTypeface (juce::InputStream& serialisedTypeface, bool isBold);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar) override;

private:
    const bool bold;
    juce::Typeface::Ptr systemFace;
    bool borrowing = false;
};

/** The framework's LookAndFeel_V4 with the embedded faces as the default sans-serif font: bold
    styles get the bold face, every other style the regular one. The framework resolves every
    font through the default look-and-feel, whichever look-and-feel a component draws with.
*/
class EmbeddedFontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EmbeddedFontLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    const juce::Typeface::Ptr regular, bold;
};

/** While it exists, EmbeddedFontLookAndFeel is the process's default look-and-feel; afterwards
    the previous default is back (unless another has been set meanwhile). Both changes clear the
    framework's typeface cache, so fonts resolved before are not reused.
*/
class EmbeddedFontDefault
{
public:
    EmbeddedFontDefault();
    ~EmbeddedFontDefault();

private:
    EmbeddedFontLookAndFeel lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previous;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFontDefault)
};

/** Keeps the embedded font the default while any holder exists. Components that draw Ostrel's
    text take it as their first base class: it is then in place before their members measure any
    text, and it is removed only after the component has left its parent, so the look-and-feel
    change it announces never reaches a half-destroyed component.
*/
class UsesEmbeddedFont
{
private:
    juce::SharedResourcePointer<EmbeddedFontDefault> embeddedFontDefault;
};
