#pragma once
// Filter texts of datasets.
//
// Grammar (keywords in any letter case):
//   expr       := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' expr ')' | comparison
//   comparison := operand op operand | operand IS [NOT] NULL
//   op         := '=' | '<>' | '!=' | '<' | '>' | '<=' | '>='
//   operand    := field | [field name] | integer | float | 'text' ('' inside
//                 for a quote) | TRUE | FALSE | NULL
// At least one side of a comparison is a field; a text field is not compared
// with a number field. "= NULL" and "<> NULL" test for null. A literal is
// converted to the type of the field it is compared with (a number against an
// integer field keeps its value: "LNr > 1.5"). Comparisons with null are
// unknown, as in SQL: "not (KatNr = 3)" does not pass a row whose KatNr is null.
//
// The parsed filter is evaluated either in C++ on a row of values or turned
// into an SQL condition whose values are bound parameters.

#include "platform/db/TableDef.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace rdesk::db {

struct FilterNode;

class FilterExpr
{
public:
    FilterExpr() = default;
    // Parses `text`; raises EFilterError with the position of the fault.
    // An empty text gives the empty filter, which passes every row.
    static FilterExpr parse(const QString &text);

    bool isEmpty() const { return !m_root; }
    QString text() const { return m_text; }

    // Field lookup for compile: index and definition of a field name
    // (case-insensitive), index -1 when unknown.
    using FieldLookup = std::function<int(const QString &name, FieldDef *def)>;

    // Resolves field names and converts literals; raises EFilterError for an
    // unknown field or a literal that does not fit its field.
    void compile(const FieldLookup &lookup);

    // Evaluates on a row of stored values (by field index). Only after compile.
    bool matches(const QVariant *row, bool caseInsensitive) const;

    // SQL condition over the columns named by `column(fieldIndex)`; appends
    // its values to `params`. Only after compile; empty filter gives "1".
    QString toSql(const std::function<QString(int)> &column, QVariantList &params, bool caseInsensitive) const;

private:
    std::shared_ptr<FilterNode> m_root;
    QString m_text;
};

} // namespace rdesk::db
