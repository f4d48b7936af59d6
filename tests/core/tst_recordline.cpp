/*
 * Checks the splitting of '#'-separated record lines: ExtractField returns the text of a field
 * counted from 1, or "--" for a field that is missing, empty or out of range, and FieldView and
 * FieldViews must give the same texts as views. It also checks that trimBlanks cuts spaces and
 * control characters from both ends only, leaving inner blanks and no-break spaces.
 */
#include "core/directories/recordline.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRecordLine : public QObject
{
    Q_OBJECT

private slots:
    void extractField_data();
    void extractField();
    void fieldViewMatchesExtractField();
    void trimBlanks_data();
    void trimBlanks();
};

void TestRecordLine::extractField_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("fieldNo");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first") << u"A#B#C"_s << 1 << u"A"_s;
    QTest::newRow("middle") << u"A#B#C"_s << 2 << u"B"_s;
    QTest::newRow("last") << u"A#B#C"_s << 3 << u"C"_s;
    // Fields 0, 4 and 255 of a three-field line all fall outside 1..3 and give "--", the same text
    // as an empty field.
    QTest::newRow("past the last") << u"A#B#C"_s << 4 << u"--"_s;
    QTest::newRow("field 0") << u"A#B#C"_s << 0 << u"--"_s;
    QTest::newRow("field 255") << u"A#B#C"_s << 255 << u"--"_s;
    QTest::newRow("empty middle") << u"A##C"_s << 2 << u"--"_s;
    QTest::newRow("after empty middle") << u"A##C"_s << 3 << u"C"_s;
    QTest::newRow("empty first") << u"#B"_s << 1 << u"--"_s;
    QTest::newRow("after empty first") << u"#B"_s << 2 << u"B"_s;
    QTest::newRow("empty last") << u"A#"_s << 2 << u"--"_s;
    // A field of one blank is kept as it is, while a line made only of blanks gives "--" even for
    // field 1.
    QTest::newRow("blank field kept") << u"A# #C"_s << 2 << u" "_s;
    QTest::newRow("blanks inside a field") << u"A#Б В#C"_s << 2 << u"Б В"_s;
    QTest::newRow("empty line") << QString() << 1 << u"--"_s;
    QTest::newRow("blank line") << u" \t "_s << 1 << u"--"_s;
    QTest::newRow("blank line, field 0") << u"   "_s << 0 << u"--"_s;
    QTest::newRow("no separator") << u"Пермь 342"_s << 1 << u"Пермь 342"_s;
    QTest::newRow("no separator, field 2") << u"Пермь 342"_s << 2 << u"--"_s;
    // 255 separators make 256 empty fields, so every one of them reads "--".
    QTest::newRow("255 separators, field 1") << QString(255, u'#') << 1 << u"--"_s;
    QTest::newRow("255 separators, field 256") << QString(255, u'#') << 255 << u"--"_s;
    // A field holding "--" reads the same as a missing one, so callers cannot tell the two apart.
    QTest::newRow("field reading --") << u"A#--#C"_s << 2 << u"--"_s;
    QTest::newRow("leading blanks belong to field 1") << u"  A#B"_s << 1 << u"  A"_s;
    QTest::newRow("trailing blanks belong to the last field") << u"A#B  "_s << 2 << u"B  "_s;
    QTest::newRow("cyrillic fields") << u"Пермский край#Пермь#Пермь#342"_s << 4 << u"342"_s;
}

void TestRecordLine::extractField()
{
    QFETCH(QString, line);
    QFETCH(int, fieldNo);
    QFETCH(QString, expected);
    QCOMPARE(ExtractField(line, fieldNo), expected);
}

// The view builds read fields through FieldView for speed; it must say the
// same as ExtractField for every field of awkward lines.
void TestRecordLine::fieldViewMatchesExtractField()
{
    const QStringList lines
        = {u""_s, u"#"_s, u"##"_s, u"a#"_s, u"#a"_s, u"a#b#c#d#e"_s, u" a # b "_s, u"--#--"_s};
    for (const QString &line : lines) {
        // FieldViews fills up to six fields in one pass; slot 0 holds field 1.
        QStringView fields[6];
        FieldViews(line, fields, 6);
        // Field 0 and field 7 are out of range for every line here, since the longest line has
        // five fields, so they test FieldView's "--" answer as well.
        for (int field = 0; field <= 7; ++field) {
            QCOMPARE(FieldView(line, field).toString(), ExtractField(line, field));
            if (field >= 1 && field <= 6)
                QCOMPARE(fields[field - 1].toString(), ExtractField(line, field));
        }
    }
}

void TestRecordLine::trimBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces and tabs") << u" \tПермь 342\t "_s << u"Пермь 342"_s;
    // The literal is split because an 'a' right after \x1f would be read as another hex digit of
    // the same escape.
    QTest::newRow("control characters") << u"\x01\x1f"
                                           "a\x1f\x02"_s
                                        << u"a"_s;
    QTest::newRow("only blanks") << u" \t\r\n"_s << QString();
    QTest::newRow("no-break space stays") << u"\u00a0a\u00a0"_s << u"\u00a0a\u00a0"_s;
    QTest::newRow("inner blanks stay") << u"a  b"_s << u"a  b"_s;
}

void TestRecordLine::trimBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The slot named trimBlanks hides the free function inside the class, so the global one is
    // named with ::.
    QCOMPARE(::trimBlanks(text), expected);
}

QTEST_GUILESS_MAIN(TestRecordLine)
#include "tst_recordline.moc"
