#pragma once

#include "Options.h"

/** A run over all the files the options name: one at a time, or -j of them at once on worker
    threads; each file's report, warnings and error as it finishes, then the JSON array or the
    summary table for several files. A failed file does not stop the others.
*/

/** Renders every file and prints the reports; returns the highest of the files' exit statuses. */
int renderBatch (const Options& options);
