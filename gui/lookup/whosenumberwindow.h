#pragma once

#include "core/numbers/numberlookup.h"
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"
#include "core/settings/numberhistory.h"

#include <QDialog>

#include <memory>

struct DirectoryLists;
class Announcer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class RegistrySource;
class Services;

inline constexpr QStringView WhoseNumberTitle = u"Чей номер?";

// "Чей номер?": one box that answers as the user types or pastes, from the
// four directories and the numbering registry; text with several numbers
// gets a line for each and the full answer of the one selected; the numbers
// looked up before; the registry files in use and their refresh from
// downloaded files. A tool window of the main window, never modal; Esc hides
// it. The registry comes from registry, which is read on the window's first
// showing, never before; files are chosen and answers copied through
// services. Both outlive the window.
class WhoseNumberWindow : public QDialog
{
    Q_OBJECT
public:
    WhoseNumberWindow(RegistrySource &registry, Services &services, QWidget *parent = nullptr);

    // The lists answers come from; read again after directoriesChanged().
    void setDirectoryLists(const DirectoryLists *lists);
    void directoriesChanged();

    // The code offered for short numbers (a selected town entry); an empty
    // code offers none.
    void setTownCode(const QString &code, const QString &town);
    // The settings file that keeps "Мой код города" (by default the program's
    // own); the code is read from it at once.
    void setSettingsPath(const QString &path);
    // Puts text into the box (and answers it), as if pasted.
    void setQuery(const QString &text);
    // The box, selected, takes the focus.
    void focusQuery();

    // Checks and installs the files in the background; the report replaces
    // the answer. An update that would take much of the registry away is
    // refused and the user asked; "Да" installs it all the same. Does nothing
    // while an import runs.
    void importRegistryFiles(const QStringList &files, bool allowShrinking = false);
    // Puts back the files the last update replaced ("Вернуть прежний реестр").
    void restorePreviousRegistry();
    bool isImporting() const;
    bool isRegistryLoading() const;
    const NumberRegistry *registry() const { return m_lookup.registry(); }
    // Tells screen readers the answer and the copy.
    Announcer *announcer() const { return m_announcer; }

    // The clock of the time at a number's place (the system's by default).
    void setClock(NumberLookup::Clock clock);
    // The settings file that keeps the history; read now. Without one, the
    // first showing reads the standard settings file.
    void setHistoryFile(const QString &path);
    const QStringList &history() const { return m_history.items(); }
    // The numbers of a pasted text, answered one each (empty for one number).
    qsizetype batchSize() const { return m_batch.size(); }

signals:
    // An import ended (installed, refused or cancelled) and its report is shown.
    void importFinished(bool ok);
    // A registry read ended and its files are listed.
    void registryLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void btnCopyClick();
    void edtOwnTownCodeEdited();
    void announceAnswer();
    void btnClearHistoryClick();
    void historyPicked();
    void batchRowChanged(int row);
    // Puts the numbers in the box into the history and saves it.
    void rememberQuery();
    void showHistory();
    void btnUpdateRegistryClick();
    void updateRestoreButton();
    void showAnswer();
    void markWarnings(const NumberAnswer &answer);
    void showOneAnswer(const NumberAnswer &answer);
    void showBatch(const QList<NumberAnswer> &answers);
    void refreshAnswer();
    void showRegistryStatus();
    void fitRegistryList();
    void registryRead(std::shared_ptr<const NumberRegistry> registry);
    void importDone(const RegistryImportResult &result);
    void rebuildLookupIfStale();

    RegistrySource &m_registry;
    Services &m_services;
    const DirectoryLists *m_lists = nullptr;
    bool m_listsStale = true;
    NumberLookup m_lookup;
    bool m_showingReport = false;
    QStringList m_importFiles; // of the import under way, to install them after the question

    NumberLookup::Clock m_clock = &NumberLookup::systemClock;
    NumberHistory m_history;
    QString m_historyFile;
    bool m_historyRead = false;
    // The numbers of a pasted text, in order, and their answers.
    QStringList m_batchTexts;
    QList<NumberAnswer> m_batch;

    QString m_townCode;
    QString m_settingsPath;
    QLineEdit *m_edtNumber;
    QLineEdit *m_edtOwnTownCode;
    QPushButton *m_btnAllPlaces;
    QCheckBox *m_chkTownCode;
    QLabel *m_lblAnswer;
    QListWidget *m_lstNumbers;
    QPlainTextEdit *m_txtAnswer;
    QPushButton *m_btnCopy;
    QListWidget *m_lstHistory;
    QPushButton *m_btnClearHistory;
    QPlainTextEdit *m_txtRegistry;
    QPushButton *m_btnUpdateRegistry;
    QPushButton *m_btnRestoreRegistry;
    QPushButton *m_btnClose;
    Announcer *m_announcer;
    QTimer *m_announceTimer;
    QString m_lastAnnounced;
};
