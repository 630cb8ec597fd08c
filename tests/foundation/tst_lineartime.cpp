// Every parser of outside input takes time in proportion to its input: a large worst-case input (the
// shape that made a parser search the rest of the input again and again) is timed against a plain input
// of the same size, and the ratio must stay small. A parser whose time grew with the square of its
// input would show a ratio of hundreds at these sizes.

#include "exchange/DelimitedReader.h"
#include "exchange/PaymentsFile.h"
#include "exchange/RegistrationsFile.h"
#include "foundation/FormatSettings.h"
#include "foundation/IniFile.h"
#include "foundation/SettingsText.h"
#include "platform/net/HttpRequestReader.h"
#include "reports/Expression.h"
#include "reports/ReportTemplate.h"
#include "tests/support/TestSupport.h"
#include "timing/StopkyLink.h"

#include <QElapsedTimer>
#include <QtTest>
#include <functional>

namespace {

// The shortest of some runs, in milliseconds: the least disturbed by other work on the machine.
double shortestMs(const std::function<void()>& run, int times) {
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Times the run on the worst case against the run on the plain input of the same size.
void compareRuns(const char* what, qsizetype size, const std::function<void()>& worst,
                 const std::function<void()>& plain, double limit) {
    // Taken in turns, so that a moment of other work on the machine falls on both alike.
    double plainMs = 1e300;
    double worstMs = 1e300;
    for (int round = 0; round < 3; ++round) {
        plainMs = std::min(plainMs, shortestMs(plain, 1));
        worstMs = std::min(worstMs, shortestMs(worst, 1));
    }
    // Below a millisecond the timer's grain decides the ratio.
    const double ratio = worstMs / std::max(plainMs, 1.0);
    qInfo("%s: %lld bytes, worst case %.1f ms, plain %.1f ms, ratio %.2f", what, qlonglong(size), worstMs,
          plainMs, ratio);
    QVERIFY2(ratio <= limit, qPrintable(QStringLiteral("%1: ratio %2 (worst %3 ms, plain %4 ms)")
                                            .arg(QLatin1String(what))
                                            .arg(ratio)
                                            .arg(worstMs)
                                            .arg(plainMs)));
}

// Compares the worst case with the plain input of the same size, read by the same parser.
void compare(const char* what, const QByteArray& worst, const QByteArray& plain,
             const std::function<void(const QByteArray&)>& parse, double limit) {
    QCOMPARE(worst.size(), plain.size());
    compareRuns(
        what, plain.size(), [&] { parse(worst); }, [&] { parse(plain); }, limit);
}

// Repeats the piece until the text has exactly `size` bytes (the last repetition cut).
QByteArray filled(const QByteArray& piece, qsizetype size) {
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

// The bytes padded with a byte, or cut, to the size.
QByteArray sized(QByteArray bytes, qsizetype size, char pad) {
    if (bytes.size() < size)
        bytes += QByteArray(size - bytes.size(), pad);
    bytes.truncate(size);
    return bytes;
}

constexpr qsizetype Size = 1024 * 1024;

QByteArray registrationLine(int i) {
    return RegistrationLine({QStringLiteral("Novák%1").arg(i), QStringLiteral("Ján"), QStringLiteral("M"),
                             QStringLiteral("1985-06-15"), QStringLiteral("Hlavná 1"),
                             QStringLiteral("Brezno"), QStringLiteral("97701"), QStringLiteral("SVK"),
                             QString(), QStringLiteral("jan@example.com"), QStringLiteral("ŠK Brezno"),
                             QStringLiteral("10KM"), QStringLiteral("2024-05-02"), QStringLiteral("23")});
}

} // namespace

class TestLinearTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrations();
    void payments();
    void delimitedText();
    void settings();
    void linkDatagrams();
    void httpRequests();
    void reportTemplates();
};

void TestLinearTime::registrations() {
    QByteArray crlf, crOnly;
    for (int i = 0; crlf.size() < Size; ++i) {
        const QByteArray line = registrationLine(i);
        crlf += line + "\r\n";
        crOnly += line + "\r";
    }
    // The same rows; the CR-only file is padded by blank lines of its own kind to the same size.
    crlf.truncate(crlf.lastIndexOf("\r\n") + 2);
    crOnly = sized(crOnly.left(crlf.size()), crlf.size(), '\r');
    const auto parse = [](const QByteArray& bytes) {
        (void)ParseRegistrations(bytes);
    };
    compare("registrations, lines ended by CR alone", crOnly, crlf, parse, 3);
    compare("registrations, one line without an end", filled("Novák Ján ", crlf.size()), crlf, parse, 3);
    compare("registrations, blank lines", filled("\r \n", crlf.size()), crlf, parse, 3);
}

void TestLinearTime::payments() {
    const FormatSettings formats = FormatSettings::slovak();
    const QByteArray header = "Dátum\tSuma\tMena\tÚčet\tA\tB\tC\tD\tE\tF\tG\tH\tI\tVS\tSpráva\n";
    const QByteArray row = "02.05.2024\t23,00\tEUR\tNováková Eva\t\t\t\t\t\t\t\t\t\t850615\tštartovné\n";
    const QByteArray plain = header + filled(row, Size - header.size());
    QByteArray crOnly = header + filled(QByteArray(row).replace('\n', '\r'), Size - header.size());
    const auto parse = [&](const QByteArray& bytes) {
        (void)ParsePayments(bytes, formats);
    };
    compare("payments, lines ended by CR alone", crOnly, plain, parse, 3);
    compare("payments, one line of tabs", header + filled("\t", Size - header.size()), plain, parse, 3);
    compare("payments, one line without a tab", header + filled("02.05.2024 ", Size - header.size()), plain,
            parse, 3);
}

void TestLinearTime::delimitedText() {
    // The same rows under a header of three columns or of very many: each row costs its own fields.
    TestEnv env;
    const int columns = 100000;
    const QByteArray rows = filled("Novák;Ján;x\r\n", 12000);
    const QByteArray manyColumns = "priezvisko;meno" + QByteArray(columns, ';') + "\r\n" + rows;
    const QByteArray longName =
        sized("priezvisko;meno;", manyColumns.size() - rows.size() - 2, 'x') + "\r\n" + rows;
    const auto parse = [&](const QByteArray& bytes) {
        env.writeFile(QStringLiteral("in.csv"), bytes);
        DelimitedReader reader(env.prompts);
        reader.FileName = env.path(QStringLiteral("in.csv"));
        reader.Dataset = &env.dm->Qstartlist;
        if (!env.dm->Qstartlist.active())
            env.dm->Qstartlist.open();
        reader.Import();
        env.dm->Qstartlist.cancelUpdates();
        env.prompts.clear();
    };
    compare("delimited text, a header of 100000 columns", manyColumns, longName, parse, 3);
    // A line split field by field (the way the import reads its column names): the fields of one
    // long line against as many fields in lines of a hundred.
    const QByteArray fields = filled("a;", Size);
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < fields.size(); at += 200)
        lines.append(fields.mid(at, 200));
    const auto split = [&](const QList<QByteArray>& text) {
        DelimitedReader reader(env.prompts);
        for (const QByteArray& line : text) {
            reader.Line = QString::fromLatin1(line);
            while (!reader.Line.isEmpty())
                (void)reader.NextField();
        }
    };
    compareRuns(
        "delimited text, one line of 524288 fields", Size, [&] { split({fields}); }, [&] { split(lines); },
        3);
}

void TestLinearTime::settings() {
    QByteArray plain;
    for (int i = 0; plain.size() < Size; ++i)
        plain += "[Sekcia" + QByteArray::number(i) + "]\nKluc=hodnota\nDruhy = 1,2,3\n";
    plain.truncate(Size);
    // One long section name over many keys: each key used to carry a copy of it.
    const QByteArray longSection =
        "[" + QByteArray(Size / 2, 'S') + "]\n" + filled("k=v\n", Size - Size / 2 - 3);
    const auto parse = [](const QByteArray& bytes) {
        const IniFile ini = IniFile::FromBytes(bytes);
        (void)ini.read(QStringLiteral("Nastavenia"), QStringLiteral("%DPH"));
    };
    compare("settings, a long section over many keys", longSection, plain, parse, 3);
    compare("settings, lines ended by CR alone", QByteArray(plain).replace('\n', '\r'), plain, parse, 3);
    // The comma lists of a value.
    const auto split = [](const QByteArray& bytes) {
        (void)splitCommaText(QString::fromLatin1(bytes));
    };
    compare("settings, a comma list of quoted items", filled("\"a\"\"b\",", Size), filled("123,", Size),
            split, 3);
}

void TestLinearTime::linkDatagrams() {
    // Datagrams of the largest size and of the message's size, as many bytes of each.
    const QByteArray lap = StopkyMessage::Format(QStringLiteral("Lap"), 3723400);
    QList<QByteArray> messages, large, odd;
    for (qsizetype n = 0; n < Size; n += lap.size())
        messages.append(lap);
    const QByteArray big = filled("Lap       -000000000000000000001", 65507);
    for (qsizetype n = 0; n < Size; n += big.size())
        large.append(big);
    const QByteArray blanks = "Start     " + QByteArray(19, ' ') + "-";
    for (qsizetype n = 0; n < Size; n += blanks.size())
        odd.append(blanks);
    const auto parseAll = [](const QList<QByteArray>& list) {
        int taken = 0;
        for (const QByteArray& d : list)
            taken += StopkyMessage::Parse(d).has_value();
        return taken;
    };
    QCOMPARE(parseAll(messages), int(messages.size()));
    compareRuns(
        "link datagrams of 65507 bytes", Size, [&] { parseAll(large); }, [&] { parseAll(messages); }, 3);
    compareRuns(
        "link datagrams of blanks and a sign", Size, [&] { parseAll(odd); }, [&] { parseAll(messages); }, 3);
}

void TestLinearTime::httpRequests() {
    const QByteArray request =
        "GET /results.json HTTP/1.1\r\nHost: 192.168.1.10:8080\r\nAccept: */*\r\n"
        "Connection: keep-alive\r\nUser-Agent: Mozilla/5.0 (Linux; Android 14)\r\n\r\n";
    const QByteArray plain = filled(request, Size);
    // Requests of the largest head: many header lines.
    QByteArray longHead = "GET / HTTP/1.1\r\n";
    while (longHead.size() < 8000)
        longHead += "X-Hlavicka: hodnota\r\n";
    longHead += "\r\n";
    const QByteArray longHeads = filled(longHead, Size);
    const auto read = [](const QByteArray& bytes, qsizetype piece) {
        HttpRequestReader reader;
        int requests = 0;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            QByteArray head;
            while (reader.next(head) == HttpRequestReader::Status::Request)
                requests += ParseHttpRequest(head).valid;
        }
        return requests;
    };
    QVERIFY(read(plain, 1460) > 5000);
    QCOMPARE(read(plain, plain.size()), read(plain, 1460));
    // All requests at once against pieces of a network packet.
    compareRuns(
        "HTTP requests, 1 MB pipelined in one piece", plain.size(), [&] { read(plain, plain.size()); },
        [&] { read(plain, 1460); }, 3);
    compare(
        "HTTP requests, heads of 8 KB byte by byte", longHeads, plain,
        [&](const QByteArray& bytes) { read(bytes, 1); }, 3);
}

void TestLinearTime::reportTemplates() {
    // Whole lines up to nearly the size, then empty lines (which a template skips) up to it.
    constexpr qsizetype TemplateSize = Size / 2;
    const auto lines = [](QByteArray text) {
        if (text.size() > TemplateSize)
            text.truncate(text.lastIndexOf('\n', TemplateSize - 1) + 1);
        return sized(text, TemplateSize, '\n');
    };
    const QByteArray head = "report r title=\"R\"\nband b masterdata height=20\n";
    QByteArray plain = head;
    while (plain.size() < TemplateSize)
        plain += "memo mNAZOV left=176 top=4 width=400 height=22 font=Arial size=12 bold align=center "
                 "text=\"[NAZOV] [if(CAS=0, '', copy(formatdatetime('h:nn:ss', CAS),1,9))]\"\n";
    plain = lines(plain);
    // One memo text of very many expressions, and one memo of very many flags.
    const QByteArray expressions =
        lines(head + "memo m text=\"" + filled("[a]", 3 * (TemplateSize * 3 / 4 / 3)) + "\"\n");
    const QByteArray flags = lines(head + "memo m" + filled(" bold", 5 * (TemplateSize * 3 / 4 / 5)) + "\n");
    int memos = 0;
    const auto parse = [&memos](const QByteArray& bytes) {
        memos = 0;
        const Report::Template t = Report::Template::parse(QStringLiteral("t"), QString::fromUtf8(bytes));
        for (const Report::Band& band : t.bands())
            for (const Report::Memo& m : band.memos) {
                (void)Report::MemoText::parse(m.text);
                ++memos;
            }
    };
    parse(plain);
    QVERIFY(memos > 500);
    parse(expressions);
    QCOMPARE(memos, 1);
    compare("report template, a memo of many expressions", expressions, plain, parse, 3);
    compare("report template, a memo of many flags", flags, plain, parse, 3);
}

QTEST_GUILESS_MAIN(TestLinearTime)
#include "tst_lineartime.moc"
