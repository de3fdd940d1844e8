#pragma once
// One of libepoxy's entry points swapped for a benchmark's counting function
// while alive, the function passing each call on to the driver's own.

#include "PlantedEntryPoint.h"

template <typename Fn> class HookedEntryPoint {
public:
    // Plants `hook` in `slot` (PlantedEntryPoint) and points `real`, which
    // the hook calls on, at the driver's function `name`.
    HookedEntryPoint(Fn& slot, Fn hook, Fn& real, const char* name) : planted(slot, hook) {
        real = driverEntryPoint<Fn>(name);
    }

private:
    PlantedEntryPoint<Fn> planted;
};
