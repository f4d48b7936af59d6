#pragma once

#include "core/directories/loaders.h"

#include <QStringList>

namespace testsupport {

// A load reporter that only records what a loader tells the user: every call
// in order, the messages alone, and how often the wait strip was shown and
// hidden.
class RecordingReporter : public LoadReporter
{
public:
    void showWait(const QString &message) override;
    void hideWait() override;
    void showMessage(const QString &message) override;

    // When set, each event ends with " (n)", n the lines this list held at
    // that moment: that shows where in a loader's step order the call came.
    const RecordList *watched = nullptr;

    QStringList events; // "wait: <text>", "hide", "message: <text>"
    QStringList messages;
    int waitsShown = 0;
    int waitsHidden = 0;

private:
    QString state() const;
};

} // namespace testsupport
