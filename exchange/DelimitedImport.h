#pragma once

#include <QStringList>

class Dataset;
class DelimitedReader;
class TDM;

// The delimited import around its reader: the automatic column mapping, and storing the imported
// rows with everything undone when storing fails.
namespace DelimitedImport {

// For each source name the name of the target column of the same name (letter case aside), or an
// empty text.
QStringList AutoMapping(const QStringList& sourceNames, const Dataset& target);
// The names of all columns of the target, in its order; the dataset is opened when closed.
QStringList TargetColumns(Dataset& target);

// Runs the import with the mapping (one target name or empty text per source column).
void Import(DelimitedReader& reader, const QStringList& mapping);
// Applies the dataset's pending changes and commits. When that fails, the pending changes are
// dropped, the transaction is rolled back and the error is raised again.
void Store(TDM& dm, Dataset& target);

} // namespace DelimitedImport
