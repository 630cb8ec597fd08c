#pragma once

#include <QStringList>
#include <QVector>

class Dataset;
class Prompts;
using TargetDataset = Dataset;

// One import of a delimited text file into a dataset. Every field is given to its column as typed
// text, so the field text rules and the before-post rules of the dataset apply to each row.
class DelimitedReader {
public:
    DelimitedReader(Prompts& prompts, QString codePage = QStringLiteral("windows-1250"));

    TargetDataset* Dataset = nullptr;
    QString FileName;
    int Encoding = 0; // 0: the 8-bit code page of the settings, 1: UTF-8
    QChar Delimiter = QLatin1Char(';');
    bool HasHeader = true;
    QVector<int> ColumnMap; // for each source column a field of Dataset, or -1
    QString Line;

    // Takes the next field off Line: up to the first delimiter; a field wrapped in double quotes
    // loses them. Delimiters inside quotes are not special here.
    QString NextField();
    // The fields of line n (from 1) as a list that honours quotes: quoted items may hold the
    // delimiter, and doubled quotes inside them stand for one.
    void ReadLineFields(int n, QStringList& list);
    // ReadLineFields(1); without a header the items are Stlpec1, Stlpec2, ...
    void ReadHeader(QStringList& list);
    // None (nullptr) empties the map; otherwise one entry per name: the field of that name or -1.
    void SetColumnMap(const QStringList* names);
    // Reads the file into Dataset with its controls detached; bad rows are cancelled and counted.
    // Shows "%d chyb(y) pri importe!%s" and "%d naimportovaných." as needed. The caller applies
    // and commits the imported rows.
    void Import();

    int Imported = 0;
    int Errors = 0;
    QString ErrorText;

private:
    QString decode(const QByteArray& raw, bool first) const;
    QStringList readLines() const;

    Prompts& m_prompts;
    QString m_codePage;
};
