/*
 * Stands in for the person at the screen: a prompt is first appended to one record, then, if it
 * needs an answer, takes the front entry of a queue filled beforehand. Several kinds of dialog
 * share a queue, so entries must follow the order the dialogs open. An empty queue gives a
 * fallback.
 */
#include "foundation/Prompts.h"

void ScriptedPrompts::error(const QString& text) {
    shown.append({QStringLiteral("error"), {}, text});
}

void ScriptedPrompts::information(const QString& text, const QString& caption) {
    shown.append({QStringLiteral("information"), caption, text});
}

bool ScriptedPrompts::question(const QString& caption, const QString& text, Icon icon,
                               Default defaultButton) {
    shown.append({QStringLiteral("question"), caption, text, icon, defaultButton});
    // The default button is only recorded: with answers used up, a question whose default is Yes
    // still gets false unless defaultAnswer was set to true.
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

std::optional<QString> ScriptedPrompts::input(const QString& caption, const QString& prompt,
                                              const QString& initial) {
    shown.append({QStringLiteral("input"), caption, prompt, Icon::Question, Default::Yes, initial});
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.takeFirst();
}

// Draws on the same queue as input(), so a password takes its turn among the other entries; a
// nullopt entry cancels this box alone.
std::optional<QString> ScriptedPrompts::password(const QString& caption, const QString& prompt) {
    shown.append({QStringLiteral("password"), caption, prompt});
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.takeFirst();
}

QString ScriptedPrompts::openFileName(const QString& caption, const QString& filter, const QString&) {
    shown.append({QStringLiteral("open"), caption, filter});
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompts::saveFileName(const QString& caption, const QString& filter, const QString& initial) {
    shown.append({QStringLiteral("save"), caption, filter, Icon::Question, Default::Yes, initial});
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompts::folderName(const QString& caption, const QString& initial) {
    shown.append({QStringLiteral("folder"), caption, {}, Icon::Question, Default::Yes, initial});
    return files.isEmpty() ? QString() : files.takeFirst();
}

Prompts::SaveChoice ScriptedPrompts::saveFileOfType(const QString& caption, const QStringList& types,
                                                    const QString& initial) {
    shown.append({QStringLiteral("save"), caption, types.join(QLatin1String(";;")), Icon::Question,
                  Default::Yes, initial});
    SaveChoice choice;
    choice.fileName = files.isEmpty() ? QString() : files.takeFirst();
    // Taken even when the file name is empty, so a cancelled dialog also uses up an entry of
    // fileTypes.
    choice.type = fileTypes.isEmpty() ? 0 : fileTypes.takeFirst();
    return choice;
}

QStringList ScriptedPrompts::texts(const QString& kind) const {
    QStringList out;
    for (const Shown& s : shown)
        if (s.kind == kind)
            out.append(s.text);
    return out;
}

std::optional<int> ScriptedPrompts::choose(const QString& caption, const QString&, const QStringList& items) {
    shown.append({QStringLiteral("choose"), caption, items.join(QLatin1Char('\n'))});
    if (choices.isEmpty())
        return std::nullopt;
    // The entry is returned as it stands, so the script must keep it within the positions of
    // items.
    return choices.takeFirst();
}
