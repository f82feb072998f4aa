#pragma once

#include "dsp/ClipperChain.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** Parameter values in their own units (dB, %, choice index), by parameter ID. */
using ReferenceSettings = std::map<std::string, float>;

/** The chain written out step by step, with none of the processor's shortcuts, for the tests that
    hold the processor and ClipperChain to it bit for bit. The parameters' defaults and ramp times
    come from the parameter table; how each becomes one of the chain's values, the band filters and
    the meters are written out here again.
*/
class ReferenceChain
{
public:
    /** The chain's values (ClipperChain::Value order) at one sample. */
    using Values = std::array<float, ClipperChain::numValues>;

    /** Every parameter at its default (the parameter table's). */
    static ReferenceSettings defaults();

    /** The chain's values that the settings ask for: gains from decibels, the shape as the curve's
        drive, percentages as fractions, power as 0 or 1.
    */
    static Values chainValues (const ReferenceSettings& settings);

    /** The ramp time in seconds of one of the chain's values (the parameter table's). */
    static double rampSeconds (ClipperChain::Value value);

    /** Prepared for blocks of up to blockSize samples with the initial settings in force (so no
        value ramps until a setting changes).
    */
    ReferenceChain (int channels, double rate, int blockSize, const ReferenceSettings& initial);

    void set (const std::string& id, float value) { values[id] = value; }

    /** The latency of the oversampling choice of the last block, as the processor reports it. */
    int getLatency() const { return latency; }

    /** What one block measured: the meters' values of its samples and their plain magnitudes. */
    struct Measures
    {
        float inputLevel[2] {}, outputLevel[2] {};
        float inputPeak[2] {}, outputPeak[2] {}, clipSum = 0.0f;
    };

    /** One block with the present settings, smoothed; updates the meters. */
    void process (juce::AudioBuffer<float>& buffer);

    /** One block of the chain with the given values per sample, mode and oversampling choice. */
    Measures processWith (juce::AudioBuffer<float>& buffer, int mode, int osIndex,
                          const std::vector<Values>& perSample);

    float inputLevel[2] {}, outputLevel[2] {}, clipAmount = 0.0f;

private:
    int numChannels;
    double fs;
    ReferenceSettings values;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[4];
    juce::dsp::IIR::Filter<double> lowPass[2], highPass[2], dcBlock[2];
    juce::SmoothedValue<float> smoothers[ClipperChain::numValues];
    std::vector<std::vector<float>> dryRing, lowRing;
    int ringSize = 0, writePosition = 0, latency = 0;
};
