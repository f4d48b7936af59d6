#pragma once

#include <QDialog>
#include <QPoint>

struct DirectoryLists;
class HotSpot;
class LinkLabel;
class PictureBox;
class QLabel;
class QScrollArea;
class Services;

inline constexpr QStringView RecordTotalPrefix = u"Вcего записей в базе: "; // the 'c' is Latin

// The About window: a borderless picture window with the record total, the
// maker's links and product badges. Always shown modally; moved by dragging
// its background.
class AboutWindow : public QDialog
{
    Q_OBJECT
public:
    // The links go through services.
    explicit AboutWindow(Services &services, QWidget *parent = nullptr);

    // The record lists whose sizes make the total; counted at every showing.
    void setRecordLists(const DirectoryLists *lists) { m_lists = lists; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void lblCloseClick();
    void lblCloseMouseEnter();
    void lblCloseMouseLeave();
    void lblSiteClick();
    void mailSupport();
    void mailDeveloper();
    void startDrag(const QPoint &pos);
    void drag(const QPoint &pos);
    void addBadges();

    Services &m_services;
    const DirectoryLists *m_lists = nullptr;
    // Everything the window shows, at the design's size.
    QWidget *m_page;
    QScrollArea *m_scroll;
    PictureBox *m_background;
    PictureBox *m_imgClose;
    PictureBox *m_imgCloseA;
    QLabel *m_lblInfo = nullptr;
    HotSpot *m_lblClose = nullptr;
    bool m_placed = false;
    // Where the background was last pressed, in window coordinates.
    QPoint m_dragPoint;
};
