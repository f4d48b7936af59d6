// The numbers found in pasted text, in order, as they were written.
#include "core/numbers/numberlist.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A single data-driven test: each row is pasted text and the numbers that must be found in it.
class TestNumberList : public QObject
{
    Q_OBJECT
private slots:
    void find_data();
    void find();
};

// Numbers come back exactly as written, with their own spacing and brackets, not normalised.
void TestNumberList::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("one number") << u"+7 912 345-67-89"_s << QStringList {u"+7 912 345-67-89"_s};
    // Dates, clock times and call durations are on the same lines but are not taken as numbers.
    // Only the two telephone numbers are returned, in order.
    QTest::newRow("call list with dates and times")
        << u"17.12.2026 23:40 +7 912 345-67-89 входящий 0:45\n17.12.2026 10:15:02 8 (342) 212-34-56 исходящий"_s
        << QStringList {u"+7 912 345-67-89"_s, u"8 (342) 212-34-56"_s};
    // An extension written after a comma stays with its number. The digits inside the e-mail
    // address are not returned.
    QTest::newRow("signature")
        << u"Иван Петров\nТел.: +7 (342) 212-34-56, доб. 12\nМоб.: 8-912-345-67-89\nivan1985@example.org"_s
        << QStringList {u"+7 (342) 212-34-56, доб. 12"_s, u"8-912-345-67-89"_s};
    // The header and the names are skipped. Semicolons and CRLF line ends separate the fields.
    QTest::newRow("CSV column") << u"имя;телефон\r\nПетров;+7 912 345-67-89\r\nИванова;8 342 212 34 56\r\n"_s
                                << QStringList {u"+7 912 345-67-89"_s, u"8 342 212 34 56"_s};
    // A plus after a space starts a second number instead of continuing the first.
    QTest::newRow("two on one line, plus starts the second")
        << u"+7 912 345-67-89 +49 30 1234567"_s << QStringList {u"+7 912 345-67-89"_s, u"+49 30 1234567"_s};
    // Commas and semicolons, even without a following space, split one number from the next.
    QTest::newRow("comma list") << u"212-34-56,212-34-57; 8 800 555 35 35"_s
                                << QStringList {u"212-34-56"_s, u"212-34-57"_s, u"8 800 555 35 35"_s};
    // The English extension word and its digits are kept. The bracketed text after them is not
    // part of the number.
    QTest::newRow("extension word in English")
        << u"+49 30 1234567 ext 5 (office)"_s << QStringList {u"+49 30 1234567 ext 5"_s};
    // The code 342 and the house number 12 are too short to count as numbers.
    QTest::newRow("codes and short numbers only") << u"Пермь, код 342, дом 12"_s << QStringList {};
    QTest::newRow("empty") << QString() << QStringList {};
}

// The whole list is compared, so order, count and exact spelling must all match.
void TestNumberList::find()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QCOMPARE(FindNumbersInText(text), numbers);
}

QTEST_GUILESS_MAIN(TestNumberList)
#include "tst_numberlist.moc"
