/*
 * Keeps each shared framework loop behind a private struct, so the X11-dependent header stays in
 * this file. Each object holds a shared reference, so the loop lives as long as any object of its
 * class does.
 */
#include "lv2/Lv2MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Not self-contained: it needs the module above.
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

struct Lv2MessageThread::Shared
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

Lv2MessageThread::Lv2MessageThread() : shared (std::make_unique<Shared>()) {}
Lv2MessageThread::~Lv2MessageThread() = default;

struct Lv2HostDrivenLoop::Shared
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

Lv2HostDrivenLoop::Lv2HostDrivenLoop() : shared (std::make_unique<Shared>()) {}
Lv2HostDrivenLoop::~Lv2HostDrivenLoop() = default;

void Lv2HostDrivenLoop::processPendingEvents() { shared->loop->processPendingEvents(); }
