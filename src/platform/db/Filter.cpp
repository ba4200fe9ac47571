/*
 * Turns a filter text such as "Nr > 5 AND Ort = 'Bonn'" into a tree, then tests rows against that
 * tree in memory or writes it as an SQL condition with bound parameters. Parsing knows no fields:
 * it checks the grammar and keeps names as written. Compiling looks up the names, stores their
 * indexes and fits the literals to the field types. It has to come before matching or writing SQL,
 * because both use the stored index, which is -1 until then. A blank text gives no tree and
 * accepts every row. Errors in the text, a name or a value are thrown as EFilterError with the
 * position.
 */
#include "platform/db/Filter.h"

#include "platform/db/Collation.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"

namespace rdesk::db {

// The order matters: sqlNode uses the numeric value as an index into its table of SQL operators,
// so a new entry has to be added at the same place there.
enum class CompareOp { Eq, Ne, Lt, Gt, Le, Ge };

// One side of a comparison: a field when isField is set, else a literal. For a literal, fieldIndex
// stays -1 and type is taken from the field on the other side.
struct Operand
{
    bool isField = false;
    QString name;           // field name as written
    QVariant literal;       // literal value (null for NULL)
    int position = 0;       // 1-based position in the text
    int fieldIndex = -1;    // after compile
    FieldType type = FieldType::Unknown;
};

// The kind decides which members count: And and Or use a and b, Not uses a alone, Compare uses
// lhs, op and rhs, IsNull uses lhs and negate.
struct FilterNode
{
    enum Kind { And, Or, Not, Compare, IsNull } kind = Compare;
    std::shared_ptr<FilterNode> a, b;
    Operand lhs, rhs;
    CompareOp op = CompareOp::Eq;
    bool negate = false; // IS NOT NULL
};

namespace {

enum class Tok { End, Ident, Number, String, LParen, RParen, Op, And, Or, Not, True, False, Null, Is };

// Identifiers, operators and numbers carry text; numbers and strings carry value. The default is
// the End token.
struct Token
{
    Tok kind = Tok::End;
    QString text;
    QVariant value;
    int pos = 0; // 1-based
};

// Being noreturn, it lets callers end a branch or a whole function with it and return nothing.
[[noreturn]] void fail(const QString &filter, int pos, const QString &what)
{
    throw EFilterError(QStringLiteral("Fehler im Filter \"%1\" an Stelle %2: %3").arg(filter).arg(pos).arg(what));
}

// Hands out one token per call of next(), with m_i standing at the first character not yet
// consumed.
class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    Token next()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        // At the end of the text the token stays End with a position one past the last character,
        // so an error about a missing part points there. Further calls give End again.
        Token t;
        t.pos = int(m_i) + 1;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s.at(m_i);
        if (c == QLatin1Char('('))
            return single(t, Tok::LParen);
        if (c == QLatin1Char(')'))
            return single(t, Tok::RParen);
        if (c == QLatin1Char('\''))
            return string(t);
        if (c == QLatin1Char('['))
            return bracketed(t);
        if (QStringLiteral("=<>!").contains(c))
            return op(t);
        // A sign belongs to the number, as the grammar has no arithmetic: "Nr > -5" gives the
        // literal -5.
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.'))
            return number(t);
        if (c.isLetter() || c == QLatin1Char('_'))
            return word(t);
        fail(m_s, t.pos, QStringLiteral("unerwartetes Zeichen '%1'").arg(c));
    }

private:
    Token single(Token t, Tok kind)
    {
        t.kind = kind;
        t.text = m_s.at(m_i++);
        return t;
    }
    // A doubled quote inside the text stands for one quote: 'it''s' yields it's. A quote followed
    // by something else ends the text.
    Token string(Token t)
    {
        QString value;
        ++m_i;
        for (;;) {
            if (m_i >= m_s.size())
                fail(m_s, t.pos, QStringLiteral("Text ohne schließendes Hochkomma"));
            const QChar c = m_s.at(m_i++);
            if (c == QLatin1Char('\'')) {
                if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('\'')) {
                    value += c;
                    ++m_i;
                    continue;
                }
                break;
            }
            value += c;
        }
        t.kind = Tok::String;
        t.value = value;
        return t;
    }
    // Brackets skip the keyword test in word(), so a field called Not or one with spaces can be
    // written as [Not] or [Order No]. The name ends at the first closing bracket and loses its
    // outer spaces.
    Token bracketed(Token t)
    {
        const qsizetype end = m_s.indexOf(QLatin1Char(']'), m_i);
        if (end < 0)
            fail(m_s, t.pos, QStringLiteral("Feldname ohne schließende Klammer"));
        t.kind = Tok::Ident;
        t.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
        m_i = end + 1;
        if (t.text.isEmpty())
            fail(m_s, t.pos, QStringLiteral("leerer Feldname"));
        return t;
    }
    Token op(Token t)
    {
        // The two-character operators come first, as the first match wins: with "<" ahead, "<="
        // would be read as "<" and leave "=" behind. A lone "!" matches none and fails.
        static const char *ops[] = {"<=", ">=", "<>", "!=", "=", "<", ">"};
        for (const char *o : ops) {
            const QLatin1String s(o);
            if (m_s.mid(m_i, s.size()) == s) {
                t.kind = Tok::Op;
                t.text = s;
                m_i += s.size();
                return t;
            }
        }
        fail(m_s, t.pos, QStringLiteral("unbekannter Operator"));
    }
    Token number(Token t)
    {
        qsizetype j = m_i;
        if (m_s.at(j) == QLatin1Char('-') || m_s.at(j) == QLatin1Char('+'))
            ++j;
        bool digits = false, isFloat = false;
        // Takes digits and points in one run without counting the points; "1.2.3" is refused
        // later, when the conversion to double fails.
        while (j < m_s.size() && (m_s.at(j).isDigit() || m_s.at(j) == QLatin1Char('.'))) {
            digits = digits || m_s.at(j).isDigit();
            isFloat = isFloat || m_s.at(j) == QLatin1Char('.');
            ++j;
        }
        if (digits && j < m_s.size() && (m_s.at(j) == QLatin1Char('e') || m_s.at(j) == QLatin1Char('E'))) {
            // The exponent is looked at with k and taken only if a digit follows. "1.5e3" becomes
            // 1500.0, while in "2e" j stays before the "e" and the letter test below refuses the
            // number.
            qsizetype k = j + 1;
            if (k < m_s.size() && (m_s.at(k) == QLatin1Char('-') || m_s.at(k) == QLatin1Char('+')))
                ++k;
            if (k < m_s.size() && m_s.at(k).isDigit()) {
                isFloat = true;
                j = k;
                while (j < m_s.size() && m_s.at(j).isDigit())
                    ++j;
            }
        }
        const QString text = m_s.mid(m_i, j - m_i);
        bool ok = false;
        QVariant value;
        // Whole numbers stay 64-bit integers and keep their exact value; one too large for that is
        // an error, not a double.
        if (isFloat)
            value = text.toDouble(&ok);
        else
            value = text.toLongLong(&ok);
        // A letter or underscore straight after the number is an error, so "12abc" is not split
        // into a number and a field name.
        if (!digits || !ok || (j < m_s.size() && (m_s.at(j).isLetter() || m_s.at(j) == QLatin1Char('_'))))
            fail(m_s, t.pos, QStringLiteral("ungültige Zahl"));
        m_i = j;
        t.kind = Tok::Number;
        t.text = text;
        t.value = value;
        return t;
    }
    Token word(Token t)
    {
        qsizetype j = m_i;
        while (j < m_s.size() && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == QLatin1Char('_')))
            ++j;
        t.text = m_s.mid(m_i, j - m_i);
        m_i = j;
        // Keywords match in either case, but text keeps the spelling, so a field name reaches the
        // lookup as it was written.
        const QString up = t.text.toUpper();
        if (up == QLatin1String("AND"))
            t.kind = Tok::And;
        else if (up == QLatin1String("OR"))
            t.kind = Tok::Or;
        else if (up == QLatin1String("NOT"))
            t.kind = Tok::Not;
        else if (up == QLatin1String("TRUE"))
            t.kind = Tok::True;
        else if (up == QLatin1String("FALSE"))
            t.kind = Tok::False;
        else if (up == QLatin1String("NULL"))
            t.kind = Tok::Null;
        else if (up == QLatin1String("IS"))
            t.kind = Tok::Is;
        else
            t.kind = Tok::Ident;
        return t;
    }

    // Only a reference: the text has to outlive the lexer. FilterExpr::parse keeps to this, as its
    // parser lives within the call.
    const QString &m_s;
    qsizetype m_i = 0;
};

// Recursive descent with one token of lookahead in m_tok. OR binds weakest, then AND, then NOT: "A
// = 1 OR B = 2 AND C = 3" becomes Or(A = 1, And(B = 2, C = 3)).
class Parser
{
public:
    explicit Parser(const QString &s) : m_s(s), m_lex(s) { m_tok = m_lex.next(); }

    std::shared_ptr<FilterNode> parseAll()
    {
        auto n = parseOr();
        // Whatever is left after a complete expression is an error, such as the second comparison
        // in "A = 1 B = 2".
        if (m_tok.kind != Tok::End)
            fail(m_s, m_tok.pos, QStringLiteral("unerwartet: '%1'").arg(m_tok.text));
        return n;
    }

private:
    void advance() { m_tok = m_lex.next(); }

    std::shared_ptr<FilterNode> binary(FilterNode::Kind k, std::shared_ptr<FilterNode> a, std::shared_ptr<FilterNode> b)
    {
        auto n = std::make_shared<FilterNode>();
        n->kind = k;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    std::shared_ptr<FilterNode> parseOr()
    {
        auto n = parseAnd();
        // The loop hangs the tree built so far on the left, so a chain groups from the left: "x OR
        // y OR z" is Or(Or(x, y), z).
        while (m_tok.kind == Tok::Or) {
            advance();
            n = binary(FilterNode::Or, n, parseAnd());
        }
        return n;
    }
    std::shared_ptr<FilterNode> parseAnd()
    {
        auto n = parseFactor();
        while (m_tok.kind == Tok::And) {
            advance();
            n = binary(FilterNode::And, n, parseFactor());
        }
        return n;
    }
    std::shared_ptr<FilterNode> parseFactor()
    {
        if (m_tok.kind == Tok::Not) {
            advance();
            // NOT takes just the next factor: "NOT A = 1 AND B = 2" negates only the first
            // comparison. The empty b is never followed for this kind, except by cloneTree, which
            // handles null.
            return binary(FilterNode::Not, parseFactor(), nullptr);
        }
        if (m_tok.kind == Tok::LParen) {
            advance();
            auto n = parseOr();
            if (m_tok.kind != Tok::RParen)
                fail(m_s, m_tok.pos, QStringLiteral("')' erwartet"));
            advance();
            return n;
        }
        return parseComparison();
    }
    Operand parseOperand()
    {
        Operand o;
        o.position = m_tok.pos;
        switch (m_tok.kind) {
        case Tok::Ident: o.isField = true; o.name = m_tok.text; break;
        case Tok::Number:
        case Tok::String: o.literal = m_tok.value; break;
        case Tok::True: o.literal = true; break;
        case Tok::False: o.literal = false; break;
        // The literal stays an invalid QVariant, which parseComparison recognises by isNull().
        case Tok::Null: break;
        default: fail(m_s, m_tok.pos, QStringLiteral("Feldname oder Wert erwartet"));
        }
        advance();
        return o;
    }
    std::shared_ptr<FilterNode> parseComparison()
    {
        auto n = std::make_shared<FilterNode>();
        n->lhs = parseOperand();
        if (m_tok.kind == Tok::Is) {
            advance();
            n->kind = FilterNode::IsNull;
            if (m_tok.kind == Tok::Not) {
                n->negate = true;
                advance();
            }
            if (m_tok.kind != Tok::Null)
                fail(m_s, m_tok.pos, QStringLiteral("NULL erwartet"));
            advance();
            if (!n->lhs.isField)
                fail(m_s, n->lhs.position, QStringLiteral("Feldname erwartet"));
            return n;
        }
        if (m_tok.kind != Tok::Op)
            fail(m_s, m_tok.pos, QStringLiteral("Vergleichsoperator erwartet"));
        const QString op = m_tok.text;
        // Both "<>" and "!=" reach the last branch; the lexer produces no other operator.
        n->op = op == QLatin1String("=")    ? CompareOp::Eq
                : op == QLatin1String("<")  ? CompareOp::Lt
                : op == QLatin1String(">")  ? CompareOp::Gt
                : op == QLatin1String("<=") ? CompareOp::Le
                : op == QLatin1String(">=") ? CompareOp::Ge
                                            : CompareOp::Ne;
        const int opPos = m_tok.pos;
        advance();
        n->rhs = parseOperand();
        // Literals may stand on either side, as in "5 < Nr", but one side has to be a field, whose
        // type the literal is converted to.
        if (!n->lhs.isField && !n->rhs.isField)
            fail(m_s, n->lhs.position, QStringLiteral("Vergleich ohne Feld"));
        // "field = NULL" and "field <> NULL" test for null
        const bool lhsNull = !n->lhs.isField && n->lhs.literal.isNull();
        const bool rhsNull = !n->rhs.isField && n->rhs.literal.isNull();
        if (lhsNull || rhsNull) {
            // An order against NULL has no meaning as a null test, so "Nr < NULL" is refused at
            // the operator.
            if (n->op != CompareOp::Eq && n->op != CompareOp::Ne)
                fail(m_s, opPos, QStringLiteral("NULL nur mit = oder <>"));
            n->kind = FilterNode::IsNull;
            n->negate = n->op == CompareOp::Ne;
            // IsNull nodes are read through lhs alone, so "NULL = Ort" has to move its field
            // there.
            if (lhsNull)
                std::swap(n->lhs, n->rhs);
        }
        return n;
    }

    const QString &m_s;
    Lexer m_lex;
    Token m_tok;
};

std::shared_ptr<FilterNode> cloneTree(const std::shared_ptr<FilterNode> &n)
{
    if (!n)
        return nullptr;
    // The copied node still points to the old children; the next two lines replace them with
    // copies of their own.
    auto c = std::make_shared<FilterNode>(*n);
    c->a = cloneTree(n->a);
    c->b = cloneTree(n->b);
    return c;
}

// Fills in index and type of a field; literals pass untouched. A negative index from the lookup
// means that the name is unknown.
void resolve(Operand &o, const FilterExpr::FieldLookup &lookup, const QString &text)
{
    if (!o.isField)
        return;
    FieldDef def;
    o.fieldIndex = lookup(o.name, &def);
    if (o.fieldIndex < 0)
        fail(text, o.position, QStringLiteral("Feld '%1' nicht gefunden").arg(o.name));
    o.type = def.type;
}

void convertLiteral(Operand &lit, const Operand &field, const QString &text)
{
    // Makes the call harmless for a field, so compileNode can call it for both directions and only
    // the literal side is converted.
    if (lit.isField || lit.literal.isNull())
        return;
    // TRUE and FALSE are left out of this shortcut and go through convertValue like other
    // literals.
    if (isIntegerType(field.type) && isNumberVariant(lit.literal) && lit.literal.typeId() != QMetaType::Bool) {
        // a number keeps its value against an integer field: "LNr > 1.5" must
        // not become "LNr > 2", nor "LNr < 100000" a range error
        lit.type = field.type;
        return;
    }
    bool ok = true;
    const QVariant v = convertValue(field.type, lit.literal, 0, &ok);
    if (!ok)
        fail(text, lit.position, QStringLiteral("Wert passt nicht zu Feld '%1'").arg(field.name));
    lit.literal = v;
    lit.type = field.type;
}

void compileNode(FilterNode &n, const FilterExpr::FieldLookup &lookup, const QString &text)
{
    switch (n.kind) {
    case FilterNode::And:
    case FilterNode::Or:
        compileNode(*n.a, lookup, text);
        compileNode(*n.b, lookup, text);
        return;
    case FilterNode::Not:
        compileNode(*n.a, lookup, text);
        return;
    case FilterNode::IsNull:
        resolve(n.lhs, lookup, text);
        return;
    case FilterNode::Compare:
        resolve(n.lhs, lookup, text);
        resolve(n.rhs, lookup, text);
        if (n.lhs.isField && n.rhs.isField
            && (n.lhs.type == FieldType::String) != (n.rhs.type == FieldType::String))
            // SQL would compare such a pair as numbers, the row check by kind: refuse it
            fail(text, n.lhs.position, QStringLiteral("Vergleich von Textfeld und Zahlenfeld"));
        convertLiteral(n.rhs, n.lhs, text);
        convertLiteral(n.lhs, n.rhs, text);
        return;
    }
}

// Three-valued logic: 0 false, 1 true, 2 unknown.
int evalNode(const FilterNode &n, const QVariant *row, bool ci)
{
    switch (n.kind) {
    case FilterNode::And: {
        // A false left side settles the result. An unknown one does not: with a false right side
        // the whole is false, with a true one it stays unknown.
        const int x = evalNode(*n.a, row, ci);
        if (x == 0)
            return 0;
        const int y = evalNode(*n.b, row, ci);
        return y == 0 ? 0 : (x == 1 && y == 1 ? 1 : 2);
    }
    case FilterNode::Or: {
        const int x = evalNode(*n.a, row, ci);
        // The mirror of And: one true side is enough, even beside an unknown one.
        if (x == 1)
            return 1;
        const int y = evalNode(*n.b, row, ci);
        return y == 1 ? 1 : (x == 0 && y == 0 ? 0 : 2);
    }
    case FilterNode::Not: {
        const int x = evalNode(*n.a, row, ci);
        // Unknown stays unknown when negated; otherwise 1 - x swaps true and false.
        return x == 2 ? 2 : 1 - x;
    }
    case FilterNode::IsNull:
        // With negate set the test flips: a null value under IS NOT NULL gives true != true, so 0.
        return (row[n.lhs.fieldIndex].isNull() != n.negate) ? 1 : 0;
    case FilterNode::Compare: {
        const QVariant &a = n.lhs.isField ? row[n.lhs.fieldIndex] : n.lhs.literal;
        const QVariant &b = n.rhs.isField ? row[n.rhs.fieldIndex] : n.rhs.literal;
        // A null value makes the comparison unknown, so such a row matches neither "Nr = 5" nor
        // "NOT Nr = 5", as in SQL.
        if (a.isNull() || b.isNull())
            return 2;
        const int c = compareValues(a, b, !ci);
        switch (n.op) {
        case CompareOp::Eq: return c == 0;
        case CompareOp::Ne: return c != 0;
        case CompareOp::Lt: return c < 0;
        case CompareOp::Gt: return c > 0;
        case CompareOp::Le: return c <= 0;
        case CompareOp::Ge: return c >= 0;
        }
    }
    }
    return 2;
}

QString sqlOperand(const Operand &o, const std::function<QString(int)> &column, QVariantList &params)
{
    if (o.isField)
        return column(o.fieldIndex);
    // Literals travel as bound parameters, never as part of the SQL text, so quotes in them need
    // no escaping. Each "?" must have its value appended in the same order.
    params << o.literal;
    return QStringLiteral("?");
}

QString sqlNode(const FilterNode &n, const std::function<QString(int)> &column, QVariantList &params, bool ci)
{
    switch (n.kind) {
    case FilterNode::And:
    case FilterNode::Or: {
        // parameters follow the text: the left side first
        const QString left = sqlNode(*n.a, column, params, ci);
        // Left and right are built in separate statements because C++ does not fix the order in
        // which the operands of + are evaluated, and the parameters could be swapped.
        const QString right = sqlNode(*n.b, column, params, ci);
        // The brackets keep the grouping of the tree, whatever the precedence in SQL.
        return QLatin1Char('(') + left + (n.kind == FilterNode::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "))
               + right + QLatin1Char(')');
    }
    case FilterNode::Not:
        return QStringLiteral("(NOT ") + sqlNode(*n.a, column, params, ci) + QLatin1Char(')');
    case FilterNode::IsNull:
        return QLatin1Char('(') + column(n.lhs.fieldIndex) + (n.negate ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
    case FilterNode::Compare: {
        // Same order as CompareOp, whose value is the index.
        static const char *ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const bool text = n.lhs.type == FieldType::String || n.rhs.type == FieldType::String;
        QString s = QLatin1Char('(') + sqlOperand(n.lhs, column, params);
        // An explicit COLLATE on the left operand governs the whole comparison in SQLite, even if
        // that operand is a "?". It picks the case rule that matches() takes from the same flag.
        if (text)
            s += QStringLiteral(" COLLATE ") + QLatin1String(ci ? CollationCI : CollationCS);
        s += QLatin1Char(' ') + QLatin1String(ops[int(n.op)]) + QLatin1Char(' ');
        s += sqlOperand(n.rhs, column, params);
        return s + QLatin1Char(')');
    }
    }
    return QStringLiteral("0");
}

} // namespace

FilterExpr FilterExpr::parse(const QString &text)
{
    FilterExpr f;
    f.m_text = text;
    if (text.trimmed().isEmpty())
        return f;
    Parser p(text);
    f.m_root = p.parseAll();
    return f;
}

void FilterExpr::compile(const FieldLookup &lookup)
{
    if (!m_root)
        return;
    // Compiling writes into the nodes, so it works on a copy: another FilterExpr sharing this tree
    // keeps its own state and can be compiled for other fields.
    m_root = cloneTree(m_root);
    compileNode(*m_root, lookup, m_text);
}

bool FilterExpr::matches(const QVariant *row, bool caseInsensitive) const
{
    // Only true counts; unknown drops the row, just as a WHERE clause does.
    return !m_root || evalNode(*m_root, row, caseInsensitive) == 1;
}

QString FilterExpr::toSql(const std::function<QString(int)> &column, QVariantList &params, bool caseInsensitive) const
{
    // A condition that is always true, so the caller can put the result into a WHERE clause
    // without a special case for an empty filter.
    if (!m_root)
        return QStringLiteral("1");
    return sqlNode(*m_root, column, params, caseInsensitive);
}

} // namespace rdesk::db
