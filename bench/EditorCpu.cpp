// The CPU an open editor costs, measured as a user sees it in a system monitor: the editor in a
// window of its own on the X display, the framework's real event loop, and optionally audio
// running through the editor's processor at real-time pace on a thread of its own, as a host's
// audio thread would. The audio thread's own CPU time is measured separately, so what the editor
// costs is the process's CPU time less the audio thread's.
//
//   ostrel_editor_cpu [--seconds N] [--warm-up N] [--audio] [--meter] [--scale S] [--empty]
//     --seconds N   length of the measurement (default 20)
//     --warm-up N   time before it starts, for the window to open and settle (default 3)
//     --audio       play the renderer's demo loop through the processor, in blocks of 512 at 48 kHz
//     --meter       the loudness meter on, so the menu bar shows its readout
//     --scale S     the framework's global scale factor: the editor keeps its size in logical
//                   pixels and is drawn with S × S as many physical pixels
//     --empty       an empty window of the editor's size instead of the editor: what the
//                   framework's window and event loop cost by themselves

#include "DemoLoop.h"
#include "gui/PluginEditor.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include <sys/resource.h>

namespace
{
// A bare X server lacks some atoms the framework names in window properties; the errors that
// follow are harmless, and the framework's own applications ignore them too.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Plays the demo loop through the processor block by block, each block due 512 samples after
    the one before, and keeps a running total of its own CPU time.
*/
class AudioThread
{
public:
    explicit AudioThread (OstrelAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    double cpuSeconds() const noexcept { return cpu.load(); }

private:
    void run()
    {
        const auto loop = DemoLoop::render();
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) blockSize / DemoLoop::sampleRate);
        auto due = std::chrono::steady_clock::now();
        int position = 0;

        while (running)
        {
            for (int i = 0; i < blockSize; ++i, position = (position + 1) % loop.getNumSamples())
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, loop.getSample (c % loop.getNumChannels(), position));

            processor.processBlock (block, midi);
            cpu = threadCpuSeconds();

            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

    OstrelAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

struct Options
{
    double seconds = 20.0, warmUp = 3.0;
    bool audio = false, meter = false, empty = false;
    float scale = 1.0f;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--seconds" && hasValue)
            options.seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--warm-up" && hasValue)
            options.warmUp = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--scale" && hasValue)
            options.scale = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--meter")
            options.meter = true;
        else if (arg == "--audio")
            options.audio = true;
        else if (arg == "--empty")
            options.empty = true;
        else
            return false;
    }

    return options.seconds > 0.0 && options.warmUp >= 0.0 && options.scale > 0.0f;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (
            stderr, "usage: ostrel_editor_cpu [--seconds N] [--warm-up N] [--audio] [--meter] [--scale S] [--empty]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    XSetErrorHandler (ignoreXError);
    juce::Desktop::getInstance().setGlobalScaleFactor (options.scale);

    OstrelAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, DemoLoop::sampleRate, 512);
    processor.prepareToPlay (DemoLoop::sampleRate, 512);
    processor.setLoudnessMeter (options.meter);

    std::unique_ptr<juce::Component> editor (processor.createEditor());

    if (options.empty)
    {
        const auto size = editor->getBounds();
        editor = std::make_unique<juce::Component>();
        editor->setBounds (size);
    }

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::unique_ptr<AudioThread> audio;

    if (options.audio)
        audio = std::make_unique<AudioThread> (processor);

    double processStart = 0.0, audioStart = 0.0;

    juce::Timer::callAfterDelay ((int) (1000.0 * options.warmUp),
                                 [&]
                                 {
                                     processStart = processCpuSeconds();
                                     audioStart = audio != nullptr ? audio->cpuSeconds() : 0.0;
                                 });

    juce::Timer::callAfterDelay ((int) (1000.0 * (options.warmUp + options.seconds)),
                                 [&]
                                 {
                                     const auto process = processCpuSeconds() - processStart;
                                     const auto audioCpu = audio != nullptr ? audio->cpuSeconds() - audioStart : 0.0;
                                     const auto percent = [&] (double cpu) { return 100.0 * cpu / options.seconds; };

                                     std::printf ("%s %d x %d at scale %g, %s%s, %g s\n",
                                                  options.empty ? "empty window" : "editor", editor->getWidth(),
                                                  editor->getHeight(), (double) options.scale,
                                                  audio != nullptr ? "audio playing" : "no audio",
                                                  options.meter ? ", loudness meter on" : "", options.seconds);
                                     std::printf ("process %.2f %% of a core, audio thread %.2f %%, everything "
                                                  "else %.2f %%\n",
                                                  percent (process), percent (audioCpu), percent (process - audioCpu));
                                     juce::MessageManager::getInstance()->stopDispatchLoop();
                                 });

    juce::MessageManager::getInstance()->runDispatchLoop();

    audio.reset();
    editor.reset();
    return 0;
}
