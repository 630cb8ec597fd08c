/*
 * Holds the pointer to the program's printer and names fonts of equal width. The printer is not
 * owned: install merely replaces the pointer, so the caller keeps the object alive while it is
 * installed.
 */
#include "foundation/PagePrinter.h"

namespace {
PagePrinter* installedPrinter = nullptr;
}

PagePrinter* PagePrinter::installed() {
    return installedPrinter;
}

void PagePrinter::install(PagePrinter* printer) {
    installedPrinter = printer;
}

PagePrinter& PagePrinter::shared() {
    if (!installedPrinter)
        throw KolmaryError(QStringLiteral("Tlačiareň nie je k dispozícii."));
    return *installedPrinter;
}

QString PagePrinter::MetricCompatibleFamily(const QString& family) {
    static const std::pair<const char*, const char*> twins[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // The whole name must match, in any letter case: "arial" gives Liberation Sans, "Arial Narrow"
    // stays.
    for (const auto& [original, twin] : twins)
        if (family.compare(QLatin1String(original), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(twin);
    return family;
}
