#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pictures of the manual that are not screenshots, drawn from the code they describe. */
namespace ManualPictures
{
/** The shape percentages whose curves the curve picture draws. */
inline constexpr float plottedShapes[] = { 0.0f, 40.0f, 70.0f, 100.0f };

/** The three clipper curves (Soft, Hard, Punch), each at the plotted shape values, computed with
    the clipper's own curve code (ClipCurve) over inputs from −2 to 2.
*/
juce::Image clipperCurves();

/** The signal flow of the processing chain, with its filters, gains and the dry path. */
juce::Image signalFlow();

/** The spectrum of the aliasing test tone (4999 Hz at −6 dBFS, 48 kHz, INPUT +12 dB, shape 0, edge
    and low protect 0, the other values at their defaults: Punch, 4x) through Classic and through
    Clean clipping, as an analyser shows it: 65536 points under a Blackman–Harris window after the
    first half second, in dB under the tone, over a logarithmic frequency axis.
*/
juce::Image cleanClippingSpectrum();
} // namespace ManualPictures
