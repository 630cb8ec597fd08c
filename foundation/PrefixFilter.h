#pragma once

#include <QString>

class Dataset;

// The condition that column begins with the typed text, for a filter line of ds: the text and a %
// are bound as the parameter (an apostrophe is only a letter, a typed % or _ stays a wildcard).
// An empty text gives no condition (an empty string) and binds null.
QString PrefixLike(Dataset& ds, const QString& column, const QString& param, const QString& text);
// The same, but the typed text is matched as it stands: a % or _ in it is that very character, not a
// wildcard (for the prefixes of race codes and categories of the bulk operations).
QString PrefixLikeLiteral(Dataset& ds, const QString& column, const QString& param, const QString& text);
