/*
 * Turns a RenderReport into an aligned text table for the terminal or into a JSON object, and
 * writes a failure as JSON. Figures that are not finite print as "n/a", "-inf" or "+inf" in text
 * and become null in JSON. Lines and keys that only some runs have appear only then: a wrong
 * header length, a loudness target, meter readings, and counts of non-finite or out-of-range
 * samples.
 */
#include "Report.h"

#include <cmath>

namespace
{
// NaN and infinities get fixed words instead of a formatted number; withSign puts "+" before zero
// and positive values, so 1.5 with two decimals reads "+1.50".
juce::String number (double value, int decimals, bool withSign = false)
{
    if (std::isnan (value))
        return "n/a";

    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "+inf";

    const auto text = juce::String (value, decimals);
    return withSign && value >= 0.0 ? "+" + text : text;
}

juce::String row (const juce::String& label, const juce::String& input, const juce::String& output)
{
    // Columns line up only while labels fit in 22 characters, because paddedRight adds spaces but
    // does not shorten a longer label.
    return "  " + label.paddedRight (' ', 22) + input.paddedLeft (' ', 9) + output.paddedLeft (' ', 11) + "\n";
}

// A void var is written as null, so a NaN or infinite figure never reaches the JSON text.
juce::var jsonNumber (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

juce::var jsonFigures (const LoudnessFigures& f)
{
    // The var takes the object and counts references to it, so the raw new is not deleted here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("samplePeakDbfs", jsonNumber (f.samplePeakDb));
    object->setProperty ("truePeakDbtp", jsonNumber (f.truePeakDb));
    object->setProperty ("integratedLufs", jsonNumber (f.integratedLufs));
    object->setProperty ("loudnessRangeLu", jsonNumber (f.loudnessRangeLu));
    object->setProperty ("atCeilingShare", jsonNumber (f.atCeilingShare));
    // The counts are cast to int64 so that the var holds an integer and not a double.
    object->setProperty ("nonFiniteSamples", (juce::int64) f.nonFiniteSamples);
    object->setProperty ("outOfRangeSamples", (juce::int64) f.outOfRangeSamples);
    return juce::var (object);
}

juce::var jsonMeter (const MeterReadings& m)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("shortTermLufs", jsonNumber (m.shortTermLufs));
    object->setProperty ("integratedLufs", jsonNumber (m.integratedLufs));
    object->setProperty ("truePeakDbtp", jsonNumber (m.truePeakDbtp));
    object->setProperty ("loudnessGainLu", jsonNumber (m.loudnessGainLu));
    return juce::var (object);
}
} // namespace

juce::String formatText (const RenderReport& r)
{
    juce::String text;
    text << "ostrel-render: " << r.input << " -> " << r.output << "\n";
    text << "  " << r.processor << ", " << number (r.sampleRate, 0) << " Hz, " << r.numChannels
         << (r.numChannels == 1 ? " channel, " : " channels, ") << number (r.seconds(), 2) << " s, blocks of "
         << r.blockSize << ", latency " << r.latencySamples << " samples, ceiling " << number (r.ceilingDb, 2)
         << (r.truePeak ? " dBTP" : " dBFS") << (r.clean ? ", clean clipping\n" : "\n");
    // A negative wrongHeaderLength means the header's length was right, so no line is written.
    if (r.wrongHeaderLength >= 0)
        text << "  the input's header gives a wrong length (" << juce::String (r.wrongHeaderLength)
             << " frames): read to the end of its data\n";
    // A NaN targetLufs means no loudness target was set, the same rule as in Options.
    if (! std::isnan (r.targetLufs))
        text << "  target " << number (r.targetLufs, 1) << " LUFS: INPUT " << number (r.targetGainDb, 2, true)
             << " dB, found in " << r.targetPasses << (r.targetPasses == 1 ? " pass\n" : " passes\n");
    text << row ("", "input", "output");
    text << row ("Sample peak (dBFS)", number (r.in.samplePeakDb, 2), number (r.out.samplePeakDb, 2));
    text << row ("True peak (dBTP)", number (r.in.truePeakDb, 2), number (r.out.truePeakDb, 2));
    // The margin and the loudness gain each compare output with input, so they have only one
    // value, shown in the output column.
    text << row ("True peak margin (dB)", "", number (r.truePeakMarginDb(), 2, true));
    text << row ("Integrated (LUFS)", number (r.in.integratedLufs, 2), number (r.out.integratedLufs, 2));
    text << row ("Loudness range (LU)", number (r.in.loudnessRangeLu, 2), number (r.out.loudnessRangeLu, 2));
    text << row ("Loudness gain (LU)", "", number (r.loudnessGainLu(), 2, true));
    text << row ("At ceiling (%)", number (100.0 * r.in.atCeilingShare, 2), number (100.0 * r.out.atCeilingShare, 2));
    // Only a damaged signal has these; they were measured as silence.
    if (r.in.nonFiniteSamples + r.out.nonFiniteSamples > 0)
        text << row ("Non-finite samples", juce::String (r.in.nonFiniteSamples), juce::String (r.out.nonFiniteSamples));
    if (r.in.outOfRangeSamples + r.out.outOfRangeSamples > 0)
        text << row ("Beyond +120 dBFS", juce::String (r.in.outOfRangeSamples), juce::String (r.out.outOfRangeSamples));
    text << row ("Speed (x real time)", "", number (r.speed, 1));
    return text;
}

juce::String formatJson (const RenderReport& r)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("inputFile", r.input);
    object->setProperty ("outputFile", r.output);
    object->setProperty ("processor", r.processor);
    object->setProperty ("sampleRate", r.sampleRate);
    object->setProperty ("channels", r.numChannels);
    object->setProperty ("seconds", r.seconds());
    object->setProperty ("blockSize", r.blockSize);
    object->setProperty ("latencySamples", r.latencySamples);
    object->setProperty ("ceilingDbfs", jsonNumber (r.ceilingDb));
    object->setProperty ("bits", r.bits);
    object->setProperty ("clippedSamples", (juce::int64) r.clippedSamples);
    object->setProperty ("ceilingMode", r.truePeak ? "truePeak" : "samplePeak");
    object->setProperty ("clipping", r.clean ? "clean" : "classic");
    object->setProperty ("truePeakMarginDb", jsonNumber (r.truePeakMarginDb()));
    // The boolean key is always present; the header's frame count is added only when it was wrong.
    object->setProperty ("inputHeaderLengthWrong", r.wrongHeaderLength >= 0);

    if (r.wrongHeaderLength >= 0)
        object->setProperty ("inputHeaderFrames", (juce::int64) r.wrongHeaderLength);

    object->setProperty ("input", jsonFigures (r.in));
    object->setProperty ("output", jsonFigures (r.out));
    object->setProperty ("loudnessGainLu", jsonNumber (r.loudnessGainLu()));
    object->setProperty ("speedRealTime", jsonNumber (r.speed));

    // meter is optional and is written only when the report has readings.
    if (r.meter.has_value())
        object->setProperty ("meter", jsonMeter (*r.meter));

    if (! std::isnan (r.targetLufs))
    {
        object->setProperty ("targetLufs", r.targetLufs);
        object->setProperty ("targetInputGainDb", r.targetGainDb);
        object->setProperty ("targetPasses", r.targetPasses);
    }
    // The second argument asks for the whole object on one line, so with the newline each report
    // is one line of output.
    return juce::JSON::toString (juce::var (object), true) + "\n";
}

// Uses the same inputFile key as formatJson, so a failed file can be matched to its input just
// like a finished one.
juce::String formatJsonFailure (const juce::String& input, int exitCode, const juce::String& error)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("inputFile", input);
    object->setProperty ("exitCode", exitCode);
    object->setProperty ("error", error);
    return juce::JSON::toString (juce::var (object), true) + "\n";
}
