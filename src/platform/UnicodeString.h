#pragma once

#include <QByteArray>
#include <QString>

// The in-memory text type: UTF-16, compared ordinally by code unit (QString's operators do
// exactly that; never use locale-aware comparison where texts are compared or ordered).
using UnicodeString = QString;

// The 8-bit text type: UTF-8 for SQL texts, socket lines and bytes sent to the logger.
using AnsiString = QByteArray;
