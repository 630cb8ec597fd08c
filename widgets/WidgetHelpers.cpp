/*
 * Sets up buttons and edits, partly through a handler that lives as long as its edit.
 */
#include "widgets/WidgetHelpers.h"

#include <QLineEdit>
#include <QPushButton>

QPushButton* operationButton(const char* name, const QString& caption) {
    auto* button = named(new QPushButton(caption), name);
    button->setAutoDefault(false);
    return button;
}

void fitToDigits(QLineEdit* edit, int digits) {
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 12);
}

void upperCaseWhileTyping(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // setText moves the cursor to the end, hence the saved position. It does not emit
            // textEdited, so the handler is not entered again.
            const int pos = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(pos);
        }
    });
}
