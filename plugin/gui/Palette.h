#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every colour the control panel, its meters and widgets, the menu bar, its menus and its dialogs
    draw with (32-bit ARGB). Colours a drawing derives from these (brighter, darker, another alpha)
    are derived where they are drawn.
*/
namespace Palette
{
//==============================================================================
// The control panel's palette; OstrelGUI carries these under the same names.
inline const juce::Colour backgroundColour { 0xff0a0b0d };     // fill behind everything
inline const juce::Colour panelColour { 0xff1b1c1f };          // base of the outer panel's gradient
inline const juce::Colour frameColour { 0xff101216 };          // base of the inset panels' gradient
inline const juce::Colour panelInnerEdgeColour { 0x20ffffff }; // inner outline of the outer panel
inline const juce::Colour panelEdgeColour { 0x2cffffff };      // outline of the outer panel
inline const juce::Colour textColour { 0xffeae5dd };           // titles and captions while powered
inline const juce::Colour textDimColour { 0xffaeaaa4 };        // the same while bypassed; secondary labels
inline const juce::Colour textMutedColour { 0xff6e7074 };      // scales; accents while bypassed
inline const juce::Colour accentColour { 0xffff961e };         // subtitle, readouts, curve, value arcs
inline const juce::Colour accentDarkColour { 0xffae5411 };     // fill of a selected segment button
inline const juce::Colour gridColour { 0x1affffff };           // the transfer display's grid
inline const juce::Colour meterOffColour { 0xff1f2226 };       // unlit meter segments
inline const juce::Colour meterColour { 0xffff9b20 };          // lit meter segments
inline const juce::Colour frameEdgeColour { 0x1cffffff };      // outline of inset panels and the power button

//==============================================================================
// More of the panel.
inline const juce::Colour hairlineColour { 0x02ffffff };       // the background's vertical hairlines
inline const juce::Colour strongHairlineColour { 0x04ffffff }; // every third hairline
inline const juce::Colour shadowEdgeColour { 0x59000000 };     // inner outlines of frames, wells and knobs
inline const juce::Colour sheenColour { 0x0dffffff };          // top of an inset panel's sheen
inline const juce::Colour clearWhite { 0x00ffffff };           // where sheens fade to
inline const juce::Colour bypassedClipScaleColour { 0xff808286 };

// Meters: the wells, and the top segments' colours over 0.68 and 0.875 of a bar.
inline const juce::Colour meterWellColour { 0xff0c0e12 };
inline const juce::Colour meterAmberColour { 0xffffbc2e };
inline const juce::Colour meterRedColour { 0xffff5c2c };

// The transfer display.
inline const juce::Colour displayColour { 0xff0b0d11 };
inline const juce::Colour displayOutlineColour { 0x8c000000 };
inline const juce::Colour diagonalColour { 0x59ffffff };

// The knobs.
inline const juce::Colour knobShadowColour { 0x61000000 };
inline const juce::Colour knobBodyLightColour { 0xff666059 };
inline const juce::Colour knobBodyDarkColour { 0xff18181b };
inline const juce::Colour knobCapLightColour { 0xff323236 };
inline const juce::Colour knobCapDarkColour { 0xff0a0b0d };
inline const juce::Colour knobSheenColour { 0x1affffff };
inline const juce::Colour knobTrackColour { 0xff4e5054 };
inline const juce::Colour knobPointerColour { 0xffeae1d2 };
inline const juce::Colour knobPointerBypassedColour { 0x6beae1d2 };

// The segmented buttons, unselected.
inline const juce::Colour segmentButtonColour { 0xff14171c };
inline const juce::Colour segmentButtonOverColour { 0xff212428 };
inline const juce::Colour segmentButtonDownColour { 0xff2d2f34 };

// The power button.
inline const juce::Colour powerButtonColour { 0xff121519 };
inline const juce::Colour powerButtonOverColour { 0xff1b1d21 };
inline const juce::Colour powerButtonDownColour { 0xff23262a };
inline const juce::Colour powerGlowColour { 0x38ffffff };
inline const juce::Colour powerIconOnColour { 0xfff8f8f4 };
inline const juce::Colour powerIconOffColour { 0xff767a80 };

// A value readout while it is being edited; its outline is the accent at alpha 0xe6.
inline const juce::Colour valueEditorColour { 0xff181a1e };
inline const juce::Colour valueEditorTextColour { 0xffffebd0 };

//==============================================================================
// The menu bar and its buttons (the dialogs' buttons look the same).
inline const juce::Colour menuBarColour { 0xff0a0b0c };
inline const juce::Colour buttonColour { 0xff181e24 };
inline const juce::Colour buttonOverColour { 0xff30363b };
inline const juce::Colour buttonDownColour { 0xff3b4045 };
inline const juce::Colour controlOutlineColour { 0xff384452 }; // buttons, menus and text fields
inline const juce::Colour buttonCaptionColour { 0xffdce6f0 };
inline const juce::Colour hoverColour { 0x28ffffff };
inline const juce::Colour hoverDownColour { 0x3cffffff };
inline const juce::Colour hoverOutlineColour { 0x528296af };
inline const juce::Colour hoverDownOutlineColour { 0x788296af };

// The menu bar's monitor display: the loudness readout's values and its labels and units, and the
// lit markers of the listening options with their text. A true peak above the ceiling reads in
// the accent colour.
inline const juce::Colour monitorValueColour { 0xffdce6f0 };
inline const juce::Colour monitorLabelColour { 0xff7f8c99 };
inline const juce::Colour deltaMarkerColour { 0xffff5c2c };
inline const juce::Colour matchMarkerColour { 0xffff961e };
inline const juce::Colour markerTextColour { 0xff0a0b0c };

// Popup menus.
inline const juce::Colour menuTopColour { 0xff101112 };
inline const juce::Colour menuBottomColour { 0xff0f1011 };
inline const juce::Colour menuInnerOutlineColour { 0xb44e4f51 };
inline const juce::Colour menuSeparatorColour { 0xff2a333d };
inline const juce::Colour menuHighlightColour { 0x28ffffff };
inline const juce::Colour menuTextColour { 0xf0e6eef2 };
inline const juce::Colour menuHighlightedTextColour { 0xffffffff };
inline const juce::Colour menuHeaderColour { 0xffffffff };

// Dialogs: the box, and the colour scheme of their windows, text fields and buttons.
inline const juce::Colour dialogTopColour { 0xff131415 };
inline const juce::Colour dialogBottomColour { 0xff0e0f10 };
inline const juce::Colour dialogOutlineColour { 0xffd2e1eb };
inline const juce::Colour dialogBackgroundColour { 0xff12161b };
inline const juce::Colour dialogTextColour { 0xdcd2e1eb };
inline const juce::Colour fieldColour { 0xff161c22 };
inline const juce::Colour fieldTextColour { 0xffeff5ff };
inline const juce::Colour fieldHighlightedTextColour { 0xffffffff };
inline const juce::Colour fieldFocusedOutlineColour { 0xff4eff24 };
inline const juce::Colour dialogButtonColour { 0xff1c232b };
inline const juce::Colour dialogButtonOnColour { 0xff26303a };
inline const juce::Colour dialogButtonTextColour { 0xffeff5ff };

//==============================================================================
/** A colour with its alpha set to a byte (0 to 255), as the drawing code gives glows and outlines. */
inline juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }
} // namespace Palette
