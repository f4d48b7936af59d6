/*
 * A non-modal dialog that tells whose a phone number is: the text in the number box is read by a
 * NumberLookup built from the directory lists and from the registry that RegistrySource reads on a
 * worker thread. Each edit reruns showAnswer; a pasted text with several numbers fills a list with
 * one summary line each, and the selected row's answer is shown below it. The lookup is rebuilt
 * only when the lists were marked stale, and refreshAnswer leaves an import or restore report in
 * place until the user types again. History is loaded on the first show or the first remembered
 * number, and is saved on Enter, on a copy and when the window hides. Registry updates run inside
 * RegistrySource, and importDone shows their report or asks before installing a shrinking update.
 */
#include "gui/lookup/whosenumberwindow.h"

#include "core/directories/loaders.h"
#include "core/numbers/answersummary.h"
#include "core/numbers/numberlist.h"
#include "core/numbers/registrysource.h"
#include "core/settings/formstorage.h"
#include "core/settings/lookupsettings.h"
#include "core/text/safetext.h"
#include "gui/widgets/announcer.h"
#include "gui/widgets/guicommon.h"
#include "gui/widgets/services.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <new>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize InitialSize(600, 340);
// The fewest lines the registry box shows, even for shorter text; fitRegistryList clamps its
// height between this and MaxRegistryLines.
constexpr int RegistryLines = 4;
// More lines than this scroll, whole lines at a time.
constexpr int MaxRegistryLines = 6;
// The history list keeps this width in pixels, so any extra width of the window goes to the answer
// column.
constexpr int HistoryWidth = 170;
// Lines of numbers it is night at, or that are no numbers, stand out.
constexpr QColor NightColor {128, 0, 0};

const QString NumberLabel = u"&Номер телефона:"_s;
const QString NumberName = u"Номер телефона"_s;
const QString NumberPlaceholder = u"например, 8 912 345-67-89 или +49 30 1234567"_s;
// %1 is the code and %2 the town, both filled by setTownCode; the ampersand marks the shortcut
// letter.
const QString TownCodeText = u"&Код города для местного номера: %1 (%2)"_s;
const QString OwnTownCodeLabel = u"&Мой код города:"_s;
const QString OwnTownCodeName = u"Мой код города"_s;
const QString OwnTownCodeDescription
    = u"Код вашего города: им дополняются местные номера, набранные и записанные у знакомых без кода"_s;
// %1 is the count that NumberAnswer::foldedCount gives.
const QString AllPlacesText = u"&Все населённые пункты кода (%1)"_s;
const QString AllPlacesName = u"Все населённые пункты кода"_s;
const QString AnswerCaption = u"Ответ:"_s;
const QString AnswerName = u"Ответ"_s;
// %1 is the number of numbers found in the pasted text.
const QString BatchCaption = u"Номеров в тексте: %1. Ответ на выбранный:"_s;
const QString NumbersName = u"Номера в тексте"_s;
const QString HistoryCaption = u"&История:"_s;
const QString HistoryName = u"История номеров"_s;
const QString HistoryDescription = u"Номера, которые вы искали; выберите, чтобы спросить снова"_s;
const QString ClearHistoryText = u"О&чистить историю"_s;
const QString ImportCaption = u"Обновление реестра:"_s;
const QString CopyText = u"Ко&пировать"_s;
const QString CopyName = u"Копировать ответ"_s;
const QString CopiedAnnouncement = u"Ответ скопирован"_s;
// Long enough for the next digit of a number typed by hand.
constexpr int AnnounceDelayMs = 700;
const QString FocusFrameStyle = u"QPlainTextEdit:focus { border: 2px solid palette(highlight); }"_s;
const QString RegistryCaption = u"&Реестр нумерации:"_s;
const QString RegistryName = u"Файлы реестра нумерации"_s;
// The leading ampersand lets the accessible name be taken with mid(1).
const QString UpdateText = u"&Обновить реестр…"_s;
const QString UpdateDescription = u"Взять файлы реестра, скачанные с сайта Минцифры России"_s;
const QString CancelUpdateText = u"&Отменить обновление"_s;
const QString RestoreText = u"&Вернуть прежний реестр"_s;
const QString RestoreDescription = u"Вернуть файлы реестра, которые заменило последнее обновление"_s;
const QString RestoredText = u"Прежний реестр возвращён."_s;
// %1 is the error text that RestorePreviousRegistry returns.
const QString NotRestoredText = u"Прежний реестр не возвращён: %1"_s;
const QString CloseText = u"Закрыть"_s;
const QString CloseDescription = u"Esc"_s;

const QString RegistryLoadingText = u"Реестр нумерации загружается… Пока ответы только по справочникам."_s;
// Shown when the lookup has no registry or an empty one after loading has ended.
const QString RegistryMissingText
    = u"Файлов реестра нет: ответы только по справочникам. Скачайте файлы реестра нумерации "
      u"(ABC-3xx.csv, ABC-4xx.csv, ABC-8xx.csv, DEF-9xx.csv) на сайте Минцифры России и нажмите "
      u"«Обновить реестр…»."_s;
const QString ImportRunningText = u"Проверяю и устанавливаю файлы реестра…"_s;
const QString LoadingNote
    = u"Реестр нумерации ещё загружается: оператор и место появятся, когда он загрузится."_s;

const QString FileDialogTitle = u"Файлы реестра нумерации"_s;
const QString FileDialogFilter = u"Файлы реестра (*.csv);;Все файлы (*)"_s;

// The lines the box's text takes at its width, wrapped as the box wraps it.
int wrappedLines(const QPlainTextEdit *box)
{
    // Text can use the viewport width less the document margin on both sides; before the box is
    // laid out this can be zero or less, and the 0 returned is lifted to RegistryLines by
    // fitRegistryList.
    const qreal width = box->viewport()->width() - 2 * box->document()->documentMargin();
    if (width <= 0)
        return 0;
    QTextOption option;
    // Word boundaries first, else anywhere, so that a long unbroken file path still breaks into
    // lines.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    // Each newline starts a new block in the box, so each paragraph is laid out on its own.
    const QStringList paragraphs = box->toPlainText().split(u'\n');
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, box->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        // Each new line takes as much of the paragraph as fits the width; createLine returns an
        // invalid line once the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        // An empty paragraph still takes one line in the box: "a\n\nb" at a wide box counts 3.
        lines += std::max(count, 1);
    }
    return lines;
}

// The height that shows exactly `lines` whole lines, frame and margins included.
int heightForLines(const QPlainTextEdit *box, int lines)
{
    // The frame and the document margin (rounded up) lie on both the top and the bottom.
    const int margins = 2 * (box->frameWidth() + qCeil(box->document()->documentMargin()));
    // Two spare pixels keep rounding from clipping the last line: a spacing of 16.5 at 4 lines
    // gives 66, plus margins of 10 with frame 1 and margin 4, plus 2, so 78.
    return qCeil(QFontMetricsF(box->font()).lineSpacing() * lines) + margins + 2;
}

} // namespace

WhoseNumberWindow::WhoseNumberWindow(RegistrySource &registry, Services &services, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_services(services)
{
    setObjectName(u"frmWhoseNumber"_s);
    setWindowTitle(WhoseNumberTitle.toString());
    setFont(windowFont());
    // Non-modal: the main window stays usable while this one is open.
    setModal(false);
    resize(InitialSize);

    auto *lblNumber = new QLabel(NumberLabel, this);
    lblNumber->setObjectName(u"lblNumber"_s);
    m_edtNumber = new QLineEdit(this);
    m_edtNumber->setObjectName(u"edtNumber"_s);
    m_edtNumber->setPlaceholderText(NumberPlaceholder);
    m_edtNumber->setAccessibleName(NumberName);
    lblNumber->setBuddy(m_edtNumber);

    auto *lblOwnTownCode = new QLabel(OwnTownCodeLabel, this);
    lblOwnTownCode->setObjectName(u"lblOwnTownCode"_s);
    m_edtOwnTownCode = new QLineEdit(this);
    m_edtOwnTownCode->setObjectName(u"edtOwnTownCode"_s);
    m_edtOwnTownCode->setAccessibleName(OwnTownCodeName);
    m_edtOwnTownCode->setAccessibleDescription(OwnTownCodeDescription);
    m_edtOwnTownCode->setToolTip(OwnTownCodeDescription);
    // A town code: up to five digits.
    m_edtOwnTownCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,5}"_s), m_edtOwnTownCode));
    // The width of nine zeros holds five digits with room to spare.
    m_edtOwnTownCode->setMaximumWidth(m_edtOwnTownCode->fontMetrics().horizontalAdvance(u"000000000"_s));
    lblOwnTownCode->setBuddy(m_edtOwnTownCode);

    // The offer to apply the caller's town code stays hidden until setTownCode gets a non-empty
    // code; it starts checked, so the code applies as soon as it is offered.
    m_chkTownCode = new QCheckBox(this);
    m_chkTownCode->setObjectName(u"chkTownCode"_s);
    m_chkTownCode->setChecked(true);
    m_chkTownCode->hide();

    m_lblAnswer = new QLabel(AnswerCaption, this);
    m_lblAnswer->setObjectName(u"lblAnswer"_s);
    // One line for each number of a pasted text; the selected one is answered below.
    m_lstNumbers = new QListWidget(this);
    m_lstNumbers->setObjectName(u"lstNumbers"_s);
    m_lstNumbers->setAccessibleName(NumbersName);
    // Shown by showBatch only while it holds answers.
    m_lstNumbers->hide();
    m_txtAnswer = new QPlainTextEdit(this);
    m_txtAnswer->setObjectName(u"txtAnswer"_s);
    m_txtAnswer->setReadOnly(true);
    m_txtAnswer->setAccessibleName(AnswerName);
    // Tab leaves the answer for the next control instead of being typed.
    m_txtAnswer->setTabChangesFocus(true);
    // A caret that the keyboard moves, so that a reader can go line by line,
    // and a frame that shows where the focus is.
    m_txtAnswer->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_txtAnswer->setStyleSheet(FocusFrameStyle);
    m_lblAnswer->setBuddy(m_txtAnswer);

    // The towns of a code with many, folded behind the code's place.
    m_btnAllPlaces = new QPushButton(this);
    m_btnAllPlaces->setObjectName(u"btnAllPlaces"_s);
    m_btnAllPlaces->setCheckable(true);
    m_btnAllPlaces->setAccessibleName(AllPlacesName);
    // Shown by showOneAnswer when the answer has folded places; toggling it answers again, with
    // the folded towns in or out.
    m_btnAllPlaces->hide();

    m_btnCopy = new QPushButton(CopyText, this);
    m_btnCopy->setObjectName(u"btnCopy"_s);
    m_btnCopy->setAccessibleName(CopyName);

    auto *lblHistory = new QLabel(HistoryCaption, this);
    lblHistory->setObjectName(u"lblHistory"_s);
    m_lstHistory = new QListWidget(this);
    m_lstHistory->setObjectName(u"lstHistory"_s);
    m_lstHistory->setAccessibleName(HistoryName);
    m_lstHistory->setAccessibleDescription(HistoryDescription);
    m_lstHistory->setToolTip(HistoryDescription);
    lblHistory->setBuddy(m_lstHistory);
    m_btnClearHistory = new QPushButton(ClearHistoryText, this);
    m_btnClearHistory->setObjectName(u"btnClearHistory"_s);
    // A copy is made because remove changes the string it is called on.
    m_btnClearHistory->setAccessibleName(QString(ClearHistoryText).remove(u'&'));

    auto *lblRegistryCaption = new QLabel(RegistryCaption, this);
    lblRegistryCaption->setObjectName(u"lblRegistryCaption"_s);
    // A few lines high and scrolled: skipped rows of a broken file must not
    // push the window off a small screen.
    m_txtRegistry = new QPlainTextEdit(this);
    m_txtRegistry->setObjectName(u"txtRegistry"_s);
    m_txtRegistry->setReadOnly(true);
    m_txtRegistry->setTabChangesFocus(true);
    m_txtRegistry->setAccessibleName(RegistryName);
    // A first height; fitRegistryList sets it again whenever the status text or the width changes.
    m_txtRegistry->setFixedHeight(heightForLines(m_txtRegistry, RegistryLines));
    lblRegistryCaption->setBuddy(m_txtRegistry);

    m_btnUpdateRegistry = new QPushButton(UpdateText, this);
    m_btnUpdateRegistry->setObjectName(u"btnUpdateRegistry"_s);
    m_btnUpdateRegistry->setAccessibleName(UpdateText.mid(1));
    m_btnUpdateRegistry->setAccessibleDescription(UpdateDescription);
    m_btnUpdateRegistry->setToolTip(UpdateDescription);
    m_btnRestoreRegistry = new QPushButton(RestoreText, this);
    m_btnRestoreRegistry->setObjectName(u"btnRestoreRegistry"_s);
    m_btnRestoreRegistry->setAccessibleName(RestoreText.mid(1));
    m_btnRestoreRegistry->setAccessibleDescription(RestoreDescription);
    m_btnRestoreRegistry->setToolTip(RestoreDescription);
    m_btnClose = new QPushButton(CloseText, this);
    m_btnClose->setObjectName(u"btnClose"_s);
    m_btnClose->setAccessibleName(CloseText);
    m_btnClose->setAccessibleDescription(CloseDescription);
    // Enter in the box would otherwise press a button.
    for (QPushButton *button : {m_btnAllPlaces, m_btnCopy, m_btnClearHistory, m_btnUpdateRegistry,
                                m_btnRestoreRegistry, m_btnClose})
        button->setAutoDefault(false);

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(lblNumber);
    numberRow->addWidget(m_edtNumber, 1);
    numberRow->addWidget(lblOwnTownCode);
    numberRow->addWidget(m_edtOwnTownCode);
    auto *answerRow = new QHBoxLayout;
    answerRow->addWidget(m_lblAnswer, 1);
    answerRow->addWidget(m_btnAllPlaces);
    answerRow->addWidget(m_btnCopy);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_btnUpdateRegistry);
    buttonRow->addWidget(m_btnRestoreRegistry);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_btnClose);
    // A screen too small for the controls (large scales) gets a window that
    // scrolls: the buttons at its foot stay within reach.
    auto *body = new QWidget;
    body->setObjectName(u"whoseNumberBody"_s);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"whoseNumberScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is not a stop for Tab, only the controls inside it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The body follows the scroll area's size and only scrolls when its minimum size is larger
    // than the window.
    scroll->setWidgetResizable(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *layout = new QVBoxLayout(body);
    layout->addLayout(numberRow);
    layout->addWidget(m_chkTownCode);
    auto *answerColumn = new QVBoxLayout;
    answerColumn->addLayout(answerRow);
    answerColumn->addWidget(m_lstNumbers, 1);
    // Of the column's extra height, the numbers list gets one part and the answer two while both
    // are visible.
    answerColumn->addWidget(m_txtAnswer, 2);
    auto *historyColumn = new QVBoxLayout;
    historyColumn->addWidget(lblHistory);
    historyColumn->addWidget(m_lstHistory, 1);
    historyColumn->addWidget(m_btnClearHistory);
    m_lstHistory->setFixedWidth(HistoryWidth);
    auto *middle = new QHBoxLayout;
    middle->addLayout(answerColumn, 1);
    middle->addLayout(historyColumn);
    layout->addLayout(middle, 1);
    layout->addWidget(lblRegistryCaption);
    layout->addWidget(m_txtRegistry);
    layout->addLayout(buttonRow);
    scroll->setWidget(body);

    // The answer's first line is heard once the typing pauses, and again when it changes.
    m_announcer = new Announcer(this);
    m_announceTimer = new QTimer(this);
    m_announceTimer->setSingleShot(true);
    m_announceTimer->setInterval(AnnounceDelayMs);
    // Each change restarts the single-shot timer, so the answer is heard AnnounceDelayMs after the
    // last change rather than once per keystroke.
    connect(m_txtAnswer, &QPlainTextEdit::textChanged, m_announceTimer, qOverload<>(&QTimer::start));
    connect(m_announceTimer, &QTimer::timeout, this, &WhoseNumberWindow::announceAnswer);
    // Every keystroke answers again; the number joins the history only on Enter, a copy or hiding.
    connect(m_edtNumber, &QLineEdit::textChanged, this, &WhoseNumberWindow::showAnswer);
    connect(m_chkTownCode, &QCheckBox::toggled, this, &WhoseNumberWindow::showAnswer);
    connect(m_edtOwnTownCode, &QLineEdit::textEdited, this, &WhoseNumberWindow::edtOwnTownCodeEdited);
    connect(m_btnAllPlaces, &QPushButton::toggled, this, &WhoseNumberWindow::showAnswer);
    connect(m_btnCopy, &QPushButton::clicked, this, &WhoseNumberWindow::btnCopyClick);
    connect(m_edtNumber, &QLineEdit::returnPressed, this, &WhoseNumberWindow::rememberQuery);
    // showBatch blocks this signal while it rebuilds the list and then calls batchRowChanged
    // itself.
    connect(m_lstNumbers, &QListWidget::currentRowChanged, this, &WhoseNumberWindow::batchRowChanged);
    connect(m_lstHistory, &QListWidget::itemClicked, this, &WhoseNumberWindow::historyPicked);
    // Activation covers Enter and a double-click on the history list, a click the mouse.
    connect(m_lstHistory, &QListWidget::itemActivated, this, &WhoseNumberWindow::historyPicked);
    connect(m_btnClearHistory, &QPushButton::clicked, this, &WhoseNumberWindow::btnClearHistoryClick);
    // The clock is given before the first answer; a rebuilt lookup gets it again in
    // rebuildLookupIfStale.
    m_lookup.setClock(m_clock);
    connect(m_btnUpdateRegistry, &QPushButton::clicked, this, &WhoseNumberWindow::btnUpdateRegistryClick);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Fired when the worker thread has read the registry; the new registry arrives as the
    // argument.
    connect(&m_registry, &RegistrySource::loaded, this, &WhoseNumberWindow::registryRead);
    connect(&m_registry, &RegistrySource::imported, this, &WhoseNumberWindow::importDone);
    connect(m_btnRestoreRegistry, &QPushButton::clicked, this, &WhoseNumberWindow::restorePreviousRegistry);

    showRegistryStatus();
    updateRestoreButton();
    // Last, because it answers: the lookup needs its widgets and the own town code set; with an
    // empty number box the answer is cleared.
    setSettingsPath(FormStorage::defaultPath());
}

void WhoseNumberWindow::setDirectoryLists(const DirectoryLists *lists)
{
    // Only the pointer is kept and it is read again on each rebuild, so the lists must stay alive
    // while set; a null pointer gives an empty lookup.
    m_lists = lists;
    directoriesChanged();
}

void WhoseNumberWindow::directoriesChanged()
{
    // The rebuild is put off to the next answer with text, so several changes in a row cost one
    // rebuild.
    m_listsStale = true;
    // A hidden window answers again when it is shown.
    if (isVisible())
        refreshAnswer();
}

void WhoseNumberWindow::setTownCode(const QString &code, const QString &town)
{
    // An empty code gives an empty offer and hides the box; the same code with another town still
    // updates the text, hence both are compared.
    const QString offer = code.isEmpty() ? QString() : TownCodeText.arg(code, town);
    if (code == m_townCode && offer == m_chkTownCode->text())
        return;
    m_townCode = code;
    m_chkTownCode->setText(offer);
    m_chkTownCode->setAccessibleName(m_chkTownCode->text().remove(u'&'));
    m_chkTownCode->setHidden(code.isEmpty());
    refreshAnswer();
}

void WhoseNumberWindow::setSettingsPath(const QString &path)
{
    m_settingsPath = path;
    const QString code = ReadOwnTownCode(path);
    // setText emits no textEdited, so the code read here is not written straight back.
    m_edtOwnTownCode->setText(code);
    m_lookup.setOwnTownCode(code);
    refreshAnswer();
}

void WhoseNumberWindow::edtOwnTownCodeEdited()
{
    // The validator lets only digits in; trimming still removes spaces from pasted text.
    const QString code = m_edtOwnTownCode->text().trimmed();
    m_lookup.setOwnTownCode(code);
    // Saved as typed: the setting must outlive a crash of the main window.
    WriteOwnTownCode(m_settingsPath, code);
    showAnswer();
}

void WhoseNumberWindow::setQuery(const QString &text)
{
    m_edtNumber->setText(text);
    // The same text again still replaces an import report with its answer.
    showAnswer();
    // A number set from outside joins the history at once, as if Enter had been pressed.
    rememberQuery();
}

void WhoseNumberWindow::setClock(NumberLookup::Clock clock)
{
    // Kept so that a lookup rebuilt later gets the same clock.
    m_clock = std::move(clock);
    m_lookup.setClock(m_clock);
    refreshAnswer();
}

void WhoseNumberWindow::setHistoryFile(const QString &path)
{
    m_historyFile = path;
    // Marked read before loading, even if the file is missing, so later calls never load the
    // default file over this one.
    m_historyRead = true;
    m_history.load(path);
    showHistory();
}

void WhoseNumberWindow::showHistory()
{
    m_lstHistory->clear();
    m_lstHistory->addItems(m_history.items());
    m_btnClearHistory->setEnabled(!m_history.isEmpty());
}

void WhoseNumberWindow::rememberQuery()
{
    // The history file is loaded before the first add, so saving keeps the numbers already stored
    // there.
    if (!m_historyRead)
        setHistoryFile(FormStorage::defaultPath());
    // A snapshot: when a duplicate or an unreadable number leaves the list unchanged, nothing is
    // written.
    const QStringList before = m_history.items();
    // In a batch each found text that is a number is added; value(i) gives an empty string past
    // the end of m_batchTexts.
    if (!m_batch.isEmpty()) {
        for (qsizetype i = 0; i < m_batch.size(); ++i) {
            if (m_batch[i].isNumber())
                m_history.add(m_batchTexts.value(i));
        }
    } else if (const QString text = m_edtNumber->text().trimmed(); m_lookup.read(text).isValid()) {
        m_history.add(text);
    }
    if (m_history.items() == before)
        return;
    // A file that cannot be written keeps the history for this run only.
    m_history.save(m_historyFile);
    showHistory();
}

void WhoseNumberWindow::historyPicked()
{
    // The list is rebuilt when the number is remembered (on Enter, a copy or
    // when the window hides), never inside its own signal.
    if (QListWidgetItem *item = m_lstHistory->currentItem())
        m_edtNumber->setText(item->text());
}

void WhoseNumberWindow::btnClearHistoryClick()
{
    m_history.clear();
    if (m_historyRead)
        m_history.save(m_historyFile);
    showHistory();
    // showHistory has just disabled the button that had the focus, so the focus goes back to the
    // number box.
    m_edtNumber->setFocus(Qt::OtherFocusReason);
}

void WhoseNumberWindow::hideEvent(QHideEvent *event)
{
    // Closing the window remembers the number in the box, as Enter would.
    rememberQuery();
    QDialog::hideEvent(event);
}

void WhoseNumberWindow::focusQuery()
{
    m_edtNumber->setFocus(Qt::OtherFocusReason);
    // Selected, so that the next number typed replaces the old one.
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
        // Started once; the status box then shows the loading text until registryRead.
        m_registry.load();
        showRegistryStatus();
    }
    if (!m_historyRead)
        setHistoryFile(FormStorage::defaultPath());
    QDialog::showEvent(event);
    // After the base class, once the window has its size.
    fitOnScreen(this);
    // Picks up directory changes that directoriesChanged did not answer while the window was
    // hidden.
    refreshAnswer();
}

void WhoseNumberWindow::rebuildLookupIfStale()
{
    if (!m_listsStale)
        return;
    // Cleared before building, so a failed build is not retried on every keystroke.
    m_listsStale = false;
    // Taken once and given both to the constructor and to setRegistry.
    const std::shared_ptr<const NumberRegistry> registry = m_registry.registry();
    try {
        m_lookup = m_lists ? NumberLookup(*m_lists, registry) : NumberLookup();
    } catch (const std::bad_alloc &) {
        // No room for the directories' indexes (a directory that filled the
        // memory): the answers say the files were not read.
        m_lookup = NumberLookup();
        // The four directory files are reported as unreadable instead of giving answers from
        // partial indexes.
        m_lookup.setUnreadableFiles({TownFileName.toString(), MobileFileName.toString(),
                                     CountryFileName.toString(), FriendsFileName.toString()});
    }
    // Assigning replaces the whole lookup, so the registry, the own town code from the box and the
    // clock are set on it again.
    m_lookup.setRegistry(registry);
    m_lookup.setOwnTownCode(m_edtOwnTownCode->text());
    m_lookup.setClock(m_clock);
}

void WhoseNumberWindow::refreshAnswer()
{
    // An import report stays until the user types again.
    if (!m_showingReport)
        showAnswer();
}

void WhoseNumberWindow::showAnswer()
{
    // Any call ends a report and restores the plain caption.
    m_showingReport = false;
    m_lblAnswer->setText(AnswerCaption);
    const QString text = m_edtNumber->text();
    // A blank box clears the answer, disables copying, hides the all-places button and the numbers
    // list.
    if (text.trimmed().isEmpty()) {
        m_txtAnswer->clear();
        m_btnCopy->setEnabled(false);
        m_btnAllPlaces->hide();
        showBatch({});
        return;
    }
    rebuildLookupIfStale();
    // Unchecked, the lookup gets an empty code instead of the offered one.
    const QString townCode = m_chkTownCode->isChecked() ? m_townCode : QString();
    // Pasted text with several numbers: a line each, the selected one answered.
    const QStringList numbers = FindNumbersInText(text);
    // "8 912 345-67-89 и 8 495 123-45-67" finds two numbers and becomes a batch; one number or
    // none answers the whole text as one.
    if (numbers.size() > 1) {
        QList<NumberAnswer> answers;
        for (const QString &number : numbers)
            answers.append(m_lookup.answer(number, townCode));
        // Set before showBatch, which uses the texts for the summary lines.
        m_batchTexts = numbers;
        showBatch(answers);
        return;
    }
    // An empty batch hides the list and clears m_batchTexts.
    showBatch({});
    showOneAnswer(m_lookup.answer(text, townCode));
}

void WhoseNumberWindow::showOneAnswer(const NumberAnswer &answer)
{
    // The button's count and visibility come from the answer; its checked state picks the full or
    // folded text.
    const qsizetype folded = answer.foldedCount();
    m_btnAllPlaces->setText(AllPlacesText.arg(folded));
    m_btnAllPlaces->setVisible(folded > 0);
    QString shown = answer.text(m_btnAllPlaces->isChecked());
    const NumberKind kind = answer.number.kind;
    // Only Russian and local numbers wait for the registry; other kinds get no note.
    if (isRegistryLoading() && (kind == NumberKind::Russian || kind == NumberKind::Local))
        shown += u'\n' + LoadingNote;
    m_txtAnswer->setPlainText(shown);
    // Called after setPlainText because it formats the blocks of the new document.
    markWarnings(answer);
    m_btnCopy->setEnabled(true);
}

void WhoseNumberWindow::markWarnings(const NumberAnswer &answer)
{
    // A paid call must not read like any other line: bold, in the theme's
    // colour for what needs attention.
    QTextCharFormat warning;
    warning.setFontWeight(QFont::Bold);
    // A base lighter than 128 counts as a light theme: dark red there, light red on a dark base.
    const bool darkBase = m_txtAnswer->palette().color(QPalette::Base).lightness() < 128;
    warning.setForeground(darkBase ? QColor(255, 120, 120) : QColor(Qt::darkRed));
    for (const AnswerLine &line : answer.lines) {
        if (line.kind != AnswerLine::Kind::Warning)
            continue;
        // Lines are matched by equal text, so every block that reads like a warning line is
        // formatted.
        for (QTextBlock block = m_txtAnswer->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() != line.text)
                continue;
            QTextCursor cursor(block);
            // mergeCharFormat adds bold and colour and keeps any other format of the block.
            cursor.select(QTextCursor::BlockUnderCursor);
            cursor.mergeCharFormat(warning);
        }
    }
}

void WhoseNumberWindow::showBatch(const QList<NumberAnswer> &answers)
{
    // The row is read before clear resets it.
    const int row = m_lstNumbers->currentRow();
    m_batch = answers;
    // Without the blocker, clear and refill would emit currentRowChanged and answer rows of a
    // half-built list.
    const QSignalBlocker blocker(m_lstNumbers);
    m_lstNumbers->clear();
    m_lstNumbers->setVisible(!answers.isEmpty());
    if (answers.isEmpty()) {
        m_batchTexts.clear();
        return;
    }
    for (qsizetype i = 0; i < answers.size(); ++i) {
        auto *item = new QListWidgetItem(AnswerSummary(answers[i], m_batchTexts.value(i)), m_lstNumbers);
        // A number where it is night, or a found text that is no number, is drawn in NightColor.
        if (answers[i].placeTime.isNight() || !answers[i].isNumber())
            item->setForeground(NightColor);
    }
    m_lblAnswer->setText(BatchCaption.arg(answers.size()));
    // A registry read or a new town code keeps the row the user chose.
    m_lstNumbers->setCurrentRow(row >= 0 && row < answers.size() ? row : 0);
    batchRowChanged(m_lstNumbers->currentRow());
}

void WhoseNumberWindow::batchRowChanged(int row)
{
    // The current row is -1 for an empty list, which shows nothing.
    if (row >= 0 && row < m_batch.size())
        showOneAnswer(m_batch[row]);
}

void WhoseNumberWindow::btnCopyClick()
{
    // A copied number joins the history.
    rememberQuery();
    m_services.copyText(m_txtAnswer->toPlainText());
    m_announcer->announce(CopiedAnnouncement);
}

void WhoseNumberWindow::announceAnswer()
{
    // Only the first line is heard; an empty box or the same first line as last time says nothing,
    // and an empty box leaves m_lastAnnounced as it was.
    const QString firstLine = m_txtAnswer->toPlainText().section(u'\n', 0, 0).trimmed();
    if (firstLine.isEmpty() || firstLine == m_lastAnnounced)
        return;
    m_lastAnnounced = firstLine;
    m_announcer->announce(firstLine);
}

void WhoseNumberWindow::showRegistryStatus()
{
    // An import runs ahead of loading, loading (or not started yet) ahead of a missing registry,
    // and only then the registry's own status.
    if (m_registry.isImporting()) {
        m_txtRegistry->setPlainText(ImportRunningText);
    } else if (!m_registry.wasLoadStarted() || m_registry.isLoading()) {
        m_txtRegistry->setPlainText(RegistryLoadingText);
    } else if (const NumberRegistry *registry = m_lookup.registry(); !registry || registry->isEmpty()) {
        m_txtRegistry->setPlainText(RegistryMissingText);
    } else {
        m_txtRegistry->setPlainText(isolatedLines(registry->statusText()));
    }
    // Each new status text is refitted, as it may wrap to another number of lines.
    fitRegistryList();
}

// A long file line wraps; the list grows to show every line whole, up to a
// few, and scrolls beyond that, so that no line is ever cut in half.
void WhoseNumberWindow::fitRegistryList()
{
    // Two wrapped lines still get 4 lines of height; nine get 6 and the rest scrolls.
    const int lines = std::clamp(wrappedLines(m_txtRegistry), RegistryLines, MaxRegistryLines);
    m_txtRegistry->setFixedHeight(heightForLines(m_txtRegistry, lines));
}

void WhoseNumberWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A new width rewraps the status lines, so the height is fitted again.
    fitRegistryList();
}

void WhoseNumberWindow::registryRead(std::shared_ptr<const NumberRegistry> registry)
{
    // The new registry goes into the current lookup directly, without marking the lists stale.
    m_lookup.setRegistry(registry);
    showRegistryStatus();
    refreshAnswer();
    emit registryLoaded();
}

void WhoseNumberWindow::btnUpdateRegistryClick()
{
    // While an import runs the button reads as Cancel, so a click cancels.
    if (m_registry.isImporting()) {
        m_registry.cancelImport();
        return;
    }
    // The downloads folder where the browser put the files, else the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A missing downloads folder falls back to the home folder.
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QStringList files = m_services.chooseFiles(this, FileDialogTitle, folder, FileDialogFilter);
    // A cancelled dialog gives no files and starts nothing.
    if (!files.isEmpty())
        importRegistryFiles(files);
}

void WhoseNumberWindow::importRegistryFiles(const QStringList &files, bool allowShrinking)
{
    // A second import is ignored while one runs.
    if (m_registry.isImporting())
        return;
    // Kept so that importDone can run the same files again with shrinking allowed.
    m_importFiles = files;
    // Big files take seconds to check: the window stays live and the button cancels.
    m_registry.import(files, allowShrinking);
    // The button turns into the Cancel button until importDone.
    m_btnUpdateRegistry->setText(CancelUpdateText);
    m_btnUpdateRegistry->setAccessibleName(CancelUpdateText.mid(1));
    showRegistryStatus();
    // The last update's report is old news once another one runs.
    if (m_showingReport) {
        m_txtAnswer->setPlainText(ImportRunningText);
        m_btnCopy->setEnabled(false);
    }
    // The restore button stays disabled while the import runs.
    updateRestoreButton();
}

void WhoseNumberWindow::updateRestoreButton()
{
    // Enabled only with no import running and a previous registry on disk.
    m_btnRestoreRegistry->setEnabled(!m_registry.isImporting()
                                     && HasPreviousRegistry(m_registry.locations()));
}

void WhoseNumberWindow::restorePreviousRegistry()
{
    if (m_registry.isImporting())
        return;
    const QString error = RestorePreviousRegistry(m_registry.locations());
    // The result is shown as a report, which refreshAnswer leaves until the user types.
    m_showingReport = true;
    m_lblAnswer->setText(ImportCaption);
    m_txtAnswer->setPlainText(error.isEmpty() ? RestoredText : NotRestoredText.arg(error));
    m_btnCopy->setEnabled(true);
    // Reloaded only on success; the new registry then arrives through registryRead.
    if (error.isEmpty())
        m_registry.reload();
    showRegistryStatus();
    updateRestoreButton();
}

void WhoseNumberWindow::importDone(const RegistryImportResult &result)
{
    // Back to the update button, whatever the result.
    m_btnUpdateRegistry->setText(UpdateText);
    m_btnUpdateRegistry->setAccessibleName(UpdateText.mid(1));
    updateRestoreButton();

    // A shrinking update is installed only when the user says so, checked again.
    if (result.refused && m_services.askQuestion(result.question)) {
        // The same files again with shrinking allowed; the report waits for that second run to
        // finish.
        importRegistryFiles(m_importFiles, true);
        return;
    }
    m_showingReport = true;
    m_lblAnswer->setText(ImportCaption);
    m_txtAnswer->setPlainText(isolatedLines(result.text()));
    m_btnCopy->setEnabled(true);
    // A report is no answer, so the all-places button goes.
    m_btnAllPlaces->hide();
    showRegistryStatus();
    emit importFinished(result.ok);
}
