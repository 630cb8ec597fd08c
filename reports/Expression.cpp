/*
 * Turns the bracketed expressions of report memo texts into trees and computes them for the
 * current row and report. A memo text is split into plain pieces and expressions, and a recursive
 * descent parser builds a tree for each expression with its names still unresolved. Binding then
 * replaces the names by column, variable, special or aggregate numbers; it has to come before
 * evaluation and before asking which special names are used. Evaluation walks the bound tree
 * without changing it and fetches outside data through the Scope. Bad templates throw while
 * parsing or binding, whereas unusable data only yields 0, an empty text or an empty value.
 */
#include "reports/Expression.h"

#include "foundation/DateTime.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Report {

namespace {

// Dates beyond these many days from 1899 are no dates of a race office; they print as nothing.
constexpr double DateRange = 2.9e6;
// Expressions nest at most this deep.
constexpr int MaxDepth = 64;
// A parsed expression is at most this many nodes from its root to its farthest leaf: a long chain of
// operators ("1+1+1+...") makes a tree as deep as the chain is long, and evaluating and freeing a tree
// go down it one call per node.
constexpr int MaxHeight = 256;

// Tested before a number goes to the date formatter or to DateTime::yearOf(), so neither gets a
// NaN, an infinity or a day count outside the range. Both ends of the range are included.
bool plausibleDate(double days) {
    return std::isfinite(days) && std::fabs(days) <= DateRange;
}

// A whole number for a position or a length, kept within a range that any text allows.
int clampedInt(double v) {
    if (!std::isfinite(v))
        return 0;
    // Clamping comes before the cast, since converting a double that int cannot hold is undefined
    // in C++. The fraction is cut towards zero: 2.9 gives 2, -0.5 gives 0, and 1e12 gives
    // 1000000000.
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values

double Value::toNumber() const {
    switch (kind) {
    case Kind::Null:
        return 0;
    case Kind::Text: {
        QString t = text.trimmed();
        // A decimal comma is read like a point, so "1,5" gives 1.5. "1.234,5" becomes "1.234.5",
        // which spells no number and counts as 0.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok ? v : 0;
    }
    default:
        return number;
    }
}

// A text is true when it has at least one character, so the text '0' is true while the number 0 is
// false. An empty value is false by way of toNumber().
bool Value::toBool() const {
    if (kind == Kind::Text)
        return !text.isEmpty();
    return toNumber() != 0;
}

QString Value::toText(const FormatSettings& formats) const {
    switch (kind) {
    case Kind::Null:
        return {};
    case Kind::Text:
        return text;
    case Kind::Number:
        // The bound of 1e15 stays inside qint64 and inside the whole numbers a double holds
        // exactly, so 12.0 prints as 12 without loss. Fractions, larger numbers, NaN and
        // infinities go to formatFloat().
        if (std::isfinite(number) && std::fabs(number) < 1e15 && number == std::trunc(number))
            return QString::number(qint64(number));
        return formats.formatFloat(number);
    case Kind::Date:
        return plausibleDate(number) ? formats.formatDate(number) : QString();
    case Kind::Time:
        return plausibleDate(number) ? formats.formatTime(number) : QString();
    case Kind::DateTime:
        return plausibleDate(number) ? formats.formatDateAndTime(number) : QString();
    }
    return {};
}

// Stricter than the = of expressions: an empty value matches another empty value or an empty text
// but not the number 0, and the text '1' differs from the number 1. Numbers and dates are matched
// by number alone, whatever their kinds.
bool Value::sameAs(const Value& other) const {
    if (isNull() || other.isNull()) {
        const Value& v = isNull() ? other : *this;
        return v.isNull() || (v.isText() && v.text.isEmpty());
    }
    if (isText() || other.isText())
        return isText() && other.isText() && text == other.text;
    return number == other.number;
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

struct Node {
    // The parser never makes Field, Variable or Special nodes; bind() gets them by rewriting a
    // Name node in place. A new kind needs its own case in evaluate(), whose switch has no
    // default.
    enum class Op {
        Literal,
        Name,
        Field,
        Variable,
        Special,
        Count,
        Sum,
        Neg,
        Not,
        Add,
        Sub,
        Mul,
        Div,
        Eq,
        Ne,
        Lt,
        Gt,
        Le,
        Ge,
        And,
        Or,
        If,
        Copy,
        FormatDateTime,
        YearOf,
        Frac,
        Coalesce,
        IsNull,
    };
    explicit Node(Op o)
        : op(o) {}
    Op op;
    int height = 1; // nodes from this one down to its farthest leaf
    Value value;    // Literal; Coalesce: its second argument as written
    QString name;   // Name; Count: the band
    // Filled in by bind(): the column of a Field, the number of a Variable, the enumerator of a
    // Special, the aggregate id of a Count or Sum. Other kinds leave it at -1.
    int index = -1;
    // Operands in the order written. The parser fixes their number for each kind, and evaluate()
    // relies on that when it indexes them. Empty for Sum, whose operand moves to inner.
    std::vector<std::unique_ptr<Node>> args;
    std::unique_ptr<Expression> inner; // Sum: the summed expression
};

namespace {

using Op = Node::Op;

// One method for each level of precedence, from loosest to tightest: or, and, not, comparisons, +
// and -, * and /, signs, operands. They share m_pos, which moves on as text is consumed. A failure
// leaves by exception, and the unique_ptrs free the nodes built so far.
class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text) {}

    std::unique_ptr<Node> parseAll() {
        auto root = parseOr(0);
        skipBlanks();
        // parseOr() returns at the first thing it cannot continue with, so leftovers have to be
        // refused here. "1 2" would otherwise pass as 1, and "a<b<c" as a<b, because comparisons
        // do not chain.
        if (m_pos < m_text.size())
            fail(QStringLiteral("neočakávaný znak \"%1\"").arg(m_text.at(m_pos)));
        return root;
    }

private:
    // m_pos counts from 0, the message from 1. It tells where reading stopped, which can be past
    // the cause: an unknown function is reported after its opening parenthesis.
    [[noreturn]] void fail(const QString& what) const {
        throw ExpressionError{
            QStringLiteral("chyba vo výraze \"%1\" na pozícii %2: %3").arg(m_text).arg(m_pos + 1).arg(what)};
    }

    void skipBlanks() {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    // Skips blanks even when the symbol is not there, so a failed try can still move m_pos. It
    // matches a prefix only: "<" is also found at the start of "<=".
    bool peek(QLatin1String symbol) {
        skipBlanks();
        return m_text.mid(m_pos, symbol.size()) == symbol;
    }

    bool accept(QLatin1String symbol) {
        if (!peek(symbol))
            return false;
        m_pos += symbol.size();
        return true;
    }

    void expect(QLatin1String symbol) {
        if (!accept(symbol))
            fail(m_pos >= m_text.size() ? QStringLiteral("chýba \"%1\"").arg(symbol)
                                        : QStringLiteral("očakáva sa \"%1\"").arg(symbol));
    }

    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identPart(QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
    }

    // A keyword (and, or, not) followed by something that cannot continue a name.
    bool acceptWord(QLatin1String word) {
        skipBlanks();
        const qsizetype end = m_pos + word.size();
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        // Keeps a name such as "notes" whole; without this test parseNot() would read it as not
        // applied to "es".
        if (end < m_text.size() && identPart(m_text.at(end)))
            return false;
        m_pos = end;
        return true;
    }

    // A pair of parentheses costs eight levels: parseOr() at 0 leads to parsePrimary() at 7, and
    // the inner parseOr() starts at 8. Seven nested pairs pass, with the innermost operand at 63;
    // an eighth fails when parseNot() is entered at 66. A sign or a not costs one level. This
    // bounds the parser's own recursion, whereas MaxHeight bounds the finished tree.
    void enter(int depth) const {
        if (depth > MaxDepth)
            fail(QStringLiteral("výraz je príliš vnorený"));
    }

    std::unique_ptr<Node> binary(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) const {
        auto n = std::make_unique<Node>(op);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return grown(std::move(n));
    }

    // A node whose arguments are in place: its height, which must stay within MaxHeight.
    std::unique_ptr<Node> grown(std::unique_ptr<Node> n) const {
        // Arguments are finished before their parent, so looking one level down is enough. In
        // "1+1+1" the heights are 1 for a literal, 2 for the first sum and 3 for the second; a
        // chain of 256 ones passes and one of 257 is refused.
        for (const auto& arg : n->args)
            n->height = std::max(n->height, arg->height + 1);
        if (n->height > MaxHeight)
            fail(QStringLiteral("výraz je príliš dlhý"));
        return n;
    }

    // Groups from the left: "a or b or c" becomes (a or b) or c. The loop reads each further
    // operand at the same depth, so a long chain is stopped by the height limit in grown(), not by
    // enter(). The other chained operators work the same way.
    std::unique_ptr<Node> parseOr(int depth) {
        enter(depth);
        auto left = parseAnd(depth + 1);
        while (acceptWord(QLatin1String("or")))
            left = binary(Op::Or, std::move(left), parseAnd(depth + 1));
        return left;
    }

    std::unique_ptr<Node> parseAnd(int depth) {
        auto left = parseNot(depth + 1);
        while (acceptWord(QLatin1String("and")))
            left = binary(Op::And, std::move(left), parseNot(depth + 1));
        return left;
    }

    // Sits above the comparisons, so "not a = b" means not (a = b).
    std::unique_ptr<Node> parseNot(int depth) {
        enter(depth);
        if (acceptWord(QLatin1String("not"))) {
            auto n = std::make_unique<Node>(Op::Not);
            n->args.push_back(parseNot(depth + 1));
            return grown(std::move(n));
        }
        return parseComparison(depth + 1);
    }

    std::unique_ptr<Node> parseComparison(int depth) {
        auto left = parseAdditive(depth + 1);
        const std::pair<const char*, Op> ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                                                  {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
        // Symbols of two characters are tried first; otherwise "<=" would be taken as "<" and the
        // "=" left over as the start of an operand.
        for (const auto& [symbol, op] : ops)
            if (accept(QLatin1String(symbol)))
                return binary(op, std::move(left), parseAdditive(depth + 1));
        return left;
    }

    std::unique_ptr<Node> parseAdditive(int depth) {
        auto left = parseMultiplicative(depth + 1);
        for (;;) {
            if (accept(QLatin1String("+")))
                left = binary(Op::Add, std::move(left), parseMultiplicative(depth + 1));
            else if (accept(QLatin1String("-")))
                left = binary(Op::Sub, std::move(left), parseMultiplicative(depth + 1));
            else
                return left;
        }
    }

    std::unique_ptr<Node> parseMultiplicative(int depth) {
        auto left = parseUnary(depth + 1);
        for (;;) {
            if (accept(QLatin1String("*")))
                left = binary(Op::Mul, std::move(left), parseUnary(depth + 1));
            else if (accept(QLatin1String("/")))
                left = binary(Op::Div, std::move(left), parseUnary(depth + 1));
            else
                return left;
        }
    }

    // A sign binds tighter than * and /, so "-2*3" is (-2)*3. A leading plus leaves no node in the
    // tree.
    std::unique_ptr<Node> parseUnary(int depth) {
        enter(depth);
        if (accept(QLatin1String("-"))) {
            auto n = std::make_unique<Node>(Op::Neg);
            n->args.push_back(parseUnary(depth + 1));
            return grown(std::move(n));
        }
        if (accept(QLatin1String("+")))
            return parseUnary(depth + 1);
        return parsePrimary(depth + 1);
    }

    std::unique_ptr<Node> parsePrimary(int depth) {
        enter(depth);
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("neočakávaný koniec výrazu"));
        // Stays valid for the tests further down, because the blanks are already skipped and
        // accept() moves on only when it matches.
        const QChar c = m_text.at(m_pos);
        if (accept(QLatin1String("("))) {
            auto n = parseOr(depth + 1);
            expect(QLatin1String(")"));
            return n;
        }
        // A name in brackets inside an expression: [d_narodenia].
        if (accept(QLatin1String("["))) {
            auto n = parseOr(depth + 1);
            expect(QLatin1String("]"));
            return n;
        }
        if (c == QLatin1Char('\''))
            return parseText();
        if (c.isDigit() ||
            (c == QLatin1Char('.') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1).isDigit()))
            return parseNumber();
        if (identStart(c))
            return parseName(depth);
        fail(QStringLiteral("neočakávaný znak \"%1\"").arg(c));
    }

    std::unique_ptr<Node> parseText() {
        ++m_pos; // the opening quote
        QString out;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("neukončený text"));
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('\'')) {
                // m_pos already stands after the quote just read. In 'it''s' the second quote is
                // directly followed by a third, so one quote goes into the text and reading
                // continues; otherwise the text ends here.
                if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                    out += c;
                    ++m_pos;
                    continue;
                }
                break;
            }
            out += c;
        }
        auto n = std::make_unique<Node>(Op::Literal);
        n->value = Value::fromText(out);
        return n;
    }

    std::unique_ptr<Node> parseNumber() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
            ++m_pos;
        bool ok = false;
        const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("chybné číslo \"%1\"").arg(m_text.mid(start, m_pos - start)));
        auto n = std::make_unique<Node>(Op::Literal);
        n->value = Value::fromNumber(v);
        return n;
    }

    std::unique_ptr<Node> parseName(int depth) {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && identPart(m_text.at(m_pos)))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        // An opening parenthesis, even after blanks, makes the name a function. Other names keep
        // their spelling and are looked up in bind().
        if (!peek(QLatin1String("("))) {
            auto n = std::make_unique<Node>(Op::Name);
            n->name = name;
            return n;
        }
        accept(QLatin1String("("));
        const QString fn = name.toLower();
        // Coalesce and count are handled ahead of the table because they do not take plain
        // expressions throughout: one keeps its second argument as raw text, the other takes the
        // name of a band.
        if (fn == QLatin1String("coalesce"))
            return parseCoalesce(depth);
        if (fn == QLatin1String("count")) {
            skipBlanks();
            const qsizetype bandStart = m_pos;
            while (m_pos < m_text.size() && identPart(m_text.at(m_pos)))
                ++m_pos;
            if (m_pos == bandStart)
                fail(QStringLiteral("funkcia count potrebuje názov pásma"));
            auto n = std::make_unique<Node>(Op::Count);
            n->name = m_text.mid(bandStart, m_pos - bandStart);
            expect(QLatin1String(")"));
            return n;
        }
        struct Function {
            const char* name;
            Op op;
            int arity;
        };
        // Names must be in lower case, as they are compared with the lowered fn. The arity given
        // here is what evaluate() depends on when it indexes the arguments.
        static const Function functions[] = {
            {"if", Op::If, 3},         {"copy", Op::Copy, 3}, {"formatdatetime", Op::FormatDateTime, 2},
            {"yearof", Op::YearOf, 1}, {"frac", Op::Frac, 1}, {"sum", Op::Sum, 1},
            {"isnull", Op::IsNull, 1},
        };
        const Function* f = nullptr;
        for (const Function& candidate : functions)
            if (fn == QLatin1String(candidate.name))
                f = &candidate;
        if (!f)
            fail(QStringLiteral("neznáma funkcia \"%1\"").arg(name));
        auto n = std::make_unique<Node>(f->op);
        skipBlanks();
        const qsizetype argsStart = m_pos;
        if (!peek(QLatin1String(")"))) {
            do
                n->args.push_back(parseOr(depth + 1));
            while (accept(QLatin1String(",")));
        }
        const qsizetype argsEnd = m_pos;
        expect(QLatin1String(")"));
        if (int(n->args.size()) != f->arity)
            fail(QStringLiteral("funkcia %1 potrebuje %2 %3")
                     .arg(name)
                     .arg(f->arity)
                     .arg(f->arity == 1 ? QStringLiteral("argument") : QStringLiteral("argumenty")));
        // Has to run while the operand of a sum is still in args. The node then keeps a height
        // that includes the summed tree after args is emptied, and enclosing nodes count it too.
        n = grown(std::move(n));
        if (f->op == Op::Sum) {
            // The summed expression is evaluated for every printed row, apart from the memo.
            n->inner = std::make_unique<Expression>(std::move(n->args.front()),
                                                    m_text.mid(argsStart, argsEnd - argsStart).trimmed());
            n->args.clear();
        }
        return n;
    }

    // COALESCE(first, second): the second argument is kept as written, up to the closing parenthesis.
    std::unique_ptr<Node> parseCoalesce(int depth) {
        auto n = std::make_unique<Node>(Op::Coalesce);
        n->args.push_back(parseOr(depth + 1));
        expect(QLatin1String(","));
        const qsizetype start = m_pos;
        int nesting = 0;
        bool quoted = false;
        // Commas do not separate anything here. For "COALESCE(X, a(b))" nesting goes 0, 1, 0, the
        // last parenthesis ends the scan, and "a(b)" is stored. A doubled quote flips quoted twice
        // and so changes nothing.
        for (; m_pos < m_text.size(); ++m_pos) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (quoted)
                continue;
            else if (c == QLatin1Char('(') || c == QLatin1Char('['))
                ++nesting;
            else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
                if (nesting == 0)
                    break;
                --nesting;
            }
        }
        if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char(')'))
            fail(QStringLiteral("chýba \")\""));
        n->value = Value::fromText(m_text.mid(start, m_pos - start).trimmed());
        ++m_pos;
        return grown(std::move(n));
    }

    // A reference, not a copy: the text has to outlive the parser.
    const QString& m_text;
    qsizetype m_pos = 0;
};

// Yields the number 1 or 0. A text next to a number is compared by value if it spells one, so
// '1,5' equals 1.5. Two texts are compared as texts, which puts '10' before '9'. An empty value
// counts as an empty text next to a text and as 0 otherwise.
Value compare(Op op, const Value& a, const Value& b) {
    int order = 0;
    if (a.isText() || b.isText()) {
        // A text against a number compares as numbers when the text spells one.
        const Value& t = a.isText() ? a : b;
        const Value& o = a.isText() ? b : a;
        bool numeric = false;
        if (!o.isText() && !o.isNull()) {
            QString s = t.text.trimmed();
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            s.toDouble(&numeric);
        }
        if (numeric) {
            const double x = a.toNumber(), y = b.toNumber();
            order = x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const QString x = a.isText() ? a.text : QString();
            const QString y = b.isText() ? b.text : QString();
            order = QString::compare(x, y);
        }
    } else {
        const double x = a.toNumber(), y = b.toNumber();
        order = x < y ? -1 : (x > y ? 1 : 0);
    }
    bool r = false;
    switch (op) {
    case Op::Eq:
        r = order == 0;
        break;
    case Op::Ne:
        r = order != 0;
        break;
    case Op::Lt:
        r = order < 0;
        break;
    case Op::Gt:
        r = order > 0;
        break;
    case Op::Le:
        r = order <= 0;
        break;
    case Op::Ge:
        r = order >= 0;
        break;
    default:
        break;
    }
    return Value::fromNumber(r ? 1 : 0);
}

// Computes a node from its arguments, each evaluated when its case asks for it. The recursion goes
// no deeper than MaxHeight, which the parser has enforced.
Value evaluate(const Node& n, const Scope& s) {
    auto arg = [&](int i) {
        return evaluate(*n.args[size_t(i)], s);
    };
    switch (n.op) {
    case Op::Literal:
        return n.value;
    case Op::Name:
        return {}; // unbound: never evaluated, bind() refuses it
    case Op::Field:
        return s.field(n.index);
    case Op::Variable:
        return s.variable(n.index);
    case Op::Special:
        return s.special(Special(n.index));
    case Op::Count:
    case Op::Sum:
        // Counts and sums are read back by id and not computed here. Both kinds of id go to the
        // same call, so a Names and its Scope must number them in one common range.
        return s.aggregate(n.index);
    case Op::Neg: {
        const Value v = arg(0);
        return v.isNull() ? v : Value::fromNumber(-v.toNumber());
    }
    case Op::Not:
        return Value::fromNumber(arg(0).toBool() ? 0 : 1);
    case Op::Add: {
        const Value a = arg(0), b = arg(1);
        // One text is enough to turn + into joining: 1+'2' gives "12", with the number written as
        // toText() shows it. Without a text the result is a plain number, so a date plus 1 no
        // longer prints as a date.
        if (a.isText() || b.isText())
            return Value::fromText(a.toText(s.formats()) + b.toText(s.formats()));
        if (a.isNull() && b.isNull())
            return {};
        return Value::fromNumber(a.toNumber() + b.toNumber());
    }
    case Op::Sub:
    case Op::Mul:
    case Op::Div: {
        const Value a = arg(0), b = arg(1);
        // Only two empty operands give an empty result; a single one counts as 0, so an empty
        // value minus 5 is -5. Texts are taken as the numbers they spell.
        if (a.isNull() && b.isNull())
            return {};
        const double x = a.toNumber(), y = b.toNumber();
        if (n.op == Op::Sub)
            return Value::fromNumber(x - y);
        if (n.op == Op::Mul)
            return Value::fromNumber(x * y);
        return y == 0 ? Value() : Value::fromNumber(x / y);
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge:
        return compare(n.op, arg(0), arg(1));
    case Op::And:
        // The second operand is evaluated only if the first is true; for or, only if the first is
        // false. The result is 1 or 0, not one of the operands.
        return Value::fromNumber(arg(0).toBool() && arg(1).toBool() ? 1 : 0);
    case Op::Or:
        return Value::fromNumber(arg(0).toBool() || arg(1).toBool() ? 1 : 0);
    case Op::If:
        // Only the chosen branch is evaluated, and its value keeps its kind, so a date still
        // prints as a date.
        return arg(0).toBool() ? arg(1) : arg(2);
    case Op::Copy: {
        // As Pascal's copy: count characters from the 1-based start; a start before 1 counts from 1.
        const QString text = arg(0).toText(s.formats());
        const int start = std::max(1, clampedInt(arg(1).toNumber()));
        const int count = std::max(0, clampedInt(arg(2).toNumber()));
        // Position 1 is index 0 in QString: copy('abcdef', 2, 3) takes mid(1, 3), which is "bcd".
        // A start past the end gives an empty text, and a count that is too long stops at the end.
        return Value::fromText(start > text.size() ? QString() : text.mid(start - 1, count));
    }
    case Op::FormatDateTime: {
        const QString mask = arg(0).toText(s.formats());
        const double v = arg(1).toNumber();
        // An empty value arrives as 0 and is formatted as day 0, unlike in yearof below.
        return Value::fromText(plausibleDate(v) ? s.formats().formatDateTime(mask, v) : QString());
    }
    case Op::YearOf: {
        // A missing date has no year (not the year of day 0).
        const Value v = arg(0);
        if (v.isNull() || !plausibleDate(v.toNumber()))
            return {};
        return Value::fromNumber(DateTime::yearOf(v.toNumber()));
    }
    case Op::Frac: {
        const double v = arg(0).toNumber();
        // The sign is kept, since trunc() cuts towards zero: 2.75 gives 0.75 and -1.25 gives
        // -0.25. The result is a number, not a time.
        return Value::fromNumber(std::isfinite(v) ? v - std::trunc(v) : 0);
    }
    case Op::Coalesce: {
        Value v = arg(0);
        // Only a missing value is replaced; an empty text or a 0 is returned as it is.
        return v.isNull() ? n.value : v;
    }
    case Op::IsNull:
        return Value::fromNumber(arg(0).isNull() ? 1 : 0);
    }
    return {};
}

// Finds only names that bind() has already turned into Special nodes; before that the answer is
// false. Summed expressions are searched through inner, as they are no longer in args.
bool uses(const Node& n, Special which) {
    if (n.op == Op::Special && n.index == int(which))
        return true;
    if (n.inner && n.inner->uses(which))
        return true;
    for (const auto& a : n.args)
        if (uses(*a, which))
            return true;
    return false;
}

// Resolves the tree from the leaves up and writes the results into the nodes. Names already
// resolved are skipped on a second call, but counts and sums are requested from names again. After
// an exception the tree may be partly bound.
void bind(Node& n, Expression::Names& names) {
    for (auto& a : n.args)
        bind(*a, names);
    if (n.op == Op::Sum) {
        // The operand is bound first, so that sumOf() receives an expression that can be
        // evaluated.
        n.inner->bind(names);
        n.index = names.sumOf(*n.inner);
        return;
    }
    if (n.op == Op::Count) {
        n.index = names.countOf(n.name);
        if (n.index < 0)
            throw ExpressionError{QStringLiteral("pásmo \"%1\" neexistuje").arg(n.name)};
        return;
    }
    if (n.op != Op::Name)
        return;
    const QString upper = n.name.toUpper();
    const std::pair<const char*, Special> specials[] = {{"PAGE#", Special::Page},
                                                        {"TOTALPAGES", Special::TotalPages},
                                                        {"DATE", Special::Date},
                                                        {"TIME", Special::Time}};
    // The special names win over variables, and variables over columns: a column called DATE
    // cannot be reached by that name.
    for (const auto& [name, which] : specials) {
        if (upper == QLatin1String(name)) {
            n.op = Op::Special;
            n.index = int(which);
            return;
        }
    }
    if (const int v = names.variable(n.name); v >= 0) {
        n.op = Op::Variable;
        n.index = v;
        return;
    }
    if (const int c = names.column(n.name); c >= 0) {
        n.op = Op::Field;
        n.index = c;
        return;
    }
    throw ExpressionError{QStringLiteral("neznámy názov \"%1\"").arg(n.name)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Expressions

Expression::Expression() = default;
// Defaulted here and not in the header because destroying or moving the unique_ptr needs the
// complete Node type.
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression::Expression(std::unique_ptr<Node> root, QString text)
    : m_root(std::move(root))
    , m_text(std::move(text)) {}

Expression Expression::parse(const QString& text) {
    if (text.trimmed().isEmpty())
        throw ExpressionError{QStringLiteral("prázdny výraz")};
    // The parser refers to the caller's text, which lives until this function returns; the
    // expression then takes a QString of its own.
    Parser parser(text);
    return Expression(parser.parseAll(), text);
}

Value Expression::evaluate(const Scope& scope) const {
    // The qualified name is needed, since the member function hides the free one. An expression
    // without a tree, whether default-constructed or moved from, gives an empty value.
    return m_root ? Report::evaluate(*m_root, scope) : Value();
}

bool Expression::uses(Special which) const {
    return m_root && Report::uses(*m_root, which);
}

void Expression::bind(Names& names) {
    if (m_root)
        Report::bind(*m_root, names);
}

// ---------------------------------------------------------------------------------------------
// Memo texts

MemoText MemoText::parse(const QString& text) {
    // Quotes and closing brackets have a meaning only inside an expression; in plain text they are
    // ordinary characters. Empty brackets throw, because Expression::parse() refuses a blank text.
    MemoText memo;
    QString plain;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            plain += c;
            ++i;
            continue;
        }
        // The matching bracket, past nested brackets and quoted texts.
        qsizetype j = i + 1;
        int nesting = 0;
        bool quoted = false;
        for (; j < text.size(); ++j) {
            const QChar d = text.at(j);
            if (d == QLatin1Char('\''))
                quoted = !quoted;
            else if (quoted)
                continue;
            else if (d == QLatin1Char('['))
                ++nesting;
            else if (d == QLatin1Char(']')) {
                if (nesting == 0)
                    break;
                --nesting;
            }
        }
        if (j >= text.size())
            throw ExpressionError{QStringLiteral("chýba \"]\" v texte \"%1\"").arg(text)};
        if (!plain.isEmpty())
            memo.m_parts.append({plain, nullptr});
        plain.clear();
        memo.m_parts.append(
            {QString(), std::make_shared<Expression>(Expression::parse(text.mid(i + 1, j - i - 1)))});
        // Goes on after the closing bracket. For "a[b]c", i is 1 and j is 3, so mid(2, 1) gives
        // "b" and reading resumes at 4 with "c".
        i = j + 1;
    }
    if (!plain.isEmpty())
        memo.m_parts.append({plain, nullptr});
    return memo;
}

QString MemoText::evaluate(const Scope& scope) const {
    // A text of one part is returned directly, with the same result as the loop below. A memo
    // without parts gives an empty text.
    if (m_parts.size() == 1)
        return m_parts.first().expression
                   ? m_parts.first().expression->evaluate(scope).toText(scope.formats())
                   : m_parts.first().text;
    QString out;
    for (const Part& p : m_parts)
        out += p.expression ? p.expression->evaluate(scope).toText(scope.formats()) : p.text;
    return out;
}

bool MemoText::uses(Special which) const {
    for (const Part& p : m_parts)
        if (p.expression && p.expression->uses(which))
            return true;
    return false;
}

// Copies of a memo share their expressions through the shared_ptr, so binding one copy binds the
// others as well.
void MemoText::bind(Expression::Names& names) {
    for (Part& p : m_parts)
        if (p.expression)
            p.expression->bind(names);
}

// Even a blank beside the brackets makes a second part and so gives null, as does a single plain
// part, whose pointer is null. The memo keeps ownership of the result.
const Expression* MemoText::soleExpression() const {
    return m_parts.size() == 1 ? m_parts.first().expression.get() : nullptr;
}

} // namespace Report
