#pragma once

#include "foundation/FormatSettings.h"

#include <QString>
#include <QVector>
#include <memory>

// The expressions of report memos: "[PRIEZVISKO]", "[if(CAS=0, '', copy(formatdatetime('h:nn:ss.zzz',
// CAS),1,9))]". A small language: numbers, 'texts' (a quote doubled inside), names of row columns and
// report variables, PAGE#, TOTALPAGES, DATE and TIME, the operators + - * / = <> < > <= >= and, or,
// not, brackets or parentheses for grouping, and the functions if, copy, formatdatetime, yearof, frac,
// COALESCE, isnull (1 for a missing value, 0 for any other, a 0 included), count(Band) and
// sum(expression). Names and functions ignore letter case.
//
// Expressions come from report templates only: a value read from a row is never parsed again, so a
// name with brackets in it stays plain text. Evaluation never fails on data: an empty value counts as
// 0 (or as an empty text next to a text), a division by zero and a date out of range give an empty
// value.
namespace Report {

struct Value {
    enum class Kind { Null, Number, Text, Date, Time, DateTime };
    Kind kind = Kind::Null;
    double number = 0; // Number and the date-time kinds: days since 1899-12-30
    QString text;

    static Value null() { return {}; }
    static Value fromNumber(double n) { return {Kind::Number, n, {}}; }
    static Value fromText(QString t) { return {Kind::Text, 0, std::move(t)}; }
    static Value fromDateTime(Kind kind, double n) { return {kind, n, {}}; }

    bool isNull() const { return kind == Kind::Null; }
    bool isText() const { return kind == Kind::Text; }
    // The number; an empty value counts as 0, a text as the number it spells or 0.
    double toNumber() const;
    bool toBool() const;
    // As a memo shows it: whole numbers as digits, other numbers in general format, dates and times
    // in the forms of the locale, an empty value as nothing.
    QString toText(const FormatSettings& formats) const;
    // Whether two values put a row into the same group.
    bool sameAs(const Value& other) const;
};

enum class Special { Page, TotalPages, Date, Time };

// What the names of an expression stand for while it is evaluated.
class Scope {
public:
    virtual ~Scope() = default;
    virtual Value field(int column) const = 0;
    virtual Value variable(int index) const = 0;
    virtual Value special(Special which) const = 0;
    virtual Value aggregate(int id) const = 0;
    virtual const FormatSettings& formats() const = 0;
};

struct Node;

// A parsed expression.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Throws ExpressionError when the text is no expression.
    static Expression parse(const QString& text);
    const QString& text() const { return m_text; }
    Value evaluate(const Scope& scope) const;
    // Whether it uses a special name (TOTALPAGES is only known once every page is laid out).
    bool uses(Special which) const;

    // Resolves the names once the row source and the report are known; throws ExpressionError for
    // a name that stands for nothing.
    class Names {
    public:
        virtual ~Names() = default;
        virtual int column(const QString& name) const = 0;   // -1 when none
        virtual int variable(const QString& name) const = 0; // -1 when none
        // An aggregate over the rows of the master data band: the number of printed rows of a band
        // (-1 when there is no such band), or the sum of an expression over them.
        virtual int countOf(const QString& band) = 0;
        virtual int sumOf(const Expression& expression) = 0;
    };
    void bind(Names& names);

    // For the parser: a parsed tree and the text it came from.
    Expression(std::unique_ptr<Node> root, QString text);

private:
    std::unique_ptr<Node> m_root;
    QString m_text;
};

struct ExpressionError {
    QString message;
};

// A memo's text: plain text with [expressions] in it.
class MemoText {
public:
    // Throws ExpressionError for an unclosed bracket or a bad expression.
    static MemoText parse(const QString& text);
    QString evaluate(const Scope& scope) const;
    bool uses(Special which) const;
    void bind(Expression::Names& names);
    // The one expression when the text is nothing else, otherwise null.
    const Expression* soleExpression() const;

private:
    struct Part {
        QString text;
        std::shared_ptr<Expression> expression; // null for plain text
    };
    QVector<Part> m_parts;
};

} // namespace Report
