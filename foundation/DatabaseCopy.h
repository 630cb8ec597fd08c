#pragma once

#include <QStringList>

class Prompts;

// The removable disks the database can be brought on: the root folders of mounted file systems of
// removable block devices, in mount-point order. Tests put folders of their own in its place.
class RemovableMedia {
public:
    virtual ~RemovableMedia() = default;
    virtual QStringList folders() const = 0;
};

class SystemRemovableMedia : public RemovableMedia {
public:
    QStringList folders() const override;
};

// The media the program looks at; the system's unless another was set (nullptr: the system's).
const RemovableMedia& CurrentRemovableMedia();
void SetRemovableMedia(const RemovableMedia* media);

// For each removable disk holding a database file newer than the target (a missing target counts
// as older), asks "Kopírovať databázu z externého disku?" and on Yes copies it over the target.
// Disks without the file, and failed copies, pass silently. Returns the number of copies made.
int OfferDatabaseCopies(const RemovableMedia& media, const QString& targetFile, Prompts& prompts);
