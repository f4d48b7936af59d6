/*
 * Creates the vCard export action, puts it on the contacts tab and carries out one export each
 * time it is triggered. The constructor installs a save-file dialog as the default chooser, which
 * setFileChooser can replace before run is called. run then asks for a path, exports from the
 * application folder and reports either the error or the number of cards written through the
 * window's services.
 */
#include "gui/contacts/friendsexport.h"

#include "core/contacts/vcardwriter.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/searchtab.h"
#include "gui/widgets/services.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView ActionText = u"Выгрузить знакомых в vCard";
constexpr QStringView ActionHint = u"Сохранить список знакомых (friends.txt) в файл vCard\n"
                                   u"для телефона или адресной книги";
constexpr QStringView DialogTitle = u"Выгрузить знакомых в vCard";
constexpr QStringView DialogFilter = u"Карточки vCard (*.vcf)";
constexpr QStringView ProposedName = u"ruvalo-friends.vcf";
constexpr QStringView DoneMessage = u"Записано карточек: %1\n%2";
// The contacts tab in Directories' order.
constexpr int ContactsTab = 3;

} // namespace

FriendsExportAction::FriendsExportAction(MainWindow &window)
    : QObject(&window), m_window(window), m_action(new QAction(this))
{
    m_action->setObjectName(u"actExportVCard"_s);
    m_action->setIcon(QIcon(u":/pictures/export-vcard.svg"_s));
    m_action->setText(ActionText.toString());
    m_action->setToolTip(ActionHint.toString());
    m_chooseFile = [](QWidget *parent, const QString &proposed) {
        return QFileDialog::getSaveFileName(parent, DialogTitle.toString(), proposed,
                                            DialogFilter.toString());
    };
    connect(m_action, &QAction::triggered, this, &FriendsExportAction::run);
    // When the window has no tab at this index, the action still exists but sits on no panel.
    if (SearchTab *tab = window.tab(ContactsTab))
        tab->addPanelAction(m_action);
}

void FriendsExportAction::run()
{
    const QString path = m_chooseFile(&m_window, QDir::home().filePath(ProposedName.toString()));
    // Cancelling writes nothing and shows no message.
    if (path.isEmpty())
        return;
    QString appDir = m_window.appDir();
    if (appDir.isEmpty())
        appDir = QCoreApplication::applicationDirPath() + u'/';
    const VCardExport result = ExportFriendsToFile(appDir, path);
    // A non-empty error ends the run before the success message.
    if (!result.error.isEmpty()) {
        m_window.services().showMessage(result.error, nullptr, Services::MessageKind::Error);
        return;
    }
    m_window.services().showMessage(
        DoneMessage.toString().arg(result.cards).arg(QDir::toNativeSeparators(path)));
}
