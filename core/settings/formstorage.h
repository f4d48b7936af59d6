#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

class IniFile;

// The main window's placement as the settings file holds it. The rectangle is
// kept as four edges (right and bottom exclusive, left + width), not as a
// QRect, because the file stores exactly these numbers.
struct WindowPlacement
{
    int flags = 0;
    int showCmd = 1;
    QPoint minPosition {-1, -1};
    QPoint maxPosition {-1, -1};
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const WindowPlacement &a, const WindowPlacement &b)
    {
        return a.flags == b.flags && a.showCmd == b.showCmd && a.minPosition == b.minPosition
            && a.maxPosition == b.maxPosition && a.left == b.left && a.top == b.top && a.right == b.right
            && a.bottom == b.bottom;
    }
};

// What the settings store needs of the main window and the platform. The main
// window implements it; tests use a fake.
class FormStorageHost
{
public:
    enum class WindowState { Normal, Maximized };

    virtual ~FormStorageHost() = default;

    virtual WindowPlacement windowPlacement() const = 0;
    // Applies flags, positions and rectangle without showing the window and
    // switches off the window's own centring on the screen.
    virtual void setWindowPlacement(const WindowPlacement &placement) = 0;
    virtual void setWindowState(WindowState state) = 0;
    virtual bool isApplicationMinimized() const = 0;
    // Minimises the application once the event loop runs again.
    virtual void queueApplicationMinimize() = 0;
    virtual QSize primaryScreenSize() const = 0;
    virtual int screenPixelsPerInch() const = 0;

    // Combo boxes by their object name; unknown names read empty, writes to
    // them are ignored.
    virtual QString comboText(const QString &name) const = 0;
    virtual void setComboText(const QString &name, const QString &text) = 0;
    virtual QStringList comboItems(const QString &name) const = 0;
    // Replaces the item list and keeps the box's typed text.
    virtual void setComboItems(const QString &name, const QStringList &items) = 0;

    // Shows a failed save to the user (an error box captioned with the
    // application title); the caller goes on afterwards.
    virtual void reportSaveFailure(const QString &message) = 0;
    // Tells the user what a successful save did besides (an oversized file
    // kept aside); the caller goes on afterwards.
    virtual void reportSaveNotice(const QString &message) { reportSaveFailure(message); }
};

// FormStorage1: keeps the main window's placement and the search boxes' texts
// and histories in "kvRuvalo.ini" between runs.
class FormStorage
{
public:
    static constexpr QStringView IniFileName = u"kvRuvalo.ini";
    static constexpr QStringView IniSection = u"Main";
    // Histories longer than this are cut on restore: a damaged or hostile
    // file must not make the program hang or run out of memory.
    static constexpr int MaxRestoredItems = 10000;

    // path: the settings file; by default IniFileName in the user's
    // configuration directory.
    explicit FormStorage(FormStorageHost *host, const QString &path = defaultPath());

    // An oversized settings file is kept under this name beside the new one.
    static constexpr QStringView BackupSuffix = u".bak";

    static QString defaultPath();

    QString path() const { return m_path; }
    bool isRestored() const { return m_restored; }
    bool isSaved() const { return m_saved; }

    void RestoreSettings();
    // Returns false when the file could not be written (reported to the host).
    bool SaveSettings();
    // The second try from the main window's destruction: saves only if no save
    // has completed since the restore. Its failure is reported only when the
    // close did not report one already.
    void saveAtDestruction();

    // What RestoreSettings and SaveSettings do between reading and writing the
    // file, on a file held in memory: restoreFrom applies its values to the
    // window; storeInto writes the window's values into it, keeping its other
    // sections and keys (destroying: the save at the window's destruction).
    void restoreFrom(const IniFile &ini);
    void storeInto(IniFile &ini, bool destroying) const;

private:
    bool save(bool destroying);
    void reportFailure(bool destroying, const QString &message);
    // Moves an oversized file aside so that a new one can be written.
    bool setOversizedAside(bool destroying);
    void restorePlacement(const IniFile &ini);
    void restoreState(const IniFile &ini);
    void restoreProperties(const IniFile &ini);

    FormStorageHost *m_host;
    QString m_path;
    bool m_restored = false;
    bool m_saved = false;
    bool m_failureReported = false; // since the last successful save
};
