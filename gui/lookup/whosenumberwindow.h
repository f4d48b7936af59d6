#pragma once

#include "core/numbers/numberlookup.h"
#include "core/numbers/registry.h"
#include "core/numbers/registryimport.h"

#include <QDialog>

#include <memory>

struct DirectoryLists;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RegistrySource;
class Services;

inline constexpr QStringView WhoseNumberTitle = u"Чей номер?";

// "Чей номер?": one box that answers as the user types or pastes, from the
// four directories and the numbering registry; the registry files in use and
// their refresh from downloaded files. A tool window of the main window,
// never modal; Esc hides it. The registry comes from registry, which is read
// on the window's first showing, never before; files are chosen and answers
// copied through services. Both outlive the window.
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
    // Puts text into the box (and answers it), as if pasted.
    void setQuery(const QString &text);
    // The box, selected, takes the focus.
    void focusQuery();

    // Checks and installs the files in the background; the report replaces
    // the answer. Does nothing while an import runs.
    void importRegistryFiles(const QStringList &files);
    bool isImporting() const;
    bool isRegistryLoading() const;
    const NumberRegistry *registry() const { return m_lookup.registry(); }

signals:
    // An import ended (installed, refused or cancelled) and its report is shown.
    void importFinished(bool ok);
    // A registry read ended and its files are listed.
    void registryLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnCopyClick();
    void btnUpdateRegistryClick();
    void showAnswer();
    void refreshAnswer();
    void showRegistryStatus();
    void registryRead(std::shared_ptr<const NumberRegistry> registry);
    void importDone(const RegistryImportResult &result);
    void rebuildLookupIfStale();

    RegistrySource &m_registry;
    Services &m_services;
    const DirectoryLists *m_lists = nullptr;
    bool m_listsStale = true;
    NumberLookup m_lookup;
    bool m_showingReport = false;

    QString m_townCode;
    QLineEdit *m_edtNumber;
    QCheckBox *m_chkTownCode;
    QLabel *m_lblAnswer;
    QPlainTextEdit *m_txtAnswer;
    QPushButton *m_btnCopy;
    QPlainTextEdit *m_txtRegistry;
    QPushButton *m_btnUpdateRegistry;
    QPushButton *m_btnClose;
};
