#pragma once

#include <QString>
#include <QStringView>

// The name people know an operator by, found by its INN (the same table
// that names the operators of mobile.txt), or an empty string.
QString OperatorBrand(QStringView inn);
