#pragma once

#include <QLatin1String>

class QLineEdit;
class QPushButton;
class QString;

// Small helpers every window uses while it builds its controls.

// Gives a control, menu or action the object name it is known by and hands it back, so that it can
// be created, named and stored in one line.
template <class W> W* named(W* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

// A named button of a page of a dialog that runs an operation: Enter typed into an edit of the dialog
// does not press it, only a click does.
QPushButton* operationButton(const char* name, const QString& caption);

// Makes a short number edit as wide as the given count of digits and its frame, and no wider.
void fitToDigits(QLineEdit* edit, int digits);

// Letters typed into the edit turn upper case as they are typed; the cursor stays where it was.
void upperCaseWhileTyping(QLineEdit* edit);
