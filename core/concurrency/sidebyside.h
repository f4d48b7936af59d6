#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

// Runs first() on this thread and second() on a thread of its own, side by
// side, and returns when both have ended. Without a thread to be had, second()
// runs here after first(): the large-file paths split their work in two
// independent parts, so either way gives the same result. An exception from
// either part is rethrown once both have ended (first()'s when both threw):
// a part that fails never leaves the other running, nor a thread unjoined.
template<class First, class Second> void RunSideBySide(First &&first, Second &&second)
{
    std::exception_ptr secondFailure;
    std::thread worker;
    try {
        worker = std::thread([&second, &secondFailure] {
            try {
                second();
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        first();
        second();
        return;
    }
    try {
        first();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (secondFailure)
        std::rethrow_exception(secondFailure);
}
