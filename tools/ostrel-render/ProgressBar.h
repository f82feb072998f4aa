#pragma once

#include "Jobs.h"

#include <functional>
#include <mutex>
#include <vector>

/** One bar on stderr for all the files being rendered, redrawn only when it changes. */
class ProgressBar
{
public:
    ProgressBar (bool enabled, const std::vector<RenderJob>& jobs) : shown (enabled), done (jobs.size(), 0.0) {}

    void show (size_t job, double fraction);

    /** Clears the bar, and runs print while no bar is drawn. */
    void printAbove (const std::function<void()>& print);

private:
    static constexpr int width = 40;
    bool shown;
    std::vector<double> done;
    int lastFilled = -1;
    std::mutex mutex;
};
