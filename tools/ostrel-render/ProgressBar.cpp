/*
 * Each render thread reports its file's fraction done, and one bar on stderr shows their mean.
 * Both methods take the same mutex, and printAbove sets lastFilled to -1 so the next show always
 * redraws.
 */
#include "ProgressBar.h"

#include <iostream>
#include <string>

void ProgressBar::show (size_t job, double fraction)
{
    if (! shown)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    done[job] = fraction;
    double total = 0.0;

    for (auto d : done)
        total += d;

    total /= (double) done.size();
    // With width 40 and two files at 0.5 and 0.25, total is 0.375 and 15 cells are filled.
    const int filled = juce::roundToInt (total * width);

    if (filled == lastFilled)
        return;

    lastFilled = filled;
    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
              << juce::roundToInt (total * 100.0) << "%" << std::flush;
}

void ProgressBar::printAbove (const std::function<void()>& print)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (shown && lastFilled >= 0)
        std::cerr << "\r" << std::string ((size_t) width + 8, ' ') << "\r" << std::flush;

    lastFilled = -1;
    print();
}
