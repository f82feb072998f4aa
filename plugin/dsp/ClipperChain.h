#pragma once

#include "BiquadLanes.h"
#include "CleanClipper.h"
#include "Oversampler.h"
#include "TruePeakCeiling.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

/** The clipper's signal chain for one or two channels, block by block: the arithmetic that the
    processor runs on every block, without parameters, smoothing or host.

    Per channel: sanitised input (samples beyond ±1e6 and non-finite ones become 0), input gain, an
    18 Hz DC blocker, a split into a 150 Hz low band and a 2.2 kHz high band (edge and low protect),
    the clipping curve (Soft, Hard or Punch, at the base rate or through the 2×, 4× or 8×
    oversampler), output gain, the hard clip at the ceiling, the dry/wet mix, the master gain and
    the power crossfade. While oversampling, the dry signal and the low band go through delay rings
    so that they line up with the oversampled path.

    Values are given already smoothed, in linear units: gains as factors, mix, edge, low protect
    and power as 0 … 1 fractions (edge −1 … 1), shape as the curve's shape (1 … 8). Either steady
    for the whole block, or one per sample while any of them moves.

    Optionally (setTruePeak), the output then passes a TruePeakCeiling that holds it under the
    ceiling times the master gain between the samples too; the power crossfade relaxes that bound
    (over the power fraction) so a switched-off chain passes the dry signal untouched. While the
    option is off, the chain's output is exactly what it is without the stage.

    Delta listening (setDelta): the output becomes what the clipping takes off, the signal that,
    added to the normal output, gives the output of the same chain with the curve's bends, the
    ceiling's clip and the true-peak stage replaced by the identity (the curve by its line through
    0, ClipCurve::line). The chain after the curve is linear up to the ceiling, so that is
        power · master · mix · (output · D (line (v) − curve (v)) + (wet − limited)),
    where v runs over the oversampled samples and D is the oversampler's down path (a second one
    per factor, with its own state; the identity at the base rate), plus, with the true-peak stage
    on, that signal delayed by the stage's latency and what the stage took off (its delayed input
    less its output). The filters, the oversampler, the mix and the gains thus shape the delta only
    as they shape what is taken off, and the latency is the same. Switching crossfades over 20 ms
    between the normal output and the delta. While the delta is off and its fade is over, the
    delta path does not run and the output is exactly what it is without it.

    Clean clipping (setClean): the curve and the ceiling run as one anti-aliased function inside
    the oversampled path, with a dry path that lines up with the wet (CleanClipper), in place of
    the oversampler, the curve and the hard clip at the ceiling above; the front end, the mix, the
    master gain, the power crossfade, the true-peak stage and delta listening are the same. While
    it is off, the chain's output is exactly what it is without it. Switching runs both ways of
    clipping side by side: the one switched to first fills its filters and delays for its own
    latency, then the output crossfades over 20 ms; a switch from rest takes effect at once.

    Latency: 0 at the base rate; the oversampler's whole-number latency (latencyFor) otherwise;
    Clean's (CleanClipper::latencyFor) while it is on; plus the true-peak stage's while it is on.
    The owner reports the latency to the host and has the chain apply it (applyLatency).

    Real-time safety: prepare allocates; everything else neither allocates nor locks.
*/
class ClipperChain
{
public:
    /** The smoothed values the chain takes, in this order. */
    enum Value : size_t
    {
        inputGain,
        shape,
        outputGain,
        masterGain,
        mix,
        edge,
        lowProtect,
        ceiling,
        power,
        numValues
    };

    using SteadyValues = std::array<float, numValues>;
    using RampingValues = std::array<const float*, numValues>;

    /** What one block measured, for the meters. */
    struct Measures
    {
        float inputPeak[2] {};  // largest |sample| after the input gain
        float outputPeak[2] {}; // largest |sample| at the output
        float clipSum = 0.0f;   // sum over frames, left before right, of |wet − limited|
    };

    /** Host samples beyond ±1e6 (+120 dBFS), and non-finite ones, are not audio: the chain takes
        them as silence so they never reach a filter's memory. A finite sample near the float limit
        would otherwise overflow the filters and leave NaN in their state for good.
    */
    static constexpr float largestInputMagnitude = 1.0e6f;

    /** False for the samples that are not audio: NaN, infinity and beyond ±largestInputMagnitude. */
    static bool isAudio (float sample) noexcept { return std::abs (sample) <= largestInputMagnitude; }

    /** Replaces the samples that are not audio (see isAudio) with 0. */
    static void sanitiseInPlace (float* data, int n) noexcept;

    /** Builds the three oversamplers, designs the filters for the sample rate and sizes every
        buffer and ring for blocks of up to maxBlockSize (at least 1) samples of numChannels (1 or
        2) channels. Leaves the chain at rest with a latency of 0.
    */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** The latency in samples of the oversampling choice osIndex (0 … 3: 1×, 2×, 4×, 8×), with
        the present options: Classic's or Clean's, and the true-peak stage's while it is on.
    */
    int latencyFor (int osIndex) const noexcept;

    /** Applies the latency of osIndex with the present options (as latencyFor gives it), once the
        owner has reported it: the dry and low-band rings, the true-peak stage and the delta path
        start again from silence. After a switch between Classic and Clean alone nothing starts
        again: the two crossfade.
    */
    void applyLatency (int osIndex) noexcept;

    /** Switches the true-peak stage on or off for the blocks to come. The latency changes with it
        (latencyFor); the owner then calls applyLatency.
    */
    void setTruePeak (bool on) noexcept { truePeakOn = on; }
    bool isTruePeakOn() const noexcept { return truePeakOn; }

    /** Switches Clean clipping on or off for the blocks to come: the curve and the ceiling together,
        anti-aliased, inside the oversampled path (see CleanClipper). The latency changes with it
        (latencyFor); the owner then calls applyLatency, and the output crossfades from one way of
        clipping to the other.
    */
    void setClean (bool on) noexcept { cleanOn = on; }
    bool isCleanOn() const noexcept { return cleanOn; }

    /** Switches delta listening on or off for the blocks to come; the output crossfades to it (or
        back) over 20 ms from the next sample on, or takes it at once in the first block after
        prepare or reset.
    */
    void setDelta (bool on) noexcept { deltaOn = on; }

    /** Channel c of the last block's output as it is without delta listening: what a bounce would
        write, for meters. It is channels[c] itself unless the delta path ran in that block; valid
        until the next process.
    */
    const float* bouncedOutput (const float* const* channels, int c) const noexcept
    {
        return deltaInLastBlock ? bouncedBuffer.getReadPointer (c) : channels[c];
    }

    /** Brings every filter, oversampler, ring and the true-peak stage back to rest, keeping the
        latency: after this, silence in gives silence out.
    */
    void reset() noexcept;

    /** The length of the dry and low-band delay rings, in samples per channel. */
    int getDelayRingSize() const noexcept { return delayRingSize; }

    /** Runs the chain in place over numSamples (1 … the prepared size) samples of numChannels
        channels (0 … the prepared count; with none, nothing happens) with every value steady.
        clipMode is 0 … 2 (Soft, Hard, Punch), osIndex 0 … 3.
    */
    Measures process (float* const* channels, int numChannels, int numSamples, int clipMode, int osIndex,
                      const SteadyValues& values) noexcept;

    /** The same with one value per sample: values[v][i] for sample i. */
    Measures process (float* const* channels, int numChannels, int numSamples, int clipMode, int osIndex,
                      const RampingValues& values) noexcept;

    /** The host's bypass: the input, sanitised, goes through the dry ring (Clean's while it is on),
        so it is delayed by the latency and stays continuous across a switch in or out of bypass;
        the low band's ring or history is filled with silence, so nothing from before comes back
        when processing resumes.
    */
    void processBypassed (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    template <typename Values>
    Measures processChain (float* const* channels, int numChannels, int numSamples, int clipMode, int osIndex,
                           const Values& values) noexcept;

    /** Applies the curve to the first numSamples samples of the clip buffer, through the selected
        oversampler when osIndex > 0; shapes[i] is the shape of base-rate sample i (only shapes[0]
        is read when steadyShape is true).
    */
    void shapeClipBuffer (int numChannels, int numSamples, int clipMode, int osIndex, const float* shapes,
                          bool steadyShape, bool takeOff) noexcept;

    /** Turns the take-off that the output stage left in deltaBuffer into the delta at the output
        (through the true-peak stage's delay while it is on, with what the stage took off), and
        crossfades the output towards it as the switch says.
    */
    void mixInDelta (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Forgets what the delta path held: its down paths and its delay ring restart from silence. */
    void resetDeltaPath() noexcept;

    /** After the paths: the true-peak stage, the delta, and the output's peaks where asked for or
        where a stage changed them after the output stage measured them.
    */
    template <typename Values>
    void finishBlock (float* const* channels, int numChannels, int numSamples, const Values& values, bool deltaActive,
                      Measures& acc, bool peaksFromOutput) noexcept;

    /** The Classic path's latency at osIndex: its oversampler's. */
    int classicLatencyFor (int osIndex) const noexcept;

    /** The rings, the true-peak stage and the delta path from silence, the rings at the Classic
        latency of osIndex.
    */
    void restartRings (int osIndex) noexcept;

    /** Brings the Classic path's oversampler for osIndex and its rings to rest, for a crossfade to it. */
    void restartClassicPath (int osIndex) noexcept;

    /** Moves the crossfade between Classic and Clean over numSamples samples: fills cleanWeights
        with Clean's share of each sample and tells which of the paths run in this block.
    */
    void advanceCleanFade (int numSamples, int osIndex, bool& classicRuns, bool& cleanRuns) noexcept;

    /** Clean's path over the front end's outputs, then the mix, the master gain and the power
        fade into out; its take-off for delta listening into takeOff when given. Returns the
        clip sum.
    */
    template <typename Values>
    float runCleanPath (float* const* out, float* const* takeOff, int numChannels, int numSamples, int clipMode,
                        int osIndex, const Values& values) noexcept;

    // Both channels' filters run side by side in lanes { L, R }: the 18 Hz DC blocker, then the
    // 150 Hz low-pass and the 2.2 kHz high-pass of the band split, each fed by the DC blocker.
    BiquadLanes dcFilter, lowBandFilter, highBandFilter;

    std::array<std::unique_ptr<Oversampler>, 4> oversamplers;

    // Two channels even for mono, so the side-by-side front end always has somewhere to write.
    juce::AudioBuffer<float> clipBuffer, dryBuffer, lowBandBuffer;
    juce::AudioBuffer<float> dryDelayRing, lowBandDelayRing;

    TruePeakCeiling truePeak;
    std::vector<float> truePeakThresholds;
    bool truePeakOn = false;

    // Clean clipping: its path, its outputs before the mix (wet, dry and the linear wet for the
    // delta), its output and take-off while both paths run, and the crossfade: cleanFade counts
    // its samples, 0 (Classic) … cleanFadeLength (Clean), after cleanWarmup samples in which the
    // path switched to fills its filters.
    CleanClipper clean;
    juce::AudioBuffer<float> cleanWet, cleanDry, cleanLinear, cleanOutput, cleanTakeOff;
    std::vector<float> cleanWeights;
    bool cleanOn = false;
    bool cleanAtLatency = false; // the option as the latency last applied had it
    bool cleanFromRest = true;   // prepared or reset since the last block
    int cleanFade = 0;
    int cleanFadeLength = 1;
    int cleanWarmup = 0;
    int latencyOsIndex = 0; // the oversampling choice of the latency last applied

    // Delta listening: a down path per factor for what the curve takes off, the take-off at the
    // base rate (then the delta at the output), a ring that delays it by the true-peak stage's
    // latency, and the stage's delayed input. deltaFade counts the crossfade's samples, 0 (normal
    // output) … deltaFadeLength (delta only).
    std::array<std::unique_ptr<Oversampler>, 4> takeOffDownsamplers;
    juce::AudioBuffer<float> deltaBuffer, deltaRing, truePeakInput;
    juce::AudioBuffer<float> bouncedBuffer; // the output before the delta replaced it (bouncedOutput)
    bool deltaInLastBlock = false;
    bool deltaOn = false;
    bool deltaFromRest = true; // prepared or reset since the last block
    int deltaFade = 0;
    int deltaFadeLength = 1;
    int deltaRingSize = 0;
    int deltaWritePosition = 0;

    int numProcessChannels = 2;
    int delayRingSize = 0;
    int delayWritePosition = 0;
    int latency = 0; // of the Classic rings: its oversampler's
};
