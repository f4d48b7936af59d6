#pragma once

#include <QToolButton>

// A flat picture button (the speed buttons of the toolbar and the search
// panels). A mouse click never takes the focus from the view or the search
// box; Tab reaches it where it is in the focus chain, and Space, Enter or
// Return click it.
class FlatButton : public QToolButton
{
    Q_OBJECT
public:
    explicit FlatButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
