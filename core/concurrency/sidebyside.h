#pragma once

#include "core/concurrency/background.h"

#include <exception>

// Runs first() on this thread and second() on a background thread (see
// RunInBackground), side by side, and returns when both have ended. Without
// a thread to be had, second() runs here after first(): the large-file paths
// split their work in two independent parts, so either way gives the same
// result. An exception from either part is rethrown once both have ended
// (first()'s when both threw): a part that fails never leaves the other
// running.
template<class First, class Second> void RunSideBySide(First &&first, Second &&second)
{
    // Caught here rather than by QtConcurrent, which would wrap it.
    std::exception_ptr secondFailure;
    QFuture<void> worker = RunInBackground([&second, &secondFailure] {
        try {
            second();
        } catch (...) {
            secondFailure = std::current_exception();
        }
    });
    try {
        first();
    } catch (...) {
        worker.waitForFinished();
        throw;
    }
    worker.waitForFinished();
    if (secondFailure)
        std::rethrow_exception(secondFailure);
}
