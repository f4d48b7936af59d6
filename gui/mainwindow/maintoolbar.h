#pragma once

#include <QWidget>

class LinkLabel;
class QLabel;
class QToolButton;

// The main window's bottom toolbar "Panel1": reload, edit, help and
// "Чей номер?" on the left, the status line and the site link in the middle,
// About and exit kept at the right edge. It only reports the clicks; the
// window does the work.
class MainToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit MainToolbar(QWidget *parent);

    // The status line "lblInfo".
    QLabel *statusLine() const { return m_lblInfo; }
    // Shows the text on the status line, in a smaller font when the line is
    // too short for it, so that the count is never cut off.
    void setStatusText(const QString &text, const QString &toolTip = {});
    // The controls in the order Tab visits them.
    QList<QWidget *> focusChain() const;

signals:
    void reloadClicked();
    void editClicked();
    void helpClicked();
    void whoseNumberClicked();
    void siteClicked();
    void aboutClicked();
    void closeClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitStatusLine();

    QLabel *m_lblInfo = nullptr;
    LinkLabel *m_lblSite = nullptr;
    QToolButton *m_btnAbout = nullptr;
    QToolButton *m_btnClose = nullptr;
};
