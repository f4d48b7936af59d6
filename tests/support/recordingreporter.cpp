/*
 * Records each load-reporter call as a text event, counting waits shown and hidden and keeping the
 * messages. When a list is watched, each event is tagged with that list's line count.
 */
#include "support/recordingreporter.h"

using namespace Qt::StringLiterals;

namespace testsupport {

void RecordingReporter::showWait(const QString &message)
{
    ++waitsShown;
    events.append(u"wait: "_s + message + state());
}

void RecordingReporter::hideWait()
{
    ++waitsHidden;
    events.append(u"hide"_s + state());
}

void RecordingReporter::showMessage(const QString &message)
{
    messages.append(message);
    events.append(u"message: "_s + message + state());
}

QString RecordingReporter::state() const
{
    // For example, a watched list holding 3 lines gives " (3)"; with no list set the suffix is
    // empty.
    return watched ? u" (%1)"_s.arg(watched->count()) : QString();
}

} // namespace testsupport
