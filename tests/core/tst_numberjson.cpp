// The JSON line of an answer: what any JSON reader gets back from it, and
// the documented order of its keys.
#include "core/numbers/numberjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Each private slot is run as a test by QTest; each _data slot supplies the rows its same-named
// test reads with QFETCH.
class TestNumberJson : public QObject
{
    Q_OBJECT
private slots:
    void stringsComeBack_data();
    void stringsComeBack();
    void fullAnswer();
    void nothingKnown();
};

// Each row is one string that must survive being written into the JSON line and read back by
// QJsonDocument.
void TestNumberJson::stringsComeBack_data()
{
    QTest::addColumn<QString>("text");
    // Quotes and backslashes must be escaped, or the reader would end the string early or misread
    // the escape.
    QTest::newRow("quotes and backslash") << u"ООО \"Ромашка\" \\ филиал"_s;
    // Tab, newline, carriage return, U+0001 and U+001F are control characters. They must appear
    // escaped, which is also what keeps a raw newline out of the line.
    QTest::newRow("control characters") << u"a\tb\nc\rd\u0001e\u001Ff"_s;
    QTest::newRow("Cyrillic and symbols") << u"Республика Саха (Якутия) — №5 ‘x’ €"_s;
    // The emoji is a surrogate pair in QString and must come back as the same single code point.
    QTest::newRow("outside the BMP") << u"\U0001F4DE 8 912"_s;
    QTest::newRow("slash") << u"г. Норильск/Красноярский край"_s;
    // These are the first and last code points of the one-, two-, three- and four-byte UTF-8
    // forms, plus U+FFFD.
    QTest::newRow("edges of the UTF-8 lengths") << u"\u007F\u0080\u07FF\u0800\uFFFD\U00010000\U0010FFFF"_s;
    // Lone surrogates come back as QString::toUtf8 writes them.
    QTest::newRow("lone surrogates") << QString(u"a"_s + QChar(0xD800) + u"b\""_s + QChar(0xDC00) + u"\t"_s
                                                + QChar(0xD83D));
}

// The same text goes into input, error and both notes, so every string field and array element
// takes the same escaping path.
void TestNumberJson::stringsComeBack()
{
    QFETCH(QString, text);
    NumberFacts facts;
    facts.input = text;
    facts.kind = InvalidKind.toString();
    facts.error = text;
    facts.notes = {text, text};
    const QByteArray line = NumberFactsJsonLine(facts);
    // The output must hold no raw newline, so each answer stays on exactly one line.
    QVERIFY2(!line.contains('\n'), line.constData());
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError,
             qPrintable(error.errorString() + u": "_s + QString::fromUtf8(line)));
    // The expected value is the text after a UTF-8 round trip. It differs from the text only for
    // lone surrogates and equals it in every other row.
    const QString written = QString::fromUtf8(text.toUtf8());
    QCOMPARE(object.value(u"input"_s).toString(), written);
    QCOMPARE(object.value(u"error"_s).toString(), written);
    QCOMPARE(object.value(u"notes"_s).toArray(), (QJsonArray {written, written}));
}

// Every field is filled, so the nested shapes can be checked: country and range as objects, towns
// and friends as arrays of objects, and dial as an object.
void TestNumberJson::fullAnswer()
{
    NumberFacts facts;
    facts.input = u"+7 912 345-67-89"_s;
    facts.e164 = u"+79123456789"_s;
    facts.kind = MobileKind.toString();
    facts.countryName = u"Россия"_s;
    facts.countryCode = u"7"_s;
    facts.region = u"Пермский край"_s;
    facts.operatorName = u"МТС (ПАО \"МТС\")"_s;
    facts.rangeFrom = u"79123000000"_s;
    facts.rangeTo = u"79123999999"_s;
    facts.towns = {{u"Пермь"_s, u"Пермский край"_s, u"342"_s}, {u"Кунгур"_s, u"Пермский край"_s, u"34271"_s}};
    facts.friends = {{u"Петров Пётр"_s, u"Работа"_s}};
    facts.timeZones = {u"Asia/Yekaterinburg"_s};
    // The time carries a fixed offset of +5 hours. The expected string keeps that offset as +05:00
    // and does not convert the time to UTC.
    facts.localTime = QDateTime(QDate(2026, 12, 17), QTime(23, 40), Qt::OffsetFromUTC, 5 * 3600);
    facts.landline = u"8 912 345-67-89"_s;
    facts.mobile = u"+7 912 345-67-89"_s;
    const QByteArray line = NumberFactsJsonLine(facts);
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    QCOMPARE(object.value(u"country"_s).toObject(),
             (QJsonObject {{u"name"_s, u"Россия"_s}, {u"code"_s, u"7"_s}}));
    QCOMPARE(object.value(u"operator"_s).toString(), facts.operatorName);
    QCOMPARE(object.value(u"range"_s).toObject(),
             (QJsonObject {{u"from"_s, u"79123000000"_s}, {u"to"_s, u"79123999999"_s}}));
    QCOMPARE(object.value(u"towns"_s).toArray().size(), 2);
    QCOMPARE(object.value(u"towns"_s)[1][u"code"_s].toString(), u"34271"_s);
    QCOMPARE(object.value(u"friends"_s)[0][u"group"_s].toString(), u"Работа"_s);
    QCOMPARE(object.value(u"local_time"_s).toString(), u"2026-12-17T23:40:00+05:00"_s);
    QCOMPARE(object.value(u"dial"_s)[u"mobile"_s].toString(), u"+7 912 345-67-89"_s);
    // An unset error is written as JSON null, not as an empty string.
    QVERIFY(object.value(u"error"_s).isNull());
    // The keys in the documented order, each once.
    const QList<QByteArray> keys {"input",      "e164",  "kind",  "country", "region",
                                  "operator",   "range", "towns", "friends", "timezones",
                                  "local_time", "dial",  "notes", "error"};
    // Each key is searched from the position where the previous one was found. A key written
    // before its predecessor is therefore not found, and the check fails with that key's name.
    qsizetype from = 0;
    for (const QByteArray &key : keys) {
        // The pattern includes the quotes and colon, so it matches a key. Inside a value, quotes
        // are escaped and the same bytes do not occur.
        const qsizetype at = line.indexOf("\"" + key + "\":", from);
        QVERIFY2(at >= 0, key.constData());
        from = at;
    }
}

// Only input and kind are set. The object must still hold every key, with null for values that are
// absent and empty arrays for lists.
void TestNumberJson::nothingKnown()
{
    NumberFacts facts;
    facts.input = u"212-34-56"_s;
    facts.kind = UnknownKind.toString();
    const QJsonObject object = QJsonDocument::fromJson(NumberFactsJsonLine(facts)).object();
    // 14 is the number of keys in the order list above, so no key is left out when its value is
    // empty.
    QCOMPARE(object.size(), 14);
    for (const QString &key :
         {u"e164"_s, u"country"_s, u"region"_s, u"operator"_s, u"range"_s, u"local_time"_s, u"error"_s})
        QVERIFY2(object.value(key).isNull(), qPrintable(key));
    for (const QString &key : {u"towns"_s, u"friends"_s, u"timezones"_s, u"notes"_s})
        QCOMPARE(object.value(key).toArray(), QJsonArray());
    // operator[] on a QJsonValue that is not an object gives Undefined, and isNull is false for
    // Undefined. So this passes only if dial is an object whose landline is an explicit null.
    QVERIFY(object.value(u"dial"_s)[u"landline"_s].isNull());
}

QTEST_GUILESS_MAIN(TestNumberJson)
#include "tst_numberjson.moc"
