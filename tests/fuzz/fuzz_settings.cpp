// libFuzzer target: the settings file kolmary.ini on any bytes, and the value forms read from it
// (diploma positions, comma lists, the stopwatch link's addresses, the copies' and the web page's
// settings). Nothing may crash; a position gives at most three numbers, and a key found is read back.

#include "desk/LiveResults.h"
#include "foundation/Backup.h"
#include "foundation/IniFile.h"
#include "foundation/SettingsText.h"
#include "timing/StopkyLink.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::FromBytes(bytes);
    for (const char* key : {"Rocnik", "Meno", "Cas", "Umiestnenie", "Kategoria", "Datum"}) {
        const QString value = ini.read(QStringLiteral("Diplom"), QString::fromLatin1(key));
        if (scanPositionNumbers(value).size() > 3)
            std::abort();
        QString x, y, size;
        applyPositionSetting(value, x, y, &size);
    }
    (void)splitCommaText(ini.read(QStringLiteral("Nastavenia"), QStringLiteral("ChybajuceStartovneCisla")));
    (void)ini.readInt(QStringLiteral("Nastavenia"), QStringLiteral("%DPH"), 0);
    (void)LinkSettings::Read(ini).Targets();
    (void)Backup::Settings::read(ini);
    (void)LiveResults::WebSettings::Read(ini);
    // The value forms on the whole text too: values can be long.
    const QString text = QString::fromUtf8(bytes);
    if (scanPositionNumbers(text).size() > 3)
        std::abort();
    (void)splitCommaText(text);
    // A key line of a section is read back, letter case aside.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (text.startsWith(QLatin1String("[a]\n")) && eq > 4 &&
        !text.mid(4, eq - 4).contains(QLatin1Char('\n'))) {
        const QString key = text.mid(4, eq - 4).trimmed();
        if (!key.isEmpty() && !key.startsWith(QLatin1Char(';')) && !key.startsWith(QLatin1Char('#')) &&
            !key.startsWith(QLatin1Char('[')) && !ini.contains(QStringLiteral("A"), key))
            std::abort();
    }
    return 0;
}
