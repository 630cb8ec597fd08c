/*
 * Keeps one process-wide printer pointer, set by install() without taking ownership; shared()
 * throws KolmaryError while it is null.
 */
#include "office/PagePrinter.h"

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
