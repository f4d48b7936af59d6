#include "gui/widgets/announcer.h"

#include "gui/widgets/accessibleroles.h"

using namespace Qt::StringLiterals;

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"announcer"_s);
    setAccessibleWindowRole(this, QAccessible::Notification);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Outside any layout, and too small to be seen.
    setGeometry(0, 0, 0, 0);
    hide();
}

void Announcer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden with its page or window: it must not show, and be heard, again
    // when they come back.
    if (!isHidden())
        hide();
}

void Announcer::announce(const QString &text)
{
    // Readers speak a notification as it shows: the same text twice (a search
    // run again) is heard twice.
    hide();
    setAccessibleName(text);
    show();
    emit announced(text);
}
