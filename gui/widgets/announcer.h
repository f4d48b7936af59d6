#pragma once

#include <QWidget>

// A notice for screen readers that leaves the focus where it is. Qt 6.4 has
// no announcement call; a 'notification' that comes to show is what Orca
// speaks (the wait strip is heard the same way), so each announce() shows
// this invisible child anew with the text as its name.
class Announcer : public QWidget
{
    Q_OBJECT
public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
    // The last text announced.
    QString text() const { return accessibleName(); }

signals:
    void announced(const QString &text);

protected:
    void hideEvent(QHideEvent *event) override;
};
