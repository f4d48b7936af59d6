#pragma once

#include "core/settings/formstorage.h"

#include <QMap>
#include <QSize>
#include <QStringList>

namespace testsupport {

// The object names of the four search boxes whose texts and histories the
// settings file keeps.
const QStringList &storedBoxNames();

// The main window as the settings store sees it: a design-time placement
// centred on a 1024 x 768 screen at 96 ppi, four empty combo boxes. Every
// value is a public member, so a test sets up and reads what the store did.
class FakeForm : public FormStorageHost
{
public:
    FakeForm();

    WindowPlacement windowPlacement() const override { return placement; }
    void setWindowPlacement(const WindowPlacement &p) override;
    void setWindowState(WindowState s) override { state = s; }
    bool isApplicationMinimized() const override { return appMinimized; }
    void queueApplicationMinimize() override { ++minimizeQueued; }
    QSize primaryScreenSize() const override { return screen; }
    int screenPixelsPerInch() const override { return ppi; }
    QString comboText(const QString &name) const override { return texts.value(name); }
    void setComboText(const QString &name, const QString &text) override;
    QStringList comboItems(const QString &name) const override { return items.value(name); }
    void setComboItems(const QString &name, const QStringList &list) override;
    void reportSaveFailure(const QString &message) override { failures.append(message); }
    void reportSaveNotice(const QString &message) override { notices.append(message); }

    WindowPlacement placement;
    bool placementApplied = false;
    WindowState state = WindowState::Normal;
    bool appMinimized = false;
    int minimizeQueued = 0;
    QSize screen {1024, 768};
    int ppi = 96;
    QMap<QString, QString> texts;
    QMap<QString, QStringList> items;
    QStringList failures;
    QStringList notices;
};

} // namespace testsupport
