#pragma once

#include <QObject>
#include <QString>

#include <functional>

class MainWindow;
class QAction;
class QWidget;

// The "Знакомые" tab's action "Выгрузить знакомых в vCard": asks where to
// save and writes friends.txt there as vCard 4.0, for a phone or an address
// book to import; the same as `ruvalo --export-vcard FILE`.
class FriendsExportAction : public QObject
{
    Q_OBJECT

public:
    // Adds the action to the contacts tab of window.
    explicit FriendsExportAction(MainWindow &window);

    QAction *action() const { return m_action; }
    // Where to save; an empty name cancels. A file dialog unless tests
    // answer it.
    using FileChooser = std::function<QString(QWidget *parent, const QString &proposed)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

public slots:
    void run();

private:
    MainWindow &m_window;
    QAction *m_action;
    FileChooser m_chooseFile;
};
