/*
 * Drives a plug-in's audio processing through many sample rates, maximum block sizes, bus layouts,
 * sample sizes and process modes, then checks that its output dies away after the input stops and
 * that two instances agree. checkProcessing first runs one stereo instance through every chosen
 * rate and block pair. It restarts its ProcessRig for each pair, feeds it runSignals, and also
 * runCorners when the block is 512. The tail and determinism checks follow, then four variants,
 * each on a fresh instance. One generator seeded from the options is shared by the main rig and
 * the variant rigs, so a given seed replays the same run; a failed start or process ends the whole
 * check.
 */
#include "Checks.h"
#include "Instance.h"
#include "ProcessRig.h"
#include "Report.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>

using namespace Steinberg;

namespace
{
// Full table of sample rates; spread picks an evenly spaced subset whose size grows with the
// strictness.
const std::vector<double> allRates { 8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
// Block sizes include values that are not powers of two (3, 7, 31, 1000) alongside the usual ones.
const std::vector<int> allBlockSizes { 1, 2, 3, 7, 31, 64, 128, 256, 512, 1000, 1024, 4096, 8192 };

/** count entries spread evenly over the list, always with both ends. */
template <typename T>
std::vector<T> spread (const std::vector<T>& list, std::size_t count)
{
    // Asking for as many entries as the list has, or more, returns the whole list; a count of zero
    // returns an empty one.
    if (count >= list.size())
        return list;

    std::vector<T> result;

    for (std::size_t i = 0; i < count; ++i)
        result.push_back (list[count > 1 ? (i * (list.size() - 1) + (count - 1) / 2) / (count - 1) : 0]);

    return result;
}

const ProcessRig::Signal allSignals[] { ProcessRig::Signal::silence, ProcessRig::Signal::noise,
                                        ProcessRig::Signal::fullScale };

/** Blocks of the prepared size and shorter ones (hosts may send any size up to the maximum),
    with an empty block now and then, all with random automation.
*/
bool runSignals (ProcessRig& rig, std::mt19937& rng, const Options& options)
{
    const auto maxBlock = rig.getMaxBlockSize();
    // At least four full blocks per signal, more with higher strictness: strictness 5 with a
    // 64-sample maximum gives max(256, 2560) = 2560 samples, and an 8192 maximum gives 32768.
    const auto samplesPerSignal = std::max (4 * maxBlock, 512 * options.strictness);

    for (const auto signal : allSignals)
    {
        report::setStep ("process " + rig.where() + ", " + ProcessRig::signalName (signal));

        // Block length by call number: every fifth call (4, 9, 14 …) is empty, otherwise every
        // third (2, 5, 8 …) has a random length from 1 to the maximum, and the rest are full. Call
        // 5 is random; call 14 is empty because the empty test comes first.
        for (int done = 0, call = 0; done < samplesPerSignal; ++call)
        {
            int n = maxBlock;

            if (call % 5 == 4)
                n = 0;
            else if (call % 3 == 2)
                n = 1 + (int) (rng() % (unsigned) maxBlock);

            if (! rig.process (n, signal, true))
                return false;

            // An empty block counts as one sample toward the budget.
            done += std::max (n, 1);
        }
    }

    report::setStep ("parameter flushes " + rig.where());
    // Both flushParameters forms run, then one full noise block; the && chain stops at the first
    // failure and returns false.
    return rig.flushParameters (false) && rig.flushParameters (true)
           && rig.process (maxBlock, ProcessRig::Signal::noise, true);
}

/** Every parameter at its lowest, then its highest, then random values, with full-scale input:
    the settings most likely to overflow.
*/
bool runCorners (PluginInstance& instance, ProcessRig& rig, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    // Setting 0 sends every writable parameter its lowest normalised value, setting 1 its highest,
    // and setting 2 an independent random value for each.
    for (int corner = 0; corner < 3; ++corner)
    {
        report::setStep ("extreme settings " + std::to_string (corner) + " " + rig.where());

        // Read-only and bypass parameters are left alone, so the plug-in is never switched to
        // bypass while its extremes are played.
        for (const auto& p : instance.parameters)
            if ((p.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsBypass)) == 0)
                rig.queueChange (p.id, corner == 0 ? 0.0 : corner == 1 ? 1.0 : unit (rng));

        // Eight maximum-size blocks of full-scale input per setting, with the third process
        // argument false here, where runSignals passes true.
        for (int i = 0; i < 8; ++i)
            if (! rig.process (rig.getMaxBlockSize(), ProcessRig::Signal::fullScale, false))
                return false;
    }

    // Writable parameters, bypass included, go back to their defaults so later runs start from the
    // plug-in's normal settings.
    for (const auto& p : instance.parameters)
        if ((p.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
            rig.queueChange (p.id, p.defaultNormalizedValue);

    // One noise block delivers the defaults queued above.
    return rig.process (rig.getMaxBlockSize(), ProcessRig::Signal::noise, false);
}

// Returns true only when the plug-in answers kResultTrue.
bool setMainArrangement (PluginInstance& instance, Vst::SpeakerArrangement arrangement)
{
    const auto numIn = instance.component->getBusCount (Vst::kAudio, Vst::kInput);
    const auto numOut = instance.component->getBusCount (Vst::kAudio, Vst::kOutput);
    // The current arrangement of every bus is read first so that all buses except the first on
    // each side are sent back unchanged; only bus 0 gets the new arrangement, and a side with no
    // buses is sent as an empty list.
    std::vector<Vst::SpeakerArrangement> ins ((std::size_t) numIn), outs ((std::size_t) numOut);

    for (int32 b = 0; b < numIn; ++b)
        instance.processor->getBusArrangement (Vst::kInput, b, ins[(std::size_t) b]);

    for (int32 b = 0; b < numOut; ++b)
        instance.processor->getBusArrangement (Vst::kOutput, b, outs[(std::size_t) b]);

    if (numIn > 0)
        ins[0] = arrangement;

    if (numOut > 0)
        outs[0] = arrangement;

    return instance.processor->setBusArrangements (ins.data(), numIn, outs.data(), numOut) == kResultTrue;
}

/** After loud input, silence must die away once the reported tail and latency have passed; a
    plug-in that keeps ringing (or oscillating) fails.
*/
void checkTailDecays (IPluginFactory& factory, FUnknown* host, const Options& options)
{
    report::setStep ("silence after noise decays within the tail");
    // A fresh instance at 48 kHz with 512-sample blocks, separate from the one checkProcessing
    // uses.
    PluginInstance instance (factory, host, options.startState);
    std::mt19937 rng (options.seed);
    ProcessRig rig (instance, rng, options.outputBound);
    constexpr int block = 512;

    // Nothing is reported from here when the instance or the start fails.
    if (! instance.isValid() || ! rig.start (48000.0, block))
        return;

    // 40 blocks of noise, 20480 samples or about 0.43 s at 48 kHz, build up internal state before
    // the silence.
    for (int i = 0; i < 40; ++i)
        rig.process (block, ProcessRig::Signal::noise, false);

    const auto tail = instance.processor->getTailSamples();

    // An infinite tail gives no point by which silence is due, so the check ends without a
    // verdict.
    if (tail == Vst::kInfiniteTail)
        return;

    const auto latency = instance.processor->getLatencySamples();
    // 24000 samples is half a second at the 48 kHz used here; with tail 0 and latency 0 the loop
    // below runs ceil(24000 / 512) = 47 blocks.
    const auto silentSamples = (long long) tail + latency + 24000; // and half a second more
    double peak = 0.0;

    for (long long done = 0; done < silentSamples; done += block)
    {
        rig.process (block, ProcessRig::Signal::silence, false);
        // Only the last block's peak is kept, so the verdict rests on the final block, which must
        // peak below 1e-3 (−60 dBFS).
        peak = rig.getLastOutputPeak();
    }

    report::expect (peak < 1e-3, "the output still peaks at " + std::to_string (peak) + " after "
                                     + std::to_string (silentSamples) + " samples of silence (tail "
                                     + std::to_string (tail) + ", latency " + std::to_string (latency) + ")");
}

/** Two instances fed the same input and automation give the same output, sample for sample:
    a difference means uninitialised or shared state.
*/
void checkDeterminism (IPluginFactory& factory, FUnknown* host, const Options& options)
{
    report::setStep ("two instances give the same output");
    std::vector<double> outputs[2];

    for (auto& output : outputs)
    {
        // Each instance is created and destroyed within its own iteration, so the two never exist
        // at once. Each gets its own generator with the same seed, so both draw the same random
        // sequence.
        PluginInstance instance (factory, host, options.startState);
        std::mt19937 rng (options.seed);
        ProcessRig rig (instance, rng, options.outputBound);

        if (! instance.isValid() || ! rig.start (44100.0, 256))
            return;

        // 10 × strictness blocks of 256 samples, e.g. 50 blocks or 12800 samples at strictness 5.
        for (int i = 0; i < 10 * options.strictness; ++i)
        {
            rig.process (256, ProcessRig::Signal::noise, true);
            rig.appendLastOutput (output);
        }
    }

    std::size_t firstDifference = 0;

    // Samples are compared with ==, so no tolerance is allowed.
    while (firstDifference < outputs[0].size() && firstDifference < outputs[1].size()
           && outputs[0][firstDifference] == outputs[1][firstDifference])
        ++firstDifference;

    // Passes only when the lengths match and the scan reached the end without a mismatch.
    report::expect (outputs[0].size() == outputs[1].size() && firstDifference == outputs[0].size(),
                    "the outputs differ from sample " + std::to_string (firstDifference) + " of "
                        + std::to_string (outputs[0].size()));
}

// One extra processing configuration, run on its own fresh instance.
struct Variant
{
    const char* name;
    Vst::SpeakerArrangement arrangement;
    int32 sampleSize;
    bool inPlace;
    int32 processMode;
};
} // namespace

void checkProcessing (const Options& options)
{
    auto module = loadModuleForCheck (options);

    if (module == nullptr)
        return;

    ValidatorHost host;
    std::mt19937 rng (options.seed);

    // Strictness sets how many entries are used: at 5, 6 of the 11 rates and 8 of the 13 block
    // sizes; at 10, all of both.
    const auto rates = spread (allRates, (std::size_t) (1 + options.strictness));
    const auto blockSizes = spread (allBlockSizes, (std::size_t) (3 + options.strictness));

    // Stereo at every rate and block size; the other variants at a few.
    {
        report::setStep ("create instance");
        PluginInstance instance (*module->getFactory(), &host, options.startState);

        if (! instance.isValid())
            return;

        // The answer to the stereo request is not used; processing runs in whatever layout the
        // plug-in keeps.
        setMainArrangement (instance, Vst::SpeakerArr::kStereo);
        // One rig serves every rate and block pair, started before and stopped after each.
        ProcessRig rig (instance, rng, options.outputBound);

        for (const auto rate : rates)
        {
            for (const auto block : blockSizes)
            {
                report::setStep ("prepare " + std::to_string ((int) rate) + " Hz, max block " + std::to_string (block));

                if (! rig.start (rate, block) || ! runSignals (rig, rng, options))
                    return;

                // Runs only for pairs whose maximum block is 512, that is once per rate when the
                // chosen block sizes include 512.
                if (block == 512 && ! runCorners (instance, rig, rng))
                    return;

                rig.stop();
                // Handler problems are reported after each pair, while the rig is stopped.
                instance.reportHandlerProblems();
            }
        }
    }

    checkTailDecays (*module->getFactory(), &host, options);

    if (options.strictness >= 3)
        checkDeterminism (*module->getFactory(), &host, options);

    // Three rates: 8000, 48000 and 384000.
    const auto subsetRates = spread (allRates, 3);
    // 2 + strictness/2 sizes with integer division; at strictness 5 that is 4 sizes: 1, 31, 512
    // and 8192.
    const auto subsetBlocks = spread (allBlockSizes, (std::size_t) (2 + options.strictness / 2));

    // A variant the plug-in can't do is skipped with a note, but an instance that can't be created
    // ends the whole check.
    for (const auto& variant :
         { Variant { "mono", Vst::SpeakerArr::kMono, Vst::kSample32, false, Vst::kRealtime },
           Variant { "stereo in place", Vst::SpeakerArr::kStereo, Vst::kSample32, true, Vst::kRealtime },
           Variant { "stereo offline", Vst::SpeakerArr::kStereo, Vst::kSample32, false, Vst::kOffline },
           Variant { "stereo 64-bit", Vst::SpeakerArr::kStereo, Vst::kSample64, false, Vst::kRealtime } })
    {
        report::setStep (std::string ("create instance for ") + variant.name);
        PluginInstance instance (*module->getFactory(), &host, options.startState);

        if (! instance.isValid())
            return;

        if (variant.sampleSize == Vst::kSample64
            && instance.processor->canProcessSampleSize (Vst::kSample64) != kResultTrue)
        {
            report::info ("64-bit processing not supported; skipped");
            continue;
        }

        if (! setMainArrangement (instance, variant.arrangement))
        {
            report::info (std::string (variant.name) + " arrangement refused; skipped");
            continue;
        }

        // Each variant has its own rig, but all of them share the generator used above.
        ProcessRig rig (instance, rng, options.outputBound);

        for (const auto rate : subsetRates)
        {
            for (const auto block : subsetBlocks)
            {
                report::setStep (std::string ("prepare ") + variant.name + " " + std::to_string ((int) rate)
                                 + " Hz, max block " + std::to_string (block));

                if (! rig.start (rate, block, variant.sampleSize, variant.inPlace, variant.processMode)
                    || ! runSignals (rig, rng, options))
                    return;

                rig.stop();
            }
        }
    }
}
