#pragma once

#include <QString>

// Text typed as a whole number (blanks around it allowed, an optional sign); anything else throws
// KolmaryError "\"<text>\" is an invalid integer".
qint64 WholeNumber(const QString& text);
