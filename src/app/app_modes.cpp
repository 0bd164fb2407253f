#include "app/app_modes.h"

#include <cstdio>
#include <iostream>

#if defined(BS_HAVE_BS_GAME) && __has_include("table/break_simulation.h")
#include "table/break_simulation.h"
#define BS_HAVE_BREAK_SIMULATION 1
#endif

namespace bs::app {

int runMode(const AppOptions& opts) {
  switch (opts.mode) {
    case Mode::SimulateBreak:
#ifdef BS_HAVE_BREAK_SIMULATION
      return runBreakSimulation(*opts.seed, std::cout);
#else
      std::fprintf(stderr, "breakshot: the break simulation is not built yet\n");
      return 1;
#endif
    default:
      std::fprintf(stderr, "breakshot: this mode is not built yet\n");
      return 1;
  }
}

}  // namespace bs::app
