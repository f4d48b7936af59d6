/*
 * Serves KRunner's D-Bus runner interface on top of SearchService. Match turns each search result
 * into a RemoteMatch, Actions offers a single copy action, and Run either copies a result's
 * dialling text or opens the result. The streaming operators give both structures their D-Bus
 * shape, and RegisterKRunnerTypes must run before the adaptor answers so the lists can be
 * marshalled.
 */
#include "searchprovider/krunneradaptor.h"

#include "searchprovider/searchservice.h"

#include <QDBusMetaType>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView CopyActionText = u"Копировать номер";
constexpr QStringView CopyActionIcon = u"edit-copy";
constexpr QStringView ResultIcon = u"ruvalo";
// A whole name or a number is what the user asked for; the rest may be.
constexpr double ExactRelevance = 1.0;

} // namespace

// Fields go out in the order of KRunner's structure signature; operator>> reads them back in the
// same order.
QDBusArgument &operator<<(QDBusArgument &argument, const RemoteMatch &match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, RemoteMatch &match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const RemoteAction &action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, RemoteAction &action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

void RegisterKRunnerTypes()
{
    qDBusRegisterMetaType<RemoteMatch>();
    qDBusRegisterMetaType<RemoteMatches>();
    qDBusRegisterMetaType<RemoteAction>();
    qDBusRegisterMetaType<RemoteActions>();
}

KRunnerAdaptor::KRunnerAdaptor(QObject *object, SearchService *service)
    : QDBusAbstractAdaptor(object), m_service(service)
{ }

RemoteActions KRunnerAdaptor::Actions()
{
    return {{CopyActionId.toString(), CopyActionText.toString(), CopyActionIcon.toString()}};
}

RemoteMatches KRunnerAdaptor::Match(const QString &query)
{
    RemoteMatches matches;
    // The whole query is searched as a single term.
    for (const DesktopSearchResult &result : m_service->search({query})) {
        RemoteMatch match;
        match.id = result.id;
        match.text = result.name;
        match.iconName = ResultIcon.toString();
        // Exact when the service gives relevance 1.0 or more, otherwise possible; the relevance
        // itself is passed on too.
        match.type = result.relevance >= ExactRelevance ? ExactMatchType : PossibleMatchType;
        match.relevance = result.relevance;
        match.properties.insert(u"subtext"_s, result.description);
        matches.append(match);
    }
    return matches;
}

// The copy action copies the result's dialling text and does nothing when the id no longer
// resolves; any other action id opens the result.
void KRunnerAdaptor::Run(const QString &matchId, const QString &actionId)
{
    if (actionId == CopyActionId) {
        if (const std::optional<DesktopSearchResult> result = m_service->result(matchId))
            m_service->copy(result->dialling);
        return;
    }
    m_service->open(matchId);
}
