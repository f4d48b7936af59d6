/*
 * Builds the manual page's roff source by filling fixed Russian sections with the program's usage
 * forms, usage intro and switch list. Each usage form becomes a bold ruvalo synopsis line, and
 * each switch becomes a tagged paragraph with its alias and value. Texts from the list go through
 * roffText, so backslashes, dashes and leading dots reach man as written.
 */
#include "cli/manpage.h"

#include "cli/programoptions.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView Header = u".\\\" -*- coding: UTF-8 -*-\n"
                               u".\\\" Made by ruvalo_makemanpage from the program's list of switches.\n"
                               u".TH RUVALO 1 \"\" \"Ruvalo %1\" \"Команды пользователя\"\n"
                               u".SH ИМЯ\n"
                               u"ruvalo \\- справочник телефонных кодов\n";
constexpr QStringView Description
    = u".SH ОПИСАНИЕ\n"
      u"Ruvalo показывает междугородные коды городов России по регионам, коды операторов мобильной "
      u"связи, международные коды стран мира и список знакомых пользователя; в каждом справочнике "
      u"есть поиск с историей запросов. Окно «Чей номер?» (F3) говорит, кому принадлежит номер "
      u"телефона и как его набрать.\n"
      u".PP\n";
constexpr QStringView Rest
    = u".SH КОД ВЫХОДА\n"
      u"0 \\(em всё в порядке (для \\fB\\-\\-number\\fR: о номере что-то известно), "
      u"1 \\(em о номере ничего не известно, 2 \\(em непонятный аргумент, не номер телефона "
      u"или нет дисплея для окна.\n"
      u".SH ОКРУЖЕНИЕ\n"
      u".TP\n"
      u".BR DISPLAY \", \" WAYLAND_DISPLAY\n"
      u"Дисплей для окна; если не задан ни один, окно не открывается, а ключи без окна работают.\n"
      u".TP\n"
      u".B XDG_DATA_HOME\n"
      u"Скачанные файлы реестра нумерации лежат в \\fI$XDG_DATA_HOME/ruvalo/registry/\\fR "
      u"(по умолчанию \\fI~/.local/share/ruvalo/registry/\\fR).\n"
      u".SH ФАЙЛЫ\n"
      u".TP\n"
      u".I town.txt, mobile.txt, country.txt, friends.txt\n"
      u"Справочники в папке программы (в пакете Debian \\(em в \\fI/etc/ruvalo/\\fR): текст, по записи в "
      u"строке, "
      u"поля через «#».\n"
      u".TP\n"
      u".I registry/DEF\\-9xx.csv\n"
      u"Реестр нумерации Минцифры России в папке программы.\n"
      u".TP\n"
      u".I ~/.config/kvRuvalo.ini\n"
      u"Настройки: положение окна, запросы и их история.\n"
      u".SH СМ. ТАКЖЕ\n"
      u"Справка программы (F1) и \\fI/usr/share/doc/ruvalo/\\fR.\n";

// Text for roff: a backslash written as such, a line never taken for a request.
QString roffText(QString text)
{
    // Backslashes are escaped first, so the backslashes added below for dashes and leading dots
    // are not escaped again.
    text.replace(u'\\', u"\\e"_s);
    // A dash that starts a switch is a minus sign for roff, one inside a word is not.
    static const QRegularExpression switchDash(u"(?<!\\w)-"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
    // The lookbehind takes a dash with no word character before it, so both dashes of
    // "--export-vcard" become minus signs, since the second one follows a dash:
    // "\-\-export-vcard".
    text.replace(switchDash, u"\\-"_s);
    // The zero-width \& keeps a text that starts with a dot or apostrophe from being read as a
    // roff request.
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(u"\\&"_s);
    return text;
}

} // namespace

QString ManPage(const QString &version)
{
    QString page = Header.toString().arg(version);
    page += u".SH ОБЗОР\n"_s;
    for (const QString &form : UsageForms())
        page += u".B ruvalo\n"_s + roffText(form) + u"\n.br\n"_s;
    page += Description.toString() + roffText(UsageIntro()) + u'\n';
    page += u".SH КЛЮЧИ\n"_s;
    for (const SwitchDescription &item : ProgramSwitches()) {
        // Every dash of a switch's name is typed as a minus.
        page += u".TP\n.B \\-\\-"_s + item.name.toString().replace(u'-', u"\\-"_s);
        if (!item.alias.isEmpty())
            page += u", \\-"_s + item.alias.toString().replace(u'-', u"\\-"_s);
        if (!item.value.isEmpty())
            page += u" \\fI"_s + roffText(item.value.toString()) + u"\\fR"_s;
        // A line break would start a new roff line, so breaks become spaces and the text stays one
        // paragraph under its .TP tag.
        page += u'\n' + roffText(item.text.toString().replace(u'\n', u' ')) + u'\n';
    }
    page += Rest;
    return page;
}
