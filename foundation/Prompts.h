#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Every box, question, input box and file dialog goes through this interface, so that the rules
// can ask and tell without knowing about windows, and tests can answer.
class Prompts {
public:
    enum class Icon { Information, Warning, Error, Question };
    virtual ~Prompts() = default;

    // Error box with an OK button.
    virtual void error(const QString& text) = 0;
    // Information box with an OK button.
    // Information box with an OK button; without a caption it bears the program's name.
    virtual void information(const QString& text, const QString& caption = {}) = 0;
    enum class Default { Yes, No };
    // Yes/No question; true for Yes. Enter gives the default button.
    virtual bool question(const QString& caption, const QString& text, Icon icon = Icon::Question,
                          Default defaultButton = Default::Yes) = 0;
    // Input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& initial = {}) = 0;
    // A password box: what is typed is not shown; nullopt when cancelled.
    virtual std::optional<QString> password(const QString& caption, const QString& prompt) = 0;
    // File dialogs; an empty text when cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter,
                                 const QString& initial = {}) = 0;
    virtual QString saveFileName(const QString& caption, const QString& filter,
                                 const QString& initial = {}) = 0;
    // A folder dialog; the chosen folder, or an empty text when cancelled.
    virtual QString folderName(const QString& caption, const QString& initial = {}) = 0;
    // A save dialog that offers several file types (each in Qt's form, "Textový súbor (*.txt)"), the
    // first one chosen at the start. It gives the name (empty when cancelled) exactly as confirmed, no
    // extension added, and the position of the chosen type. It does not ask before overwriting a
    // file: the caller asks.
    struct SaveChoice {
        QString fileName;
        int type = 0;
    };
    virtual SaveChoice saveFileOfType(const QString& caption, const QStringList& types,
                                      const QString& initial = {}) = 0;
    // A list of lines to choose one from, the first one chosen at the start; the position of the
    // chosen line, nullopt when cancelled.
    virtual std::optional<int> choose(const QString& caption, const QString& prompt,
                                      const QStringList& items) = 0;
};

// Answers from a script and records what was shown. Used by the tests and by the automation tool,
// where no person sits at the screen.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString kind; // "error", "information", "question", "input", "open", "save", "folder", "choose"
        QString caption;
        QString text;
        // Of a question: its icon and default button; of an input box: the text it was filled with; of a
        // file dialog: the file it proposed.
        Icon icon = Icon::Information;
        Default defaultButton = Default::Yes;
        QString initial = {};
    };

    void error(const QString& text) override;
    void information(const QString& text, const QString& caption = {}) override;
    bool question(const QString& caption, const QString& text, Icon icon = Icon::Question,
                  Default defaultButton = Default::Yes) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial = {}) override;
    // Shown as kind "password" with the prompt as its text (never the answer); answered from inputs.
    std::optional<QString> password(const QString& caption, const QString& prompt) override;
    QString openFileName(const QString& caption, const QString& filter, const QString& initial = {}) override;
    QString saveFileName(const QString& caption, const QString& filter, const QString& initial = {}) override;
    // Shown as kind "folder", the proposed folder as its initial; answered from files.
    QString folderName(const QString& caption, const QString& initial = {}) override;
    // Shown as kind "save", its types joined by ";;" as the text; answered from files and fileTypes.
    SaveChoice saveFileOfType(const QString& caption, const QStringList& types,
                              const QString& initial = {}) override;
    // Shown as kind "choose", its lines joined by "\n" as the text; answered from choices.
    std::optional<int> choose(const QString& caption, const QString& prompt,
                              const QStringList& items) override;

    // Answers are taken in order; with none left a question is answered defaultAnswer, an input box
    // is cancelled and a file dialog is cancelled.
    QList<bool> answers;
    QList<std::optional<QString>> inputs;
    QStringList files;
    // The type chosen in each dialog of saveFileOfType; the first type when none is left.
    QList<int> fileTypes;
    // The line chosen in each list; cancelled when none is left.
    QList<std::optional<int>> choices;
    bool defaultAnswer = false;
    QList<Shown> shown;

    QStringList texts(const QString& kind) const;
    void clear() { shown.clear(); }
};
