// libFuzzer target: a report template on any text, the memo texts and expressions in it, and the bytes
// as one memo text of their own. Whatever is taken is bound to names and evaluated on a row: a fault
// is a KolmaryError or an ExpressionError, never a crash, however deep or long an expression.

#include "foundation/KolmaryError.h"
#include "reports/Expression.h"
#include "reports/ReportTemplate.h"

#include <cstdint>

namespace {

// Takes arbitrary text through parse, bind and evaluate, with Names answering the lookups of
// binding and Row those of evaluation, both with fixed results. The entry point tries the whole
// input as one memo, then parses it as a template and passes its band conditions, memo texts and
// assignments to the two helpers.
class Names : public Report::Expression::Names {
public:
    // The length of the name picks the answer: a remainder of 3 gives -1, others 0, 1 or 2. So a
    // name of two characters is column 2 and one of three has no column.
    int column(const QString& name) const override {
        return name.size() % 4 == 3 ? -1 : int(name.size() % 4);
    }
    int variable(const QString& name) const override { return name.startsWith(QLatin1Char('v')) ? 0 : -1; }
    int countOf(const QString& band) override { return band.isEmpty() ? -1 : 1; }
    int sumOf(const Report::Expression&) override { return 2; }
};

class Row : public Report::Scope {
public:
    Report::Value field(int column) const override {
        // Columns 0 to 2, all that Names::column can give, hold a text, a number and a date, so
        // one expression can mix types.
        switch (column) {
        case 0:
            return Report::Value::fromText(QStringLiteral("Novák"));
        case 1:
            return Report::Value::fromNumber(0.0123);
        case 2:
            return Report::Value::fromDateTime(Report::Value::Kind::Date, 31000);
        default:
            return Report::Value::null();
        }
    }
    Report::Value variable(int) const override { return Report::Value::fromNumber(7); }
    Report::Value special(Report::Special) const override { return Report::Value::fromNumber(1); }
    Report::Value aggregate(int id) const override { return Report::Value::fromNumber(id); }
    const FormatSettings& formats() const override { return m_formats; }

private:
    FormatSettings m_formats = FormatSettings::slovak();
};

// Catches its own errors, so a refused memo does not end the caller's loop over the remaining
// memos.
void tryMemo(const QString& text) {
    try {
        Report::MemoText memo = Report::MemoText::parse(text);
        Names names;
        memo.bind(names);
        (void)memo.evaluate(Row());
        (void)memo.uses(Report::Special::TotalPages);
    } catch (const Report::ExpressionError&) {
    } catch (const KolmaryError&) {
    }
}

void tryExpression(const QString& text) {
    try {
        Report::Expression expression = Report::Expression::parse(text);
        Names names;
        expression.bind(names);
        (void)expression.evaluate(Row());
    } catch (const Report::ExpressionError&) {
    } catch (const KolmaryError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    tryMemo(text);
    try {
        // A refused template skips the loops below, but the text has already been tried as a memo.
        const Report::Template report = Report::Template::parse(QStringLiteral("fuzz"), text);
        for (const Report::Band& band : report.bands()) {
            if (!band.condition.isEmpty())
                tryMemo(band.condition);
            for (const Report::Memo& memo : band.memos) {
                tryMemo(memo.text);
                if (!memo.assignExpression.isEmpty())
                    tryExpression(memo.assignExpression);
            }
        }
    } catch (const KolmaryError&) {
    }
    return 0;
}
