#pragma once

#include "core/settings/formstorage.h"

#include <QObject>
#include <QPointer>

#include <memory>

class MainWindow;
class TrayController;

// Joins the main window to the shell: the saved settings (FormStorage1), the
// notification-area icon and the activation by a later start.
//
// Create it after the main window and destroy it before: its destructor makes
// the second save attempt while the window still exists.
class MainWindowShell : public QObject, public FormStorageHost
{
    Q_OBJECT

public:
    explicit MainWindowShell(MainWindow *frmMain, const QString &iniPath = FormStorage::defaultPath(),
                             QObject *parent = nullptr);
    ~MainWindowShell() override;

    FormStorage &formStorage() { return m_formStorage; }

    // A later start asked this copy to come to the front.
    void activate();

    // FormStorageHost
    WindowPlacement windowPlacement() const override;
    void setWindowPlacement(const WindowPlacement &placement) override;
    void setWindowState(WindowState state) override;
    bool isApplicationMinimized() const override;
    void queueApplicationMinimize() override;
    QSize primaryScreenSize() const override;
    int screenPixelsPerInch() const override;
    QString comboText(const QString &name) const override;
    void setComboText(const QString &name, const QString &text) override;
    QStringList comboItems(const QString &name) const override;
    void setComboItems(const QString &name, const QStringList &items) override;
    void reportSaveFailure(const QString &message) override;
    void reportSaveNotice(const QString &message) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<MainWindow> m_frmMain;
    FormStorage m_formStorage;
    std::unique_ptr<TrayController> m_tray;
    bool m_minimizeWhenShown = false;
};
