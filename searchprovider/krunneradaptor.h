#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QVariantMap>

class SearchService;

// KRunner's D-Bus types: a match (id, text, icon, type, relevance,
// properties) and an action (id, text, icon).
struct RemoteMatch
{
    QString id;
    QString text;
    QString iconName;
    int type = 0; // KRunner's QueryMatch::Type
    double relevance = 0;
    QVariantMap properties;
};
using RemoteMatches = QList<RemoteMatch>;

struct RemoteAction
{
    QString id;
    QString text;
    QString iconName;
};
using RemoteActions = QList<RemoteAction>;

QDBusArgument &operator<<(QDBusArgument &argument, const RemoteMatch &match);
const QDBusArgument &operator>>(const QDBusArgument &argument, RemoteMatch &match);
QDBusArgument &operator<<(QDBusArgument &argument, const RemoteAction &action);
const QDBusArgument &operator>>(const QDBusArgument &argument, RemoteAction &action);

Q_DECLARE_METATYPE(RemoteMatch)
Q_DECLARE_METATYPE(RemoteAction)

// The copy action's id.
inline constexpr QStringView CopyActionId = u"copy";
// KRunner's match types.
inline constexpr int ExactMatchType = 100;
inline constexpr int PossibleMatchType = 30;

// Registers the types with Qt's D-Bus marshalling; once, before the adaptor answers.
void RegisterKRunnerTypes();

// org.kde.krunner1: what KRunner asks a D-Bus runner plugin.
class KRunnerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")

public:
    KRunnerAdaptor(QObject *object, SearchService *service);

public slots:
    RemoteActions Actions();
    RemoteMatches Match(const QString &query);
    void Run(const QString &matchId, const QString &actionId);

private:
    SearchService *m_service;
};
