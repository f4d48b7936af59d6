#include "gui/lookup/whosenumberwindow.h"

#include "core/directories/loaders.h"
#include "core/numbers/registrysource.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/services.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize InitialSize(440, 340);
constexpr int RegistryLines = 4;

const QString NumberLabel = u"&Номер телефона:"_s;
const QString NumberName = u"Номер телефона"_s;
const QString NumberPlaceholder = u"например, 8 912 345-67-89 или +49 30 1234567"_s;
const QString TownCodeText = u"&Код города для местного номера: %1 (%2)"_s;
const QString AnswerCaption = u"Ответ:"_s;
const QString AnswerName = u"Ответ"_s;
const QString ImportCaption = u"Обновление реестра:"_s;
const QString CopyText = u"Ко&пировать"_s;
const QString CopyName = u"Копировать ответ"_s;
const QString RegistryCaption = u"&Реестр нумерации:"_s;
const QString RegistryName = u"Файлы реестра нумерации"_s;
const QString UpdateText = u"&Обновить реестр…"_s;
const QString UpdateDescription = u"Взять файлы реестра, скачанные с сайта Минцифры России"_s;
const QString CancelUpdateText = u"&Отменить обновление"_s;
const QString CloseText = u"Закрыть"_s;
const QString CloseDescription = u"Esc"_s;

const QString RegistryLoadingText = u"Реестр нумерации загружается… Пока ответы только по справочникам."_s;
const QString RegistryMissingText
    = u"Файлов реестра нет: ответы только по справочникам. Скачайте файлы реестра нумерации "
      u"(ABC-3xx.csv, ABC-4xx.csv, ABC-8xx.csv, DEF-9xx.csv) на сайте Минцифры России и нажмите "
      u"«Обновить реестр…»."_s;
const QString ImportRunningText = u"Проверяю и устанавливаю файлы реестра…"_s;
const QString LoadingNote
    = u"Реестр нумерации ещё загружается: оператор и место появятся, когда он загрузится."_s;

const QString FileDialogTitle = u"Файлы реестра нумерации"_s;
const QString FileDialogFilter = u"Файлы реестра (*.csv);;Все файлы (*)"_s;

} // namespace

WhoseNumberWindow::WhoseNumberWindow(RegistrySource &registry, Services &services, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_services(services)
{
    setObjectName(u"frmWhoseNumber"_s);
    setWindowTitle(WhoseNumberTitle.toString());
    setFont(windowFont());
    setModal(false);
    resize(InitialSize);

    auto *lblNumber = new QLabel(NumberLabel, this);
    lblNumber->setObjectName(u"lblNumber"_s);
    m_edtNumber = new QLineEdit(this);
    m_edtNumber->setObjectName(u"edtNumber"_s);
    m_edtNumber->setPlaceholderText(NumberPlaceholder);
    m_edtNumber->setAccessibleName(NumberName);
    lblNumber->setBuddy(m_edtNumber);

    m_chkTownCode = new QCheckBox(this);
    m_chkTownCode->setObjectName(u"chkTownCode"_s);
    m_chkTownCode->setChecked(true);
    m_chkTownCode->hide();

    m_lblAnswer = new QLabel(AnswerCaption, this);
    m_lblAnswer->setObjectName(u"lblAnswer"_s);
    m_txtAnswer = new QPlainTextEdit(this);
    m_txtAnswer->setObjectName(u"txtAnswer"_s);
    m_txtAnswer->setReadOnly(true);
    m_txtAnswer->setAccessibleName(AnswerName);
    // Tab leaves the answer for the next control instead of being typed.
    m_txtAnswer->setTabChangesFocus(true);
    m_lblAnswer->setBuddy(m_txtAnswer);

    m_btnCopy = new QPushButton(CopyText, this);
    m_btnCopy->setObjectName(u"btnCopy"_s);
    m_btnCopy->setAccessibleName(CopyName);

    auto *lblRegistryCaption = new QLabel(RegistryCaption, this);
    lblRegistryCaption->setObjectName(u"lblRegistryCaption"_s);
    // A few lines high and scrolled: skipped rows of a broken file must not
    // push the window off a small screen.
    m_txtRegistry = new QPlainTextEdit(this);
    m_txtRegistry->setObjectName(u"txtRegistry"_s);
    m_txtRegistry->setReadOnly(true);
    m_txtRegistry->setTabChangesFocus(true);
    m_txtRegistry->setAccessibleName(RegistryName);
    const int margins
        = 2 * (m_txtRegistry->frameWidth() + qCeil(m_txtRegistry->document()->documentMargin()));
    m_txtRegistry->setFixedHeight(m_txtRegistry->fontMetrics().lineSpacing() * RegistryLines + margins + 2);
    lblRegistryCaption->setBuddy(m_txtRegistry);

    m_btnUpdateRegistry = new QPushButton(UpdateText, this);
    m_btnUpdateRegistry->setObjectName(u"btnUpdateRegistry"_s);
    m_btnUpdateRegistry->setAccessibleName(UpdateText.mid(1));
    m_btnUpdateRegistry->setAccessibleDescription(UpdateDescription);
    m_btnUpdateRegistry->setToolTip(UpdateDescription);
    m_btnClose = new QPushButton(CloseText, this);
    m_btnClose->setObjectName(u"btnClose"_s);
    m_btnClose->setAccessibleName(CloseText);
    m_btnClose->setAccessibleDescription(CloseDescription);
    // Enter in the box would otherwise press a button.
    for (QPushButton *button : {m_btnCopy, m_btnUpdateRegistry, m_btnClose})
        button->setAutoDefault(false);

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(lblNumber);
    numberRow->addWidget(m_edtNumber, 1);
    auto *answerRow = new QHBoxLayout;
    answerRow->addWidget(m_lblAnswer, 1);
    answerRow->addWidget(m_btnCopy);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_btnUpdateRegistry);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(numberRow);
    layout->addWidget(m_chkTownCode);
    layout->addLayout(answerRow);
    layout->addWidget(m_txtAnswer, 1);
    layout->addWidget(lblRegistryCaption);
    layout->addWidget(m_txtRegistry);
    layout->addLayout(buttonRow);

    connect(m_edtNumber, &QLineEdit::textChanged, this, &WhoseNumberWindow::showAnswer);
    connect(m_chkTownCode, &QCheckBox::toggled, this, &WhoseNumberWindow::showAnswer);
    connect(m_btnCopy, &QPushButton::clicked, this, &WhoseNumberWindow::btnCopyClick);
    connect(m_btnUpdateRegistry, &QPushButton::clicked, this, &WhoseNumberWindow::btnUpdateRegistryClick);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_registry, &RegistrySource::loaded, this, &WhoseNumberWindow::registryRead);
    connect(&m_registry, &RegistrySource::imported, this, &WhoseNumberWindow::importDone);

    showRegistryStatus();
}

void WhoseNumberWindow::setDirectoryLists(const DirectoryLists *lists)
{
    m_lists = lists;
    directoriesChanged();
}

void WhoseNumberWindow::directoriesChanged()
{
    m_listsStale = true;
    // A hidden window answers again when it is shown.
    if (isVisible())
        refreshAnswer();
}

void WhoseNumberWindow::setTownCode(const QString &code, const QString &town)
{
    const QString offer = code.isEmpty() ? QString() : TownCodeText.arg(code, town);
    if (code == m_townCode && offer == m_chkTownCode->text())
        return;
    m_townCode = code;
    m_chkTownCode->setText(offer);
    m_chkTownCode->setAccessibleName(m_chkTownCode->text().remove(u'&'));
    m_chkTownCode->setHidden(code.isEmpty());
    refreshAnswer();
}

void WhoseNumberWindow::setQuery(const QString &text)
{
    m_edtNumber->setText(text);
    // The same text again still replaces an import report with its answer.
    showAnswer();
}

void WhoseNumberWindow::focusQuery()
{
    m_edtNumber->setFocus(Qt::OtherFocusReason);
    m_edtNumber->selectAll();
}

bool WhoseNumberWindow::isRegistryLoading() const
{
    return m_registry.isLoading();
}

bool WhoseNumberWindow::isImporting() const
{
    return m_registry.isImporting();
}

void WhoseNumberWindow::showEvent(QShowEvent *event)
{
    // The registry is large: it is read when the user first asks, on a
    // worker thread, and meanwhile the directories answer alone.
    if (!m_registry.wasLoadStarted()) {
        m_registry.load();
        showRegistryStatus();
    }
    QDialog::showEvent(event);
    refreshAnswer();
}

void WhoseNumberWindow::rebuildLookupIfStale()
{
    if (!m_listsStale)
        return;
    m_listsStale = false;
    const std::shared_ptr<const NumberRegistry> registry = m_registry.registry();
    m_lookup = m_lists ? NumberLookup(*m_lists, registry) : NumberLookup();
    m_lookup.setRegistry(registry);
}

void WhoseNumberWindow::refreshAnswer()
{
    // An import report stays until the user types again.
    if (!m_showingReport)
        showAnswer();
}

void WhoseNumberWindow::showAnswer()
{
    m_showingReport = false;
    m_lblAnswer->setText(AnswerCaption);
    const QString text = m_edtNumber->text();
    if (text.trimmed().isEmpty()) {
        m_txtAnswer->clear();
        m_btnCopy->setEnabled(false);
        return;
    }
    rebuildLookupIfStale();
    const QString townCode = m_chkTownCode->isChecked() ? m_townCode : QString();
    const NumberAnswer answer = m_lookup.answer(text, townCode);
    QString shown = answer.text();
    const NumberKind kind = answer.number.kind;
    if (isRegistryLoading() && (kind == NumberKind::Russian || kind == NumberKind::Local))
        shown += u'\n' + LoadingNote;
    m_txtAnswer->setPlainText(shown);
    m_btnCopy->setEnabled(true);
}

void WhoseNumberWindow::btnCopyClick()
{
    m_services.copyText(m_txtAnswer->toPlainText());
}

void WhoseNumberWindow::showRegistryStatus()
{
    if (m_registry.isImporting()) {
        m_txtRegistry->setPlainText(ImportRunningText);
    } else if (!m_registry.wasLoadStarted() || m_registry.isLoading()) {
        m_txtRegistry->setPlainText(RegistryLoadingText);
    } else if (const NumberRegistry *registry = m_lookup.registry(); !registry || registry->isEmpty()) {
        m_txtRegistry->setPlainText(RegistryMissingText);
    } else {
        m_txtRegistry->setPlainText(registry->statusText());
    }
}

void WhoseNumberWindow::registryRead(std::shared_ptr<const NumberRegistry> registry)
{
    m_lookup.setRegistry(registry);
    showRegistryStatus();
    refreshAnswer();
    emit registryLoaded();
}

void WhoseNumberWindow::btnUpdateRegistryClick()
{
    if (m_registry.isImporting()) {
        m_registry.cancelImport();
        return;
    }
    const QStringList files = m_services.chooseFiles(
        this, FileDialogTitle, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        FileDialogFilter);
    if (!files.isEmpty())
        importRegistryFiles(files);
}

void WhoseNumberWindow::importRegistryFiles(const QStringList &files)
{
    if (m_registry.isImporting())
        return;
    // Big files take seconds to check: the window stays live and the button cancels.
    m_registry.import(files);
    m_btnUpdateRegistry->setText(CancelUpdateText);
    m_btnUpdateRegistry->setAccessibleName(CancelUpdateText.mid(1));
    showRegistryStatus();
}

void WhoseNumberWindow::importDone(const RegistryImportResult &result)
{
    m_btnUpdateRegistry->setText(UpdateText);
    m_btnUpdateRegistry->setAccessibleName(UpdateText.mid(1));

    m_showingReport = true;
    m_lblAnswer->setText(ImportCaption);
    m_txtAnswer->setPlainText(result.text());
    m_btnCopy->setEnabled(true);
    showRegistryStatus();
    emit importFinished(result.ok);
}
