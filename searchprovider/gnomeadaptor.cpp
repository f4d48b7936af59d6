#include "searchprovider/gnomeadaptor.h"

#include "searchprovider/searchservice.h"

using namespace Qt::StringLiterals;

namespace {

// The icon GNOME Shell shows beside a result: the program's, by its theme name.
constexpr QStringView ResultIcon = u"ruvalo";

} // namespace

GnomeSearchAdaptor::GnomeSearchAdaptor(QObject *object, SearchService *service)
    : QDBusAbstractAdaptor(object), m_service(service)
{ }

QStringList GnomeSearchAdaptor::GetInitialResultSet(const QStringList &terms)
{
    QStringList ids;
    for (const DesktopSearchResult &result : m_service->search(terms))
        ids.append(result.id);
    return ids;
}

// A narrower query is searched again: the best results of the longer terms
// need not be among the previous few.
QStringList GnomeSearchAdaptor::GetSubsearchResultSet(const QStringList &previousResults,
                                                      const QStringList &terms)
{
    Q_UNUSED(previousResults);
    return GetInitialResultSet(terms);
}

QList<QVariantMap> GnomeSearchAdaptor::GetResultMetas(const QStringList &identifiers)
{
    QList<QVariantMap> metas;
    for (const QString &id : identifiers) {
        const std::optional<DesktopSearchResult> result = m_service->result(id);
        if (!result)
            continue;
        QVariantMap meta;
        meta.insert(u"id"_s, result->id);
        meta.insert(u"name"_s, result->name);
        meta.insert(u"description"_s, result->description);
        meta.insert(u"gicon"_s, ResultIcon.toString());
        // GNOME Shell 45 and later copy this with Ctrl+C on a result.
        if (!result->dialling.isEmpty())
            meta.insert(u"clipboardText"_s, result->dialling);
        metas.append(meta);
    }
    return metas;
}

void GnomeSearchAdaptor::ActivateResult(const QString &identifier, const QStringList &terms, uint timestamp)
{
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_service->open(identifier);
}

void GnomeSearchAdaptor::LaunchSearch(const QStringList &terms, uint timestamp)
{
    Q_UNUSED(timestamp);
    m_service->openQuery(terms);
}
