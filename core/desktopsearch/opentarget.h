#pragma once

#include <QString>
#include <QStringView>

// What opening a desktop search result shows in the window: "Чей номер?"
// with a number, or a directory tab searched for one of its entries.
// Written as one line, it is a result's id, the value of --open and the
// single-instance request, so that each hands it on unchanged.
struct OpenTarget
{
    enum class Kind { None, Number, Entry };
    Kind kind = Kind::None;
    QString number; // Number: the text to look up
    int tab = -1; // Entry: the tab index in Directories
    QString line; // Entry: the record line

    static OpenTarget forNumber(const QString &text);
    static OpenTarget forEntry(int tab, const QString &line);
    // None for text that is no target.
    static OpenTarget parse(QStringView text);
    QString toString() const;
    bool isValid() const { return kind != Kind::None; }
};

// Longest target accepted, written out (a record line is at most 255 characters).
inline constexpr qsizetype MaxOpenTargetSize = 1024;
