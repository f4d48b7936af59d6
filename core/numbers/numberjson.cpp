#include "core/numbers/numberjson.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonValue stringOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonArray strings(const QStringList &list)
{
    QJsonArray array;
    for (const QString &item : list)
        array.append(item);
    return array;
}

} // namespace

QJsonObject NumberFactsToJson(const NumberFacts &facts)
{
    QJsonObject object;
    object.insert(u"input"_s, facts.input);
    object.insert(u"e164"_s, stringOrNull(facts.e164));
    object.insert(u"kind"_s, facts.kind);
    if (facts.countryCode.isEmpty())
        object.insert(u"country"_s, QJsonValue::Null);
    else
        object.insert(
            u"country"_s,
            QJsonObject {{u"name"_s, stringOrNull(facts.countryName)}, {u"code"_s, facts.countryCode}});
    object.insert(u"region"_s, stringOrNull(facts.region));
    object.insert(u"operator"_s, stringOrNull(facts.operatorName));
    if (facts.rangeFrom.isEmpty())
        object.insert(u"range"_s, QJsonValue::Null);
    else
        object.insert(u"range"_s, QJsonObject {{u"from"_s, facts.rangeFrom}, {u"to"_s, facts.rangeTo}});
    QJsonArray towns;
    for (const NumberFacts::Town &town : facts.towns)
        towns.append(
            QJsonObject {{u"name"_s, town.name}, {u"region"_s, town.region}, {u"code"_s, town.code}});
    object.insert(u"towns"_s, towns);
    QJsonArray friends;
    for (const NumberFacts::Acquaintance &acquaintance : facts.friends)
        friends.append(QJsonObject {{u"name"_s, acquaintance.name}, {u"group"_s, acquaintance.group}});
    object.insert(u"friends"_s, friends);
    object.insert(u"timezones"_s, strings(facts.timeZones));
    object.insert(u"local_time"_s,
                  facts.localTime.isValid() ? QJsonValue(facts.localTime.toString(Qt::ISODate))
                                            : QJsonValue(QJsonValue::Null));
    object.insert(u"dial"_s,
                  QJsonObject {{u"landline"_s, stringOrNull(facts.landline)},
                               {u"mobile"_s, stringOrNull(facts.mobile)}});
    object.insert(u"notes"_s, strings(facts.notes));
    object.insert(u"error"_s, stringOrNull(facts.error));
    return object;
}

QByteArray NumberFactsJsonLine(const NumberFacts &facts)
{
    return QJsonDocument(NumberFactsToJson(facts)).toJson(QJsonDocument::Compact);
}
