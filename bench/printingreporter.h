#pragma once

#include "core/directories/loaders.h"

#include <QString>

#include <cstdio>

// A load reporter for the benchmarks: no wait strip, and a message, which a
// generated file should never cause, printed and remembered.
class PrintingReporter final : public LoadReporter
{
public:
    void showWait(const QString &) override { }
    void hideWait() override { }
    void showMessage(const QString &message) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(message));
        failed = true;
    }
    bool failed = false;
};
