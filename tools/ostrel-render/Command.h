#pragma once

#include "Options.h"

/** Does what the command line asks: prints the help, the lists or the version, or renders the
    files and prints their reports. Returns the exit status; throws RenderFailure for a failure
    that ends the whole run.
*/
int runCommand (const Options& options);
