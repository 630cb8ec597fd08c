#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>

// A push button that remembers the keyboard modifiers of the click that pressed it.
class ModifierButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    Qt::KeyboardModifiers clickModifiers() const { return m_modifiers; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers m_modifiers;
};

// The race clock: drawn in its full size where its column has room, in a smaller font where the
// column is narrower (the information column beside it keeps its buttons whole), never cut off.
class ClockLabel : public QLabel {
    Q_OBJECT
public:
    ClockLabel(const QString& text, const QFont& full);
    QSize sizeHint() const override { return scaled(1.0); }
    QSize minimumSizeHint() const override { return scaled(0.5); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize scaled(double factor) const;
    void fit();

    QFont m_full;
};
