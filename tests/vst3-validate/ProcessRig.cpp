/*
 * Drives an instance's audio processor the way a host's audio thread would. start sets up
 * processing for one sample rate, maximum block size, sample size, buffer layout and mode,
 * allocates per-bus channel memory and activates the component. process fills the inputs with a
 * test signal, may queue random parameter automation, calls the processor and checks every output
 * sample of the block; flushParameters sends parameter changes with zero samples. Buffers, change
 * lists, the sample clock and the shared random generator persist between calls, so the blocks
 * after one start form a continuous stream. Calls go start, then any number of process or
 * flushParameters calls, then stop, which the destructor also runs.
 */
#include "ProcessRig.h"

#include "Report.h"

#include <cmath>
#include <limits>

using namespace Steinberg;

// Gives the name that appears in failure messages; a value outside the three enumerators falls
// through to "?".
const char* ProcessRig::signalName (Signal signal)
{
    switch (signal)
    {
        case Signal::silence:
            return "silence";
        case Signal::noise:
            return "noise";
        case Signal::fullScale:
            return "full-scale";
    }

    return "?";
}

ProcessRig::ProcessRig (PluginInstance& inst, std::mt19937& random, double outputBound) :
    instance (inst), rng (random), bound (outputBound), inputChanges (inst.parameters.size()),
    outputChanges (inst.parameters.size())
{
    // Only parameters without the read-only flag become targets of random automation; read-only
    // ones are never written by the rig.
    for (const auto& p : instance.parameters)
        if ((p.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
            automatable.push_back (p.id);
}

ProcessRig::~ProcessRig() { stop(); }

std::string ProcessRig::where() const
{
    // The text appended to failure messages. For example, 44100 Hz with blocks of 512, 64-bit and
    // in place gives "44100 Hz, max block 512, 64-bit, in place"; the rate is truncated to an
    // integer.
    return std::to_string ((int) rate) + " Hz, max block " + std::to_string (maxBlock)
           + (symbolicSize == Vst::kSample64 ? ", 64-bit" : "") + (inPlaceBuffers ? ", in place" : "")
           + (mode == Vst::kOffline ? ", offline" : "");
}

void ProcessRig::allocateBuses (Vst::BusDirection direction, std::vector<Bus>& buses)
{
    const auto count = instance.component->getBusCount (Vst::kAudio, direction);
    // A negative bus count is treated as no buses, so the loop below never runs.
    buses.assign ((std::size_t) std::max (count, 0), {});

    for (int32 b = 0; b < count; ++b)
    {
        Vst::SpeakerArrangement arrangement = 0;

        // When the processor does not report its arrangement, a mask with the bus's channel count
        // in low bits is used instead: two channels give 0b11, which getChannelCount reads back as
        // 2.
        if (instance.processor->getBusArrangement (direction, b, arrangement) != kResultOk)
        {
            Vst::BusInfo info {};
            instance.component->getBusInfo (Vst::kAudio, direction, b, info);
            arrangement = info.channelCount > 0 ? (Vst::SpeakerArrangement) ((1ull << info.channelCount) - 1) : 0;
        }

        auto& bus = buses[(std::size_t) b];
        const auto numChannels = Vst::SpeakerArr::getChannelCount (arrangement);

        bus.numChannels = (std::size_t) std::max (numChannels, 0);

        // Each channel gets both a 32-bit and a 64-bit buffer of maxBlock samples, so one
        // allocation serves either sample size. The pointer arrays are what the AudioBusBuffers
        // built in bindBuffers point at.
        for (int c = 0; c < numChannels; ++c)
        {
            bus.channels32.emplace_back ((std::size_t) maxBlock);
            bus.channels64.emplace_back ((std::size_t) maxBlock);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            bus.pointers32.push_back (bus.channels32[(std::size_t) c].data());
            bus.pointers64.push_back (bus.channels64[(std::size_t) c].data());
        }
    }
}

bool ProcessRig::start (double sampleRate, int maxBlockSize, int32 sampleSize, bool inPlace, int32 processMode)
{
    // Stopping first means a rig that is restarted with other settings deactivates the previous
    // set-up before setupProcessing. The bad-output flag is also cleared, so each configuration
    // reports its own first bad sample.
    stop();
    rate = sampleRate;
    maxBlock = maxBlockSize;
    symbolicSize = sampleSize;
    inPlaceBuffers = inPlace;
    mode = processMode;
    reportedBadOutput = false;
    sampleClock = 0;

    Vst::ProcessSetup setup { processMode, sampleSize, maxBlockSize, sampleRate };

    if (! report::expect (instance.processor->setupProcessing (setup) == kResultOk,
                          "setupProcessing failed at " + where()))
        return false;

    allocateBuses (Vst::kInput, inputs);
    allocateBuses (Vst::kOutput, outputs);

    // In place, each output channel shares the input channel's memory where there is one.
    if (inPlace)
        for (std::size_t b = 0; b < outputs.size() && b < inputs.size(); ++b)
            for (std::size_t c = 0; c < outputs[b].numChannels && c < inputs[b].numChannels; ++c)
            {
                // Only bus and channel pairs that exist on both sides share memory; any extra
                // output channels keep their own buffers.
                outputs[b].pointers32[c] = inputs[b].pointers32[c];
                outputs[b].pointers64[c] = inputs[b].pointers64[c];
            }

    // If activation fails, start returns with started still false, so stop will not call setActive
    // (false) for a component that never activated.
    if (! report::expect (instance.component->setActive (true) == kResultOk, "setActive (true) failed at " + where()))
        return false;

    const auto processing = instance.processor->setProcessing (true);
    // started is set before setProcessing's result is checked, so stop still deactivates the
    // component even when setProcessing fails. kNotImplemented is accepted because a processor
    // need not implement setProcessing.
    started = true;
    return report::expect (processing == kResultOk || processing == kNotImplemented,
                           "setProcessing (true) failed at " + where());
}

void ProcessRig::stop()
{
    // This guard makes calling stop twice, or destroying the rig after stop, do nothing.
    if (! started)
        return;

    started = false;
    const auto processing = instance.processor->setProcessing (false);
    report::expect (processing == kResultOk || processing == kNotImplemented,
                    "setProcessing (false) failed at " + where());
    report::expect (instance.component->setActive (false) == kResultOk, "setActive (false) failed at " + where());
}

void ProcessRig::queueChange (Vst::ParamID id, double value, int32 offset)
{
    int32 index = 0;

    // addParameterData finds or creates the queue for the id and reports its index; when it
    // returns no queue, the change is dropped without any report.
    if (auto* queue = inputChanges.addParameterData (id, index))
        queue->addPoint (offset, value, index);
}

void ProcessRig::fillInput (int numSamples, Signal signal)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // The square wave's period is drawn afresh for each block, from 16 to 215 samples, while phase
    // keeps counting across blocks. With period 16 and phase 0, samples 0 to 7 are +1 and samples
    // 8 to 15 are -1.
    const double period = 16.0 + (double) (rng() % 200);

    for (auto& bus : inputs)
    {
        for (std::size_t c = 0; c < bus.numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                float x = 0.0f;

                if (signal == Signal::noise)
                    x = noise (rng);
                else if (signal == Signal::fullScale)
                    x = std::fmod (phase + i, period) < period * 0.5 ? 1.0f : -1.0f;

                // Both sample widths are written with the same values, so whichever width
                // bindBuffers exposes carries an identical signal.
                bus.channels32[c][(std::size_t) i] = x;
                bus.channels64[c][(std::size_t) i] = x;
            }
        }
    }

    phase += numSamples;
}

void ProcessRig::addRandomAutomation (int numSamples)
{
    // About half of the blocks, decided by one draw from the generator, get no automation at all.
    if (automatable.empty() || rng() % 2 == 0)
        return;

    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto lastOffset = std::max (numSamples - 1, 0);
    // Between 1 and min (4, automatable count) draws are made. The same id can be drawn twice, in
    // which case its queue simply gets more points.
    const auto numParams = 1 + (int) (rng() % std::min<std::size_t> (4, automatable.size()));

    for (int n = 0; n < numParams; ++n)
    {
        const auto id = automatable[rng() % automatable.size()];
        int32 index = 0;
        auto* queue = inputChanges.addParameterData (id, index);

        if (queue == nullptr)
            continue;

        switch (rng() % 3)
        {
            case 0: // one point anywhere in the block
                // Offsets are drawn from 0 to lastOffset. For a one-sample block lastOffset is 0,
                // so every point lands at offset 0.
                queue->addPoint ((int32) (rng() % (unsigned) (lastOffset + 1)), unit (rng), index);
                break;

            case 1: // a few points at random offsets
                for (int k = 0, count = 2 + (int) (rng() % 3); k < count; ++k)
                    queue->addPoint ((int32) (rng() % (unsigned) (lastOffset + 1)), unit (rng), index);
                break;

            default: // a ramp across the block
            {
                const double from = unit (rng), to = unit (rng);

                // For 512 samples, lastOffset is 511, so the points fall at offsets 0, 127, 255,
                // 383 and 511, with values stepping linearly from from to to.
                for (int k = 0; k <= 4; ++k)
                    queue->addPoint ((int32) (lastOffset * k / 4), from + (to - from) * k / 4.0, index);
                break;
            }
        }
    }
}

void ProcessRig::bindBuffers (std::vector<Vst::AudioBusBuffers>& buffers, std::vector<Bus>& buses)
{
    // The buffer structures are rebuilt for every block. Only the pointer array that matches the
    // sample size is set, and the other stays null from value-initialization.
    buffers.assign (buses.size(), {});

    for (std::size_t b = 0; b < buses.size(); ++b)
    {
        buffers[b].numChannels = (int32) buses[b].numChannels;
        buffers[b].silenceFlags = 0;

        if (symbolicSize == Vst::kSample64)
            buffers[b].channelBuffers64 = buses[b].pointers64.data();
        else
            buffers[b].channelBuffers32 = buses[b].pointers32.data();
    }
}

double ProcessRig::lastInputSample (std::size_t channel, int index) const
{
    // Reads the first bus through the pointer array of the active width; at() throws when there is
    // no bus or the channel is out of range.
    const auto& bus = inputs.at (0);
    return symbolicSize == Vst::kSample64 ? bus.pointers64.at (channel)[index]
                                          : (double) bus.pointers32.at (channel)[index];
}

double ProcessRig::lastOutputSample (std::size_t channel, int index) const
{
    const auto& bus = outputs.at (0);
    return symbolicSize == Vst::kSample64 ? bus.pointers64.at (channel)[index]
                                          : (double) bus.pointers32.at (channel)[index];
}

void ProcessRig::appendLastOutput (std::vector<double>& samples) const
{
    // Appends the samples in bus, channel, sample order for the size of the last block that
    // checkOutput saw.
    for (const auto& bus : outputs)
        for (std::size_t c = 0; c < bus.numChannels; ++c)
            for (int i = 0; i < lastBlockSize; ++i)
                samples.push_back (symbolicSize == Vst::kSample64 ? bus.pointers64[c][i]
                                                                  : (double) bus.pointers32[c][i]);
}

bool ProcessRig::checkOutput (int numSamples, Signal signal)
{
    lastBlockSize = numSamples;
    lastPeak = 0.0;

    for (std::size_t b = 0; b < outputs.size(); ++b)
    {
        for (std::size_t c = 0; c < outputs[b].numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // The sample is read through the pointer arrays, so in place it reads the memory
                // the output shares with the input.
                const double x =
                    symbolicSize == Vst::kSample64 ? outputs[b].pointers64[c][i] : (double) outputs[b].pointers32[c][i];

                // A sample passes only when it is finite and its magnitude is within the bound, so
                // a NaN left unwritten fails. With a bound of 32, 31.9 passes and 32.5 fails.
                if (std::isfinite (x) && std::abs (x) <= bound)
                {
                    lastPeak = std::max (lastPeak, std::abs (x));
                    continue;
                }

                // Only the first bad sample after each start is reported, but every block with a
                // bad sample still returns false.
                if (! reportedBadOutput)
                    report::fail ("output bus " + std::to_string (b) + " channel " + std::to_string (c) + " sample "
                                  + std::to_string (i) + " is " + std::to_string (x)
                                  + (std::isfinite (x) ? " (beyond the bound)" : " (not finite or not written)")
                                  + " at " + where() + ", block " + std::to_string (numSamples) + ", "
                                  + signalName (signal) + " input");

                reportedBadOutput = true;
                return false;
            }
        }
    }

    return true;
}

bool ProcessRig::process (int numSamples, Signal signal, bool automate)
{
    fillInput (numSamples, signal);

    // Output samples start as NaN, so a sample the plug-in does not write is caught.
    if (! inPlaceBuffers)
        for (auto& bus : outputs)
            for (std::size_t c = 0; c < bus.numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                {
                    // Both widths are filled with NaN. In place the output memory holds the input
                    // signal instead, so this filling is skipped there.
                    bus.channels32[c][(std::size_t) i] = std::numeric_limits<float>::quiet_NaN();
                    bus.channels64[c][(std::size_t) i] = std::numeric_limits<double>::quiet_NaN();
                }

    if (automate)
        addRandomAutomation (numSamples);

    bindBuffers (inputBuffers, inputs);
    bindBuffers (outputBuffers, outputs);

    // At 120 beats per minute there are two quarter notes per second, so 48000 samples at 48000 Hz
    // give a musical position of 2.0.
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                    | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = rate;
    context.projectTimeSamples = sampleClock;
    context.tempo = 120.0;
    context.projectTimeMusic = (double) sampleClock / rate * 2.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Vst::ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = symbolicSize;
    data.numSamples = numSamples;
    data.numInputs = (int32) inputBuffers.size();
    data.numOutputs = (int32) outputBuffers.size();
    data.inputs = inputBuffers.empty() ? nullptr : inputBuffers.data();
    data.outputs = outputBuffers.empty() ? nullptr : outputBuffers.data();
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.outputEvents = &outputEvents;
    // Some hosts pass no context now and then.
    data.processContext = (++blockCounter % 7 == 0) ? nullptr : &context;

    // blockCounter is not reset by start, so the blocks without a context are counted across every
    // set-up of this rig.
    const auto result = instance.processor->process (data);

    // The lists are cleared whatever the result, so one block's automation never carries into the
    // next. The sample clock also advances even when process fails.
    inputChanges.clear();
    outputChanges.clear();
    outputEvents.clear();
    sampleClock += numSamples;

    if (! report::expect (result == kResultOk,
                          "process returned an error at " + where() + ", block " + std::to_string (numSamples)))
        return false;

    return checkOutput (numSamples, signal);
}

bool ProcessRig::flushParameters (bool withEmptyBuses)
{
    // A one-sample block puts every automation offset at 0, which suits a call that processes no
    // samples.
    addRandomAutomation (1);

    // Value-initialized bus buffers have zero channels and null pointers, which is what the
    // empty-bus variant passes.
    std::vector<Vst::AudioBusBuffers> emptyIn (inputs.size()), emptyOut (outputs.size());

    Vst::ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = symbolicSize;
    data.numSamples = 0;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;

    // Without empty buses, the counts and pointers stay at ProcessData's defaults, and the
    // processor receives no buses at all.
    if (withEmptyBuses)
    {
        data.numInputs = (int32) emptyIn.size();
        data.numOutputs = (int32) emptyOut.size();
        data.inputs = emptyIn.empty() ? nullptr : emptyIn.data();
        data.outputs = emptyOut.empty() ? nullptr : emptyOut.data();
    }

    // No events and no context are passed here, and no output is checked because no samples are
    // processed.
    const auto result = instance.processor->process (data);
    // Clearing the lists keeps the flush's changes out of the next processed block.
    inputChanges.clear();
    outputChanges.clear();

    return report::expect (result == kResultOk, std::string ("a parameter flush (no samples, ")
                                                    + (withEmptyBuses ? "buses without channels" : "no buses")
                                                    + ") returned an error at " + where());
}
