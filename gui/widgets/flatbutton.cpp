#include "gui/widgets/flatbutton.h"

#include <QKeyEvent>

FlatButton::FlatButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
}

void FlatButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own key; Enter does the same here, as on a
    // dialog button, since these buttons stand for commands.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}
