#pragma once

#include "Jobs.h"
#include "Options.h"
#include "ProgressBar.h"
#include "Report.h"

#include <juce_core/juce_core.h>

/** One file's job: read the input (standard input through a copy), render it (searching for the
    input gain when there is a loudness target), and write the output to a hidden file beside its
    target that replaces the target only when everything worked (standard output gets it from
    memory).
*/

/** Renders one job on the calling thread, with its own processor; slot is the caller's slot
    for its temporary file.
*/
RenderReport renderJob (const Options& options, const RenderJob& job, int slot, ProgressBar& bar, size_t jobIndex,
                        juce::StringArray& warnings);
