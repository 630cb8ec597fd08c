#pragma once

#include "foundation/Database.h"

// The tables of an event and the script that creates them in a new database (racedata/schema.sql).
const DatabaseSchema& EventSchema();

// A connection to an event's database: a new database gets the event's tables, and one without them
// is only read.
class EventDatabase : public Database {
public:
    explicit EventDatabase(QString path = {})
        : Database(std::move(path), EventSchema()) {}
};
