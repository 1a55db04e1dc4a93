#pragma once
// Runs one step of an event handler or of the cycle; an error that escapes it goes to
// onError with its text, and the program carries on, as a toolkit's top-level handler would.

#include <exception>

template <typename F, typename E> void RunGuarded(F&& step, E&& onError)
{
    try {
        step();
    } catch (const std::exception& e) {
        onError(e.what());
    } catch (...) {
        onError("Unknown error");
    }
}
