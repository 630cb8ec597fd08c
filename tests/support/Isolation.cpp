#include "tests/support/Isolation.h"

#include "foundation/DatabaseCopy.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class NoRemovableMedia : public RemovableMedia {
public:
    QStringList folders() const override { return {}; }
};

struct Isolation {
    std::string inherited;
    std::string folder;
    NoRemovableMedia noMedia;

    Isolation() {
        const char* base = std::getenv("TMPDIR");
        inherited = base && *base ? base : "/tmp";
        std::string pattern = inherited + "/kolmary-test-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("kolmary tests: no temporary folder of their own");
            std::abort();
        }
        folder = pattern;
        for (const char* name : {"TEMP", "TMP", "TMPDIR"})
            setenv(name, folder.c_str(), 1);
        SetRemovableMedia(&noMedia);
    }
    ~Isolation() {
        SetRemovableMedia(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Isolation(const Isolation&) = delete;
    Isolation& operator=(const Isolation&) = delete;
};

const Isolation isolation;

} // namespace

QString InheritedTempFolder() {
    return QString::fromLocal8Bit(isolation.inherited.c_str());
}

QString IsolatedTempFolder() {
    return QString::fromLocal8Bit(isolation.folder.c_str());
}
