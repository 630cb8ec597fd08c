// libFuzzer target: the registrations file parser on any bytes. Every row it gives must hold the
// dates its texts say, fields no longer than their bytes and no blank or control character at either
// end of a field, nor a byte-order mark at its start.

#include "exchange/RegistrationsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RegistrationsParse parse =
        ParseRegistrations(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const Registration& r : parse.rows) {
        if (r.line < 1 || ReadFileDate(r.birthDate) != r.birthDateValue ||
            ReadFileDate(r.registered) != r.registeredValue)
            std::abort();
        if (r.surname.toUtf8().size() > 20 || r.email.toUtf8().size() > 50 || r.race.toUtf8().size() > 5)
            std::abort();
        for (const QString& field : r.fields())
            if (!field.isEmpty() && (field.front().unicode() < 33 || field.back().unicode() < 33 ||
                                     field.front() == QChar::ByteOrderMark))
                std::abort();
        (void)CapitaliseWords(r.firstName);
    }
    return 0;
}
