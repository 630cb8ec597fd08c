#pragma once

#include <QLatin1String>

class QLineEdit;

// Small helpers every window uses while it builds its controls.

// Gives a control, menu or action the object name it is known by and hands it back, so that it can
// be created, named and stored in one line.
template <class W> W* named(W* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

// Letters typed into the edit turn upper case as they are typed; the cursor stays where it was.
void upperCaseWhileTyping(QLineEdit* edit);
