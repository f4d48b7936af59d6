// Fields of the user's files and the registry on screen and on a terminal:
// nothing invisible or reordering gets through, plain text stays as it is.
#include "core/text/safetext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each check is a Qt data-driven pair: the _data slot adds named rows, and QTest runs the matching
// slot once per row with that row's columns fetched.
class TestSafeText : public QObject
{
    Q_OBJECT

private slots:
    void isolatedField_data();
    void isolatedField();
    void terminalText_data();
    void terminalText();
    void terminalTextUtf8_data();
    void terminalTextUtf8();
    void characterForMessage_data();
    void characterForMessage();
};

void TestSafeText::isolatedField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain Cyrillic stays")
        << u"Иванов Иван, +7 (342) 212-34-56"_s << u"Иванов Иван, +7 (342) 212-34-56"_s;
    QTest::newRow("NUL inside a name") << QString(u"Ив"_s + QChar(0) + u"ан"_s) << u"Иван"_s;
    QTest::newRow("noncharacters") << u"Пер\uFFFEм\uFFFFь\uFDD0"_s << u"Пермь"_s;
    QTest::newRow("noncharacter of plane 1") << u"Пермь\U0001FFFF"_s << u"Пермь"_s;
    QTest::newRow("byte-order mark inside") << u"Бар\uFEFFнаул"_s << u"Барнаул"_s;
    // Only the ESC byte goes; "[2J" stays as visible text, so the sequence can no longer act.
    QTest::newRow("escape sequence") << u"\x1b[2JМТС"_s << u"[2JМТС"_s;
    QTest::newRow("C1 controls") << u"a\u009Bb\u0085c"_s << u"ab c"_s;
    QTest::newRow("tab and line separator") << u"Иван\tИванов\u2028Пётр"_s << u"Иван Иванов Пётр"_s;
    QTest::newRow("lone surrogate") << u"Иван"_s + QChar(0xD800) << u"Иван\uFFFD"_s;
    QTest::newRow("emoji stays") << u"Иван \U0001F600"_s << u"Иван \U0001F600"_s;
    // A field holding a bidi control is wrapped in U+2068 … U+2069, so its direction cannot reach
    // the text around it; a field without one, like the first row, comes back unwrapped.
    QTest::newRow("override isolated") << u"\u202EИван"_s << u"\u2068\u202EИван\u2069"_s;
    // A leading U+2069 could close an isolate outside the field, so it is removed before the field
    // is wrapped.
    QTest::newRow("stray isolate end dropped") << u"\u2069\u202EИван"_s << u"\u2068\u202EИван\u2069"_s;
    // An isolate that opens and never closes (U+2067) gets its own U+2069 before the outer one, so
    // the shown text ends with two closers.
    QTest::newRow("open isolate closed") << u"\u2067Иван"_s << u"\u2068\u2067Иван\u2069\u2069"_s;
    // Dropping the NUL does not stop the wrapping: the override alone still causes it.
    QTest::newRow("override and NUL") << QString(u"\u202E"_s + QChar(0) + u"1"_s) << u"\u2068\u202E1\u2069"_s;
}

// One row tests both entry points; the append form must add exactly the isolated text after what
// is already there and leave that prefix unchanged.
void TestSafeText::isolatedField()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QCOMPARE(::isolatedField(field), shown);
    QString appended = u"Знакомый: "_s;
    appendIsolatedField(appended, field);
    QCOMPARE(appended, u"Знакомый: "_s + shown);
}

// For a terminal, direction formatting of every kind goes instead of being isolated: marks,
// embeddings, overrides and isolates. Controls go too, except line feed, and so does carriage
// return, which would move the cursor back to the start of the line.
void TestSafeText::terminalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");

    QTest::newRow("lines stay") << u"+7 912 345-67-89\nС мобильного: +7 912 345-67-89\n"_s
                                << u"+7 912 345-67-89\nС мобильного: +7 912 345-67-89\n"_s;
    QTest::newRow("isolates go") << u"Знакомый: \u2068\u202EИван\u2069 (Работа)"_s
                                 << u"Знакомый: Иван (Работа)"_s;
    QTest::newRow("marks and embeddings go") << u"a\u200Eb\u200Fc\u061Cd\u202Ae\u202Cf"_s << u"abcdef"_s;
    QTest::newRow("carriage return goes") << u"Иван\rПётр"_s << u"ИванПётр"_s;
    // NUL, BEL, ESC and U+009C are each dropped on their own; the printable "]0;x" between them
    // stays.
    QTest::newRow("controls go") << QString(u"a"_s + QChar(0) + u"\x07\x1b]0;x\u009C"_s) << u"a]0;x"_s;
    // Right-to-left letters are not formatting, so they pass unchanged.
    QTest::newRow("right-to-left letters stay") << u"\u05D0\u05D1"_s << u"\u05D0\u05D1"_s;
}

void TestSafeText::terminalText()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QCOMPARE(::terminalText(text), printed);
}

void TestSafeText::terminalTextUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");

    // The edges of the plain range in UTF-8 and the bytes just outside it.
    QTest::newRow("ascii and line feeds") << QByteArray("+7 912 345-67-89\n{\"a\":null}\n~");
    QTest::newRow("cyrillic") << u"Сейчас там 14:00, Ёлки: ё\n"_s.toUtf8();
    QTest::newRow("em dash, three bytes") << u"там — ночь"_s.toUtf8();
    QTest::newRow("no-break space, first plain") << u"a\u00A0b"_s.toUtf8();
    QTest::newRow("next line, C1 space") << u"a\u0085b"_s.toUtf8();
    QTest::newRow("string terminator, C1 control") << u"a\u009Cb"_s.toUtf8();
    QTest::newRow("delete") << QByteArray("a\x7F"
                                          "b");
    QTest::newRow("last plain, U+058F") << u"\u058F"_s.toUtf8();
    QTest::newRow("hebrew, U+0590 on") << u"\u0590\u05D0"_s.toUtf8();
    QTest::newRow("direction mark, three bytes") << u"a\u200Eb\u2068c\u2069"_s.toUtf8();
    QTest::newRow("tab and carriage return") << QByteArray("a\tb\r\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a");
    QTest::newRow("noncharacters") << u"a\uFDD0b\uFFFEc"_s.toUtf8();
    // Covers several drops in a row as well as single drops between kept characters.
    QTest::newRow("dropped in a row, kept between") << u"\r\r\tС\u202E\u05D0\u0001 ночь \u2029"_s.toUtf8();
    QTest::newRow("emoji, four bytes") << u"\U0001F600"_s.toUtf8();
    QTest::newRow("cut sequence at the end") << QByteArray("a\xD0");
    QTest::newRow("lead without continuation") << QByteArray("\xD0"
                                                             "a");
    QTest::newRow("lone continuation") << QByteArray("a\xA0");
    // The malformed rows from here on need no fixed result: the byte path must only decode them as
    // QString::fromUtf8 does.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
    QTest::newRow("overlong, three bytes") << QByteArray("\xE0\x80\xAF");
    QTest::newRow("surrogate in UTF-8") << QByteArray("\xED\xA0\x80");
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("invalid byte") << QByteArray("\xFF");
}

// The UTF-8 way gives what the decoded way does, byte for byte.
void TestSafeText::terminalTextUtf8()
{
    QFETCH(QByteArray, utf8);
    // The reference decodes with fromUtf8, filters, and encodes again, so any difference in how
    // invalid bytes or drops are handled shows up as unequal bytes.
    QCOMPARE(::terminalTextUtf8(utf8), ::terminalText(QString::fromUtf8(utf8)).toUtf8());
}

// The first character of the text is named. A visible one stands as itself. Controls, combining
// marks, spaces, noncharacters, byte-order marks, tag characters and lone surrogates are written
// as U+ and at least four hex digits, for example U+E0041. A right-to-left letter comes back
// isolated.
void TestSafeText::characterForMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");

    QTest::newRow("letter") << u"Пермь"_s << u"П"_s;
    QTest::newRow("override") << u"\u202E123"_s << u"U+202E"_s;
    QTest::newRow("isolate") << u"\u2068"_s << u"U+2068"_s;
    QTest::newRow("NUL") << QString(QChar(0)) << u"U+0000"_s;
    QTest::newRow("C1 control") << u"\u009B"_s << u"U+009B"_s;
    QTest::newRow("combining accent") << u"\u0301"_s << u"U+0301"_s;
    QTest::newRow("no-break space") << u"\u00A0"_s << u"U+00A0"_s;
    QTest::newRow("noncharacter") << u"\uFFFE"_s << u"U+FFFE"_s;
    QTest::newRow("byte-order mark") << u"\uFEFF"_s << u"U+FEFF"_s;
    QTest::newRow("tag character") << u"\U000E0041"_s << u"U+E0041"_s;
    // A surrogate pair counts as one character, and the following "x" is ignored.
    QTest::newRow("emoji whole") << u"\U0001F600x"_s << u"\U0001F600"_s;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << u"U+D83D"_s;
    QTest::newRow("hebrew letter isolated") << u"\u05D0"_s << u"\u2068\u05D0\u2069"_s;
}

void TestSafeText::characterForMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    QCOMPARE(::characterForMessage(text), named);
}

QTEST_APPLESS_MAIN(TestSafeText)
#include "tst_safetext.moc"
