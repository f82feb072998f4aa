#pragma once

#include "dsp/ClipperChain.h"
#include "dsp/LoudnessMatch.h"
#include "dsp/LoudnessMeter.h"
#include "state/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

/** Ostrel's sound with no host in it: the parameter values and their smoothers, the clipper chain
    and its latency, the level meters, the loudness meters, Match loudness and the options of an
    instance. Every plug-in format and the renderer drive it; they translate, it processes.

    Threads. setParameter, setOption, resetLoudnessMeter and every getter may be called from any
    thread at any time: they only touch atomics, which the audio thread takes at its next block.
    prepare and reset must not overlap process or processBypassed. Work that must not overlap a
    block either (a preset or a session applied as one) holds processing off with a
    ProcessingHold; the audio thread never waits for it.

    Values are in each parameter's own units, as Parameters::table gives them (dB, percent, a
    choice's index, 0 or 1), indexed by the table's row. A value is used as it is stored: a format
    snaps and clamps it to the parameter's range, as its host parameter would. A choice's index is
    rounded and clamped when it is used.

    Latency, in samples at the host's rate: 0 at the base rate, the selected oversampler's integer
    latency otherwise, plus the true-peak ceiling's or Clean clipping's look-ahead while on. It
    follows the oversampling choice and the options at the start of the block that takes them;
    getLatency tells the value the last block ran with (after prepare, the present choice's).
*/
class OstrelEngine
{
public:
    /** The options of an instance: switches that are not host parameters. */
    enum class Option
    {
        truePeakCeiling, // the ceiling holds for true peaks (see ClipperChain::setTruePeak)
        cleanClipping,   // the curve and the ceiling anti-aliased (see ClipperChain::setClean)
        deltaListening,  // the output becomes what the clipping takes off, crossfaded
        loudnessMeter,   // input and output loudness measured from their last reset on
        matchLoudness,   // the output turned down by the loudness it adds (see LoudnessMatch)
        numOptions
    };

    /** The level meters: 0 … 1 on the meter scale (see levelFromSample), rising to each block's
        peak and falling by a fixed factor per block.
    */
    struct LevelMeters
    {
        std::atomic<float> inputLevel[2] { 0.0f, 0.0f };
        std::atomic<float> outputLevel[2] { 0.0f, 0.0f };
        std::atomic<float> clipAmount { 0.0f };
    };

    /** What the engine shows, read at one moment. */
    struct Readings
    {
        float inputLevel[2], outputLevel[2], clipAmount;
        LoudnessMeter::Readings inputLoudness, outputLoudness; // the input's true peak reads −∞
        float matchGainDb;                                     // 0 or less; 0 while Match is off
        int latency;
    };

    OstrelEngine();

    /** Holds processing off for its lifetime: a block that starts meanwhile gives silence, and a
        block under way when the hold is taken is waited for. Never on the audio thread.
    */
    class ProcessingHold
    {
    public:
        explicit ProcessingHold (OstrelEngine& engineToHold) noexcept;
        ~ProcessingHold() { engine.holds.fetch_sub (1); }

    private:
        OstrelEngine& engine;

        JUCE_DECLARE_NON_COPYABLE (ProcessingHold)
    };

    //==============================================================================
    /** Sets a table row's value, in its own units; an unknown row does nothing. */
    void setParameter (size_t row, float value) noexcept;
    float getParameter (size_t row) const noexcept;

    /** Switches an option. The loudness meter starts over when it is switched on; Match loudness
        starts from 0 dB. Returns whether the option changed.
    */
    bool setOption (Option option, bool on) noexcept;
    bool getOption (Option option) const noexcept;

    /** Asks the audio thread to start both loudness meters over at its next block. */
    void resetLoudnessMeter() noexcept { loudnessMeterResetPending.store (true); }

    //==============================================================================
    /** Sizes everything for blocks of up to maxFrames frames of one or two channels at this rate
        (allocates), and starts from rest at the present values and options.
    */
    void prepare (double sampleRate, int maxFrames, int numChannels);

    /** Brings the chain, its rings, the loudness meters, Match and the smoothers back to rest (the
        smoothers at their targets) without changing the latency.
    */
    void reset() noexcept;

    /** Processes numFrames frames of the channels in place, in pieces of at most the prepared
        size; channels beyond the prepared count are left alone. Before prepare, the input passes
        through with unusable samples silenced; while a ProcessingHold lives, the block is silence.
    */
    void process (float* const* channels, int numChannels, int numFrames) noexcept;

    /** A host's bypass: the input delayed by the latency; the level meters fall as for silence,
        the loudness meters pause and Match holds its gain. Silence while a ProcessingHold lives.
    */
    void processBypassed (float* const* channels, int numChannels, int numFrames) noexcept;

    int getLatency() const noexcept { return currentLatency.load (std::memory_order_relaxed); }

    /** The length of the dry and low-band delay rings, in samples per channel. */
    int getDelayRingSize() const noexcept { return chain.getDelayRingSize(); }

    //==============================================================================
    Readings getReadings() const noexcept;

    /** The level meters themselves: the audio thread writes them once per block. */
    LevelMeters& levelMeters() noexcept { return levels; }

    LoudnessMeter::Readings getInputLoudness() const noexcept { return inputLoudness.getReadings(); }
    LoudnessMeter::Readings getOutputLoudness() const noexcept { return outputLoudness.getReadings(); }
    float getMatchGainDb() const noexcept;

    /** Maps a sample to the meter scale: linear in dB from −60 dBFS (0) to 0 dBFS (1). */
    static float levelFromSample (float v) noexcept;

private:
    /** Runs a block unless a hold keeps processing off, in which case the block is silence. The
        hold and the block each announce themselves before looking at the other, so that one of
        them always sees the other.
    */
    template <typename BlockFunction>
    void unlessHeld (float* const* channels, int numChannels, int numFrames, BlockFunction&& processBlock) noexcept;

    template <typename ChunkFunction>
    void forEachChunk (float* const* channels, int numChannels, int numFrames,
                       ChunkFunction&& processOneChunk) noexcept;

    /** One piece of at most the prepared size: smoothers, latency, chain and meters. */
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Before the chain: starts the loudness meters over where asked or where they start running,
        and keeps the input for them.
    */
    void startMetering (float* const* channels, int numChannels, int numSamples, bool metering) noexcept;

    /** After the meters: applies Match loudness's gain while it is on, or fades it out in the
        block after it was switched off.
    */
    void matchLoudnessOf (float* const* channels, int numChannels, int numSamples, bool matching,
                          const float* powerRamp) noexcept;

    void publishMeters (const ClipperChain::Measures&, int numSamples, int numChannels) noexcept;
    void setSmootherTargets() noexcept;

    template <size_t... values>
    void setSmootherTargets (std::index_sequence<values...>) noexcept;

    /** The chain's value made from a table row's present value. */
    float chainValueOf (size_t row) const noexcept;
    int choiceIndexOf (size_t row) const noexcept;

    bool isOn (Option option) const noexcept { return options[(size_t) option].load (std::memory_order_relaxed); }

    std::array<std::atomic<float>, Parameters::count> values;
    std::atomic<int> holds { 0 };
    std::atomic<bool> blockUnderWay { false };

    ClipperChain chain;
    std::array<std::atomic<bool>, (size_t) Option::numOptions> options {};

    LoudnessMeter inputLoudness, outputLoudness;
    std::array<std::vector<float>, 2> meteredInput; // this chunk's input, for inputLoudness
    std::atomic<bool> loudnessMeterResetPending { false };
    bool loudnessMeterRan = false; // audio thread: whether the last block measured

    LoudnessMatch loudnessMatch;
    bool matchRan = false; // audio thread: whether the last block matched

    LevelMeters levels;

    int numProcessChannels = 2;
    std::atomic<int> currentLatency { 0 };

    // One per chain value, in ClipperChain::Value's order.
    std::array<juce::SmoothedValue<float>, ClipperChain::numValues> smoothers;

    // Per-block working data, sized in prepare so the audio thread never allocates. One array per
    // smoother: its value for each sample of the block while any smoother moves.
    std::array<std::vector<float>, ClipperChain::numValues> workArrays;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (OstrelEngine)
};
