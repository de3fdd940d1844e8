#pragma once
// Makes the driver report what a test needs it to: while alive, one of
// libepoxy's entry-point pointers calls the test's own function instead.

#include <GLFW/glfw3.h>

template <typename Fn> class PlantedEntryPoint {
public:
    // `slot` is the GL function's name as the code calls it, which epoxy
    // defines as its pointer variable.
    PlantedEntryPoint(Fn& slot, Fn planted) : slot(slot), saved(slot) { slot = planted; }
    ~PlantedEntryPoint() { slot = saved; }
    PlantedEntryPoint(const PlantedEntryPoint&) = delete;
    PlantedEntryPoint& operator=(const PlantedEntryPoint&) = delete;

private:
    Fn& slot;
    Fn saved;
};

// The driver's own function, for a planted one to pass the other calls on
// to; taken from GLFW, since epoxy's pointer is the one that is planted.
template <typename Fn> Fn driverEntryPoint(const char* name) { return reinterpret_cast<Fn>(glfwGetProcAddress(name)); }
