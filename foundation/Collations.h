#pragma once

#include <QByteArray>
#include <QString>

struct UCollator;

// The three text comparisons the database offers as collations:
//  "utf8"       the locale's alphabet, letter case and accents significant;
//  "utf8_ci"    the same with letter case ignored;
//  "utf8_ci_ai" both texts stripped to 7-bit ASCII (accented letters become their base letters,
//               characters without an ASCII form become '?'), then compared byte by byte with
//               a-z folded to A-Z.
class TextCollations {
public:
    explicit TextCollations(const QString& locale = QStringLiteral("sk"));
    ~TextCollations();
    TextCollations(const TextCollations&) = delete;
    TextCollations& operator=(const TextCollations&) = delete;

    int compareUtf8(const char* a, int na, const char* b, int nb) const;
    int compareUtf8CaseInsensitive(const char* a, int na, const char* b, int nb) const;
    int compareUtf8AsciiFolded(const char* a, int na, const char* b, int nb);

    int compare(const QString& a, const QString& b) const;
    int compareCaseInsensitive(const QString& a, const QString& b) const;
    int compareAsciiFolded(const QString& a, const QString& b);

    // The 7-bit ASCII form of a text: accents dropped, other characters '?'.
    QByteArray toAscii(const QString& text);

private:
    QByteArray asciiOfUtf8(const char* s, int n);
    UCollator* m_case = nullptr;
    UCollator* m_noCase = nullptr;
    void* m_latinAscii = nullptr; // UTransliterator
};

// Accent stripping with the same table, for callers that need a plain ASCII text.
QString stripAccents(const QString& text);
