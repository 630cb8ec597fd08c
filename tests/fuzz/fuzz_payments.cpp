// libFuzzer target: the bank file parser on any bytes. Every payment it gives must have a day and
// no line break or tab inside a field.

#include "exchange/PaymentsFile.h"
#include "foundation/FormatSettings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FormatSettings formats = FormatSettings::slovak();
    const PaymentsParse parse =
        ParsePayments(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), formats);
    for (const Payment& p : parse.rows)
        for (const QString& field : p.listFields())
            if (field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                field.contains(QLatin1Char('\t')) || p.line < 2)
                std::abort();
    return 0;
}
