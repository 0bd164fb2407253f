#pragma once

#include "app/app_options.h"

namespace bs::app {

/// Runs the mode the options ask for; returns the process exit status.
int runMode(const AppOptions& opts);

}  // namespace bs::app
