#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Readers for the value forms of the settings file that are more than a single word.

// Up to three decimal whole numbers separated by commas, read from the start of the text in the
// manner of "%d,%d,%d": blanks may stand before each number, but not before a comma; reading stops
// at the first text that does not fit, and a number too large for an int ends it as well.
QList<int> scanPositionNumbers(const QString& text);

// A diploma position "x,y" or "x,y,size": with fewer than two numbers nothing changes; with two or
// more x and y get the first two as plain decimal text, and size (when the element has one) gets
// the third when there is one.
void applyPositionSetting(const QString& value, QString& x, QString& y, QString* size = nullptr);

// A comma list: commas and blanks separate the items, a double quote quotes an item (two double
// quotes inside stand for one), an empty item between two commas or after a last comma is kept.
QStringList splitCommaText(const QString& text);
