/*
 * Both values come from the virtual now(), so a substituted clock governs them too.
 */
#include "foundation/Clock.h"

#include "foundation/DateTime.h"

double Clock::nowValue() const {
    return DateTime::fromDateTime(now());
}

double Clock::today() const {
    return DateTime::fromDate(now().date());
}
