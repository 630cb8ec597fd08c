/*
 * Matches source columns to dataset fields by name, hands that mapping to the reader for one run,
 * and stores the rows separately.
 */
#include "exchange/DelimitedImport.h"

#include "exchange/DelimitedReader.h"
#include "racedata/TDM.h"

namespace DelimitedImport {

QStringList AutoMapping(const QStringList& sourceNames, const Dataset& target) {
    QStringList mapping;
    for (const QString& name : sourceNames) {
        const int f = target.fieldIndex(name);
        // An unmatched name still gets an entry, because the mapping goes by position.
        mapping.append(f >= 0 ? target.fieldDef(f).name : QString());
    }
    return mapping;
}

QStringList TargetColumns(Dataset& target) {
    if (!target.active())
        target.open();
    return target.fieldNames();
}

void Import(DelimitedReader& reader, const QStringList& mapping) {
    reader.SetColumnMap(&mapping);
    reader.Import();
}

void Store(TDM& dm, Dataset& target) {
    dm.ApplyOrRollBack(target);
}

} // namespace DelimitedImport
