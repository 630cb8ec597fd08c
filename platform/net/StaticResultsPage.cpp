// The page put on the club's web server beside results.json: the live results page itself, so that it
// looks and draws the same, with two changes for a server that only hands out files. It reads
// results.json again every 30 s instead of following the program's event stream, and says when the
// results were published instead of "Naživo".

#include "foundation/WebUploader.h"
#include "platform/net/ResultsWebServer.h"

namespace {

// Replaces the one place of the live page's script that `from` names. When the live page no longer
// holds it exactly once, it has changed in a way this page has to follow: the page stays as it is (the
// test of the static page fails then).
bool replaceOnce(QByteArray& page, const QByteArray& from, const QByteArray& to) {
    const qsizetype at = page.indexOf(from);
    if (at < 0 || page.indexOf(from, at + 1) >= 0)
        return false;
    page.replace(at, from.size(), to);
    return true;
}

} // namespace

QByteArray StaticResultsPage() {
    static const QByteArray page = [] {
        QByteArray p = ResultsWebServer::Page();
        replaceOnce(p, QByteArrayLiteral("\nfollow();\n"),
                    QByteArrayLiteral("\nsetInterval(load, 30000);\n"));
        replaceOnce(
            p, QByteArrayLiteral("status(\"Naživo · \" + new Date().toLocaleTimeString(\"sk-SK\"), false);"),
            QByteArrayLiteral("status(data.zmena ? \"Zverejnené \" + data.zmena : \"Načítané \" + "
                              "new Date().toLocaleTimeString(\"sk-SK\"), false);"));
        return p;
    }();
    return page;
}
