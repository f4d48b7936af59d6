/*
 * Fakes the main window as the settings store sees it, with a fixed starting placement and only
 * the four stored boxes. Writes to other box names are dropped, so a test reads back exactly what
 * the store set.
 */
#include "support/fakeform.h"

using namespace Qt::StringLiterals;

namespace testsupport {

const QStringList &storedBoxNames()
{
    static const QStringList names = {u"search"_s, u"searchmobil"_s, u"searchcountry"_s, u"cbFindFriends"_s};
    return names;
}

// The window is 381 x 332 at left 321, top 218: (1024 − 381) / 2 = 321.5, truncated to 321, and
// (768 − 332) / 2 = 218.
FakeForm::FakeForm()
{
    placement.showCmd = 1;
    placement.left = 321;
    placement.top = 218;
    placement.right = 321 + 381;
    placement.bottom = 218 + 332;
    for (const QString &name : storedBoxNames()) {
        texts.insert(name, QString());
        items.insert(name, QStringList());
    }
}

void FakeForm::setWindowPlacement(const WindowPlacement &p)
{
    // placementApplied tells a test the store wrote a placement, as distinct from merely reading
    // the initial one.
    placement = p;
    placementApplied = true;
}

// Writes to a box the window does not have are ignored, as the window does.
void FakeForm::setComboText(const QString &name, const QString &text)
{
    if (texts.contains(name))
        texts[name] = text;
}

void FakeForm::setComboItems(const QString &name, const QStringList &list)
{
    if (items.contains(name))
        items[name] = list;
}

} // namespace testsupport
