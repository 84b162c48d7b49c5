// ODE's lifetime, shared by everything that uses it.
//
// The first holder installs the allocation hooks (once per process, before
// any ODE allocation), routes ODE's errors and debug messages into
// CriticalError and its messages into LogWarning, and initialises ODE; the
// last holder to go closes it. Holders may go in any order.
#pragma once

#include <cstddef>

class AOdeGuard
{
public:
    AOdeGuard();
    ~AOdeGuard();
    AOdeGuard(const AOdeGuard&) = delete;
    AOdeGuard& operator=(const AOdeGuard&) = delete;

    // Holders alive now.
    static int GetHolderCount();
    // Blocks handed to ODE and not yet given back.
    static std::ptrdiff_t GetLiveBlockCount();
};
