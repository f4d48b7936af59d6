#pragma once

#include <QString>
#include <QStringView>

struct NumberAnswer;

// One line for a number among several: the number, the first thing known
// (whose it is, else where), and the time there with the night warning;
// "+7 912 345-67-89 — Знакомый: Петров Пётр (Работа) · 23:40, там ночь".
QString AnswerSummary(const NumberAnswer &answer, QStringView input);
