/*
 * Two widgets for the clock panel: a button that notes the modifiers held during a click, and a
 * label that shrinks its font to its width.
 */
#include "timing/ui/ClockControls.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

void ModifierButton::mouseReleaseEvent(QMouseEvent* event) {
    // Stored before the base class runs, because that call emits clicked and its slots read
    // clickModifiers.
    m_modifiers = event->modifiers();
    QPushButton::mouseReleaseEvent(event);
}

void ModifierButton::keyPressEvent(QKeyEvent* event) {
    m_modifiers = event->modifiers();
    QPushButton::keyPressEvent(event);
}

ClockLabel::ClockLabel(const QString& text, const QFont& full)
    : QLabel(text)
    , m_full(full) {
    setFont(full);
}

void ClockLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

QSize ClockLabel::scaled(double factor) const {
    // Measured with the full font, not the current one; otherwise a shrunken clock would ask for
    // less room and stay small.
    const QFontMetrics metrics(m_full);
    const int margins = 2 * margin() + contentsMargins().left() + contentsMargins().right() + 4;
    return {int(metrics.horizontalAdvance(text()) * factor) + margins,
            metrics.height() + 2 * margin() + contentsMargins().top() + contentsMargins().bottom()};
}

void ClockLabel::fit() {
    const int room = contentsRect().width() - 2 * margin();
    QFont font = m_full;
    int size = m_full.pixelSize();
    // Goes down a pixel at a time and stops at 8, even if the text is still too wide.
    while (size > 8 && QFontMetrics(font).horizontalAdvance(text()) > room)
        font.setPixelSize(--size);
    if (font != this->font())
        setFont(font);
}
