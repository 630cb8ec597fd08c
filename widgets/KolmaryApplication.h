#pragma once

#include <QApplication>

class Prompts;

// The application object. It is the one place where an error that escapes an event handler ends:
// the message is shown in an error box and the program carries on.
class KolmaryApplication : public QApplication {
    Q_OBJECT
public:
    KolmaryApplication(int& argc, char** argv);

    // Loads Qt's own Slovak texts (file dialogs, standard buttons, context menus of edits) from
    // Qt's translations folder. False when they are not installed; Qt's texts stay English then.
    bool loadQtTranslations();

    void setPrompts(Prompts* prompts) { m_prompts = prompts; }
    Prompts* prompts() const { return m_prompts; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text in the error box. An error raised while the box is up (its own event loop
    // runs the other handlers) is only logged, so that errors cannot pile up boxes without end.
    void reportError(const QString& text);

    // Whether a window is being shown just now: a box opened in the middle of it would run the event
    // loop while the window's children are being shown, so a notice waits until the show is over.
    bool showing() const { return m_showing > 0; }

private:
    Prompts* m_prompts = nullptr;
    bool m_reporting = false;
    int m_showing = 0;
};
