// The Standalone application: the framework's plug-in window around one Ostrel instance, on the
// system's audio device (ALSA or JACK). It differs from the framework's default application in two
// ways: when no audio device can be opened it says so (on stderr and in the window title) instead
// of running silently, and it quits cleanly, saving its state, when asked to from outside: on Linux
// on SIGTERM; on Windows the framework turns a request to close or end the session into
// systemRequestedQuit, and the application keeps the framework's hidden message window alive
// through a close request sent to all of its windows.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

#if JUCE_LINUX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace juce
{
// The framework's hidden window that carries its message queue (juce_events).
extern HWND juce_messageWindowHandle;
} // namespace juce
#endif

namespace
{
#if JUCE_LINUX
int terminationPipe[2] { -1, -1 };

// Runs in signal context: only wakes the message thread.
void onTerminationSignal (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (terminationPipe[1], &byte, 1);
}
#endif

#if JUCE_WINDOWS
WNDPROC frameworkMessageWindowProc = nullptr;

// taskkill, and other tools that close a program politely, post WM_CLOSE to every top-level window
// of the process, hidden ones included. The framework's message window hands it to DefWindowProc,
// which destroys the window, and every message posted after that, the request to quit among them,
// is lost: the application then runs on without a message queue. The main window's WM_CLOSE
// already quits, so the message window ignores its own.
LRESULT CALLBACK messageWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        return 0;

    return CallWindowProcW (frameworkMessageWindowProc, window, message, wParam, lParam);
}

void keepMessageWindowThroughCloseRequests()
{
    const auto window = juce::juce_messageWindowHandle;

    if (window != nullptr && frameworkMessageWindowProc == nullptr)
        frameworkMessageWindowProc = reinterpret_cast<WNDPROC> (
            SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&messageWindowProc)));
}
#endif

const juce::String noDeviceMessage ("No audio device could be opened: Ostrel runs without sound. "
                                    "Choose a device under Options > Audio/MIDI Settings.");
} // namespace

class OstrelStandaloneApp : public juce::JUCEApplication, private juce::ChangeListener
{
public:
    OstrelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
#if JUCE_LINUX
        installTerminationHandler();
#elif JUCE_WINDOWS
        keepMessageWindowThroughCloseRequests();
#endif

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);

        mainWindow->getDeviceManager().addChangeListener (this);
        showDeviceState();
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            mainWindow->getDeviceManager().removeChangeListener (this);

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
#if JUCE_LINUX
        removeTerminationHandler();
#endif
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // An open dialog (the audio settings) is dismissed first; quitting is then tried again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { showDeviceState(); }

    void showDeviceState()
    {
        const bool hasDevice = mainWindow->getDeviceManager().getCurrentAudioDevice() != nullptr;

        if (! hasDevice && hadDevice)
            std::cerr << getApplicationName() << ": " << noDeviceMessage << std::endl;

        hadDevice = hasDevice;
        mainWindow->setName (hasDevice ? getApplicationName() : getApplicationName() + " (no audio device)");
    }

#if JUCE_LINUX
    void installTerminationHandler()
    {
        if (::pipe (terminationPipe) != 0)
            return;

        for (const auto fd : terminationPipe)
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);

        ::fcntl (terminationPipe[1], F_SETFL, O_NONBLOCK);

        juce::LinuxEventLoop::registerFdCallback (terminationPipe[0],
                                                  [this] (int fd)
                                                  {
                                                      char byte;
                                                      [[maybe_unused]] const auto bytesRead = ::read (fd, &byte, 1);
                                                      systemRequestedQuit();
                                                  });

        struct sigaction action
        {
        };
        action.sa_handler = onTerminationSignal;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGTERM, &action, nullptr);
    }

    void removeTerminationHandler()
    {
        if (terminationPipe[0] < 0)
            return;

        ::signal (SIGTERM, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (terminationPipe[0]);

        for (auto& fd : terminationPipe)
        {
            ::close (fd);
            fd = -1;
        }
    }
#endif

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    bool hadDevice = true; // so that a device missing at start-up is reported

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelStandaloneApp)
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new OstrelStandaloneApp(); }
