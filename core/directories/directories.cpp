/*
 * Fills the four-row Directories table that drives the main window's tabs, and supplies the
 * functions its rows point to. Each row ties a file and its record list to a full-view builder, a
 * search that falls back to a wider pass, and a status-line function. The template adapters let
 * one row shape serve both tree and grid directories. The file also counts a search's records,
 * finds a directory by its command-line name, and builds the full views on the loading thread.
 */
#include "core/directories/directories.h"

#include "core/directories/directoryfile.h"
#include "core/views/fullviews.h"
#include "core/views/searches.h"
#include "core/views/widersearch.h"

namespace {

template<typename Model, std::optional<Model> (*Build)(const RecordList &)>
std::optional<DirectoryModel> buildFull(const RecordList &list)
{
    std::optional<Model> model = Build(list);
    if (!model)
        return std::nullopt;
    return DirectoryModel(std::move(*model));
}

TreeModel similarTowns(const DirectoryLists &lists, const QString &query)
{
    return BuildSimilarTowns(lists.shTown, query);
}

TreeModel similarOperators(const DirectoryLists &lists, const QString &query)
{
    return BuildSimilarOperators(lists.shMobile, lists.shTown, query);
}

TreeModel similarFriends(const DirectoryLists &lists, const QString &query)
{
    return BuildSimilarFriends(lists.shAcquaintances, lists.shCountry, query);
}

// The search's own result stands whenever it holds a record; only an empty
// one gives way to the wider pass.
template<RecordList DirectoryLists::*List, TreeModel (*Build)(const RecordList &, const TreeQuery &),
         TreeModel (*Similar)(const DirectoryLists &, const QString &)>
std::optional<DirectorySearch> treeSearch(const DirectoryLists &lists, const QString &editText)
{
    const TreeQuery query = MakeTreeQuery(editText);
    // A blank query returns nullopt before any list is searched, and the window does a full reload
    // instead.
    if (query.isBlank())
        return std::nullopt;
    DirectorySearch search {query.historyText, Build(lists.*List, query)};
    if (search.isEmpty()) {
        search.model = Similar(lists, query.historyText);
        // similar is set only when the wider pass found something; if both passes come up empty it
        // stays false.
        search.similar = !search.isEmpty();
    }
    return search;
}

std::optional<DirectorySearch> countrySearch(const DirectoryLists &lists, const QString &editText)
{
    const CountryQuery query = MakeCountryQuery(editText);
    if (query.isBlank())
        return std::nullopt;
    // Countries go through the same two passes with their own query type; their wider pass reads
    // only the country list.
    DirectorySearch search {query.text, BuildCountrySearch(lists.shCountry, query)};
    if (search.isEmpty()) {
        search.model = BuildSimilarCountries(lists.shCountry, query.text);
        search.similar = !search.isEmpty();
    }
    return search;
}

StatusLine countStatus(const Directory &directory, const DirectoryLists &lists)
{
    // Example: the towns caption with a list of 1200 records reads "Всего в базе городов: 1200",
    // with no tooltip.
    return {directory.statusCaption.toString() + QString::number((lists.*directory.list).count()), {}};
}

constexpr QStringView PhoneStatus = u"Знакомых: %1 + %2 с телефона";
constexpr QStringView PhoneSourcesHint = u"friends.txt: %1\nПапка контактов (%2): %3\nKDE Connect (%4): %5";
constexpr QStringView BrokenCardsHint = u"\nПропущено испорченных карточек: %1";
constexpr QStringView UnreadFilesHint = u"\nНе прочитано файлов: %1";
constexpr QStringView FirstProblemHint = u"\nПервая ошибка: %1";

// friends.txt alone reads as before; phone contacts add their own count,
// and the tooltip says where each came from and what was skipped.
StatusLine acquaintanceStatus(const Directory &directory, const DirectoryLists &lists)
{
    const PhoneContacts &phone = lists.phoneContacts;
    const bool problems = phone.brokenCards > 0 || phone.unreadFiles > 0;
    // With no phone contacts and nothing skipped, the status is the plain count. Any broken card
    // or unread file switches to the two-count form, even when no phone contact was read.
    if (lists.shPhone.isEmpty() && !problems)
        return countStatus(directory, lists);
    StatusLine status;
    const QString friends = QString::number(lists.shFriends.count());
    // Example: 12 records from friends.txt and 30 from the phone give "Знакомых: 12 + 30 с
    // телефона".
    status.text = PhoneStatus.toString().arg(friends).arg(lists.shPhone.count());
    const PhoneContactFolders folders = PhoneContactFolders::standard();
    status.toolTip = PhoneSourcesHint.toString().arg(
        friends, folders.contacts, QString::number(phone.fromContactsFolder), folders.kdeConnect,
        QString::number(phone.fromKdeConnect));
    // Each problem line is added only when it applies, in this order: broken cards, unread files,
    // first error.
    if (phone.brokenCards > 0)
        status.toolTip += BrokenCardsHint.toString().arg(phone.brokenCards);
    if (phone.unreadFiles > 0)
        status.toolTip += UnreadFilesHint.toString().arg(phone.unreadFiles);
    if (!phone.firstProblem.isEmpty())
        status.toolTip += FirstProblemHint.toString().arg(phone.firstProblem);
    return status;
}

constexpr QStringView TreeHint = u"Коды областных городов ТРЕХЗНАЧНЫЕ. \n"
                                 "Если в номере абонента меньше 7 цифр, \n"
                                 "то после кода города перед номером абонента набираются цифры \"2\" \n"
                                 "до десятизначного номера.";

} // namespace

// Fields in declaration order; the first row names them.
const std::array<Directory, DirectoryCount> Directories = {{
    {
        TownFileName, // fileName
        &DirectoryLists::shTown, // list
        buildFull<TreeModel, BuildTownTree>, // buildFull
        TownTreeFailureMessage, // buildFailure
        treeSearch<&DirectoryLists::shTown, BuildTownSearch, similarTowns>, // search
        u"Всего в базе городов: ", // statusCaption
        countStatus, // statusLine
        u"Города", // caption
        u"TabSheet1", // pageName
        u"Panel3", // panelName
        u"Label1", // labelName
        u"search", // boxName
        u"btnFindTown", // buttonName
        u"Tree", // viewObjectName
        u"Поиск по коду или городу:", // labelText
        u"Начать поиск кода или города", // buttonHint
        u"Коды городов", // viewName
        TreeHint, // viewHint
        Directory::ViewKind::Tree, // viewKind
        true, // focusBoxOnShow
        false, // boxBeforeView
        true, // escapeInView
    },
    {
        MobileFileName,
        &DirectoryLists::shMobile,
        buildFull<TreeModel, BuildMobileTree>,
        MobileTreeFailureMessage,
        treeSearch<&DirectoryLists::shMobile, BuildMobileSearch, similarOperators>,
        u"Всего в базе операторов: ",
        countStatus,
        u"Операторы мобильной связи",
        u"TabSheet2",
        u"Panel2",
        u"Label4",
        u"searchmobil",
        u"btnFindMobil",
        u"Treemobil",
        u"Поиск по номеру оператора или городу:",
        u"Начать поиск оператора, города или кода",
        u"Коды операторов мобильной связи",
        {},
        Directory::ViewKind::Tree,
        true,
        false,
        false, // Esc in the mobile tree has no rule of its own
    },
    {
        CountryFileName,
        &DirectoryLists::shCountry,
        buildFull<GridModel, BuildCountryGrid>,
        CountryGridFailureMessage,
        countrySearch,
        u"Всего в базе стран: ",
        countStatus,
        u"Страны мира",
        u"TabSheet3",
        u"Panel4",
        u"Label5",
        u"searchcountry",
        u"btnFindCountry",
        u"StringGrid1",
        u"Поиск по стране или ее коду:",
        u"Начать поиск страны",
        u"Коды стран мира",
        {},
        Directory::ViewKind::Grid,
        true,
        false,
        true,
    },
    {
        FriendsFileName,
        &DirectoryLists::shAcquaintances, // friends.txt and the phone contacts
        buildFull<TreeModel, BuildFriendsTree>,
        FriendsTreeFailureMessage,
        treeSearch<&DirectoryLists::shAcquaintances, BuildFriendsSearch, similarFriends>,
        u"Всего в базе знакомых: ",
        acquaintanceStatus,
        u"Знакомые",
        u"TabSheet4",
        u"Panel5",
        u"Label2",
        u"cbFindFriends",
        u"btnFindFriends",
        u"treeFriends",
        u"Поиск по имени или телефону:",
        u"Начать поиск телефона или знакомого",
        u"Телефоны знакомых",
        {},
        Directory::ViewKind::Tree,
        false, // the contacts page has no focus rule
        true,
        true,
    },
}};

bool DirectorySearch::isEmpty() const
{
    // Empty means no rows or no top-level nodes, whichever model the search holds.
    return std::visit([](const auto &rows) { return rows.empty(); }, model);
}

namespace {
// A deferred node adds its stored count without being expanded. A childless node counts as one
// record, and any other node counts its children's leaves. Example: a group with two leaves, next
// to a lone node, gives 3.
qsizetype leafCount(const std::vector<ViewNode> &nodes)
{
    qsizetype count = 0;
    for (const ViewNode &node : nodes)
        count += node.deferred ? node.deferred->count : node.children.empty() ? 1 : leafCount(node.children);
    return count;
}
} // namespace

qsizetype DirectorySearch::entryCount() const
{
    if (const auto *tree = std::get_if<TreeModel>(&model))
        return leafCount(*tree);
    return qsizetype(std::get<GridModel>(model).size());
}

const Directory *DirectoryNamed(QStringView name)
{
    for (const Directory &directory : Directories) {
        // The name must equal the file name minus its last four characters, and that file name
        // must end in ".txt". For friends.txt, "friends" matches and "friends.txt" does not.
        if (name == directory.fileName.chopped(4) && directory.fileName.endsWith(u".txt"))
            return &directory;
    }
    return nullptr;
}

void BuildFullViews(const DirectoryLists &lists, PrebuiltViews &views)
{
    for (size_t i = 0; i < Directories.size(); ++i) {
        const Directory &directory = Directories[i];
        PrebuiltView &view = views[i];
        try {
            // A builder that returns nullopt still counts as built, and the window reports that
            // nullopt as its build failure.
            view.model = directory.buildFull(lists.*directory.list);
            view.built = true;
        } catch (const std::exception &) {
            // Only a thrown exception resets the slot to unbuilt with no model. The window then
            // builds that view itself and meets the failure again.
            view = PrebuiltView();
        }
    }
}
