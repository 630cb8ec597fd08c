#pragma once

#include <QString>
#include <exception>

// A refused operation. The message is the exact Slovak text shown to the operator in an error box.
class KolmaryError : public std::exception {
public:
    explicit KolmaryError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An error reported by the database engine. The message tells the operator in Slovak what happened
// (the engine's own text follows on a detail line); engineText() is the engine's text alone.
class DatabaseError : public KolmaryError {
public:
    DatabaseError(QString message, int code, QString engineText = {})
        : KolmaryError(std::move(message))
        , m_code(code)
        , m_engineText(engineText.isNull() ? this->message() : std::move(engineText)) {}
    int code() const noexcept { return m_code; }
    const QString& engineText() const noexcept { return m_engineText; }

private:
    int m_code;
    QString m_engineText;
};
