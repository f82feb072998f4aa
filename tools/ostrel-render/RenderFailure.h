#pragma once

#include <juce_core/juce_core.h>

/** The exit codes of ostrel-render, one per kind of failure. */
namespace ExitCode
{
inline constexpr int ok = 0;
inline constexpr int processing = 1;  // the render failed unexpectedly (out of memory, say)
inline constexpr int usage = 2;       // a bad option, preset, parameter or value
inline constexpr int input = 3;       // a missing, unreadable or unsupported input
inline constexpr int output = 4;      // an output that cannot be written
inline constexpr int plugin = 5;      // a bundle that cannot be loaded or run
inline constexpr int unreachable = 6; // a loudness target that no input gain reaches
} // namespace ExitCode

/** A failure that ends the run: the message for stderr and the exit code. */
struct RenderFailure
{
    int exitCode;
    juce::String message;
};

[[noreturn]] inline void fail (int code, const juce::String& message) { throw RenderFailure { code, message }; }
