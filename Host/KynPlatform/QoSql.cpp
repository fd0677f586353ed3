// Object queries: "SELECT col FROM sork.Element [WHERE col = literal]" translated
// onto the Element table. Names come from a fixed list and the literal is bound
// as a parameter, so no query text can change the SQL that runs.
#include "Clustrel/host/QoSql.h"

#include <cctype>
#include <vector>

#include "Host/KynPlatform/SqliteDb.h"

namespace {

// Runs a very small query language against the Element table. Prepare has Translate split the text
// into tokens, check them strictly from left to right and build SQL from constant names, then
// prepares that SQL and binds the literal. Step and GetValue work on the statement kept in Impl,
// and both answer with an error or a null value until a Prepare has succeeded. Work on the SQLite
// statement is done under the database's mutex, so the database must outlive the query object.
struct ColumnName {
  char const* qoName;
  char const* sqlName;
};

constexpr ColumnName Columns[] = {
    {"QoInstanceId", "Id"},       {"QoClassId", "ClassId"},     {"CodeValue", "CodeValue"},
    {"CodeScope", "CodeScope"},   {"CodeSpecId", "CodeSpecId"}, {"UserLabel", "UserLabel"},
    {"ParentId", "ParentId"},     {"ModelId", "ModelId"},
};

constexpr char const* TableNames[] = {"sork.Element", "SorkCore.Element", "Element"};

// End closes every token list. Translate moves past a token only after checking that it is not
// End, or returns at once, so it can index the list without testing its size.
enum class TokenKind { Word, Text, Number, Equals, End };

struct Token {
  TokenKind kind;
  std::string text;
};

// Splits the query into words (with dots), quoted texts ('' is a quote), numbers and '='.
bool Tokenize(char const* qoSql, std::vector<Token>& tokens) {
  for (char const* p = qoSql; *p;) {
    unsigned char const c = static_cast<unsigned char>(*p);
    if (std::isspace(c)) {
      ++p;
    } else if (c == '=') {
      tokens.push_back({TokenKind::Equals, "="});
      ++p;
    } else if (c == '\'') {
      // A doubled quote adds one quote and the scan goes on: 'A''1' gives A'1. Two quotes alone
      // give an empty text, which is a valid literal.
      std::string text;
      for (++p;; ++p) {
        if (!*p) return false;   // unterminated literal
        if (*p == '\'') {
          if (p[1] != '\'') break;
          ++p;
        }
        text += *p;
      }
      ++p;
      tokens.push_back({TokenKind::Text, text});
    } else if (std::isdigit(c)) {
      // Only plain digits form a number. A minus sign or a decimal point is no token of its own,
      // so -5 and 1.5 make the whole query fail.
      std::string digits;
      while (std::isdigit(static_cast<unsigned char>(*p))) digits += *p++;
      tokens.push_back({TokenKind::Number, digits});
    } else if (std::isalpha(c) || c == '_') {
      std::string word;
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.') word += *p++;
      tokens.push_back({TokenKind::Word, word});
    } else if (c == ';' && p[1] == '\0') {
      // A semicolon is accepted only as the very last character, so a second statement can never
      // follow.
      ++p;
    } else {
      return false;
    }
  }
  tokens.push_back({TokenKind::End, ""});
  return true;
}

bool IsKeyword(Token const& token, char const* keyword) {
  return token.kind == TokenKind::Word && Utf8String(token.text).EqualsI(keyword);
}

bool IsTable(std::string const& name) {
  for (char const* table : TableNames)
    if (Utf8String(name).EqualsI(table)) return true;
  return false;
}

// The SQL column of a query column, optionally qualified by the table; null when unknown.
char const* SqlColumn(std::string const& name) {
  // The last dot separates table and column: "sork.Element.CodeValue" splits into "sork.Element"
  // and "CodeValue". The result points into Columns, so the SQL gets the constant's spelling and
  // not the caller's.
  std::string bare = name;
  if (size_t dot = name.rfind('.'); dot != std::string::npos) {
    if (!IsTable(name.substr(0, dot))) return nullptr;
    bare = name.substr(dot + 1);
  }
  for (ColumnName const& column : Columns)
    if (Utf8String(bare).EqualsI(column.qoName)) return column.sqlName;
  return nullptr;
}

struct Translation {
  std::string sql;
  bool hasLiteral = false;
  Token literal{TokenKind::End, ""};
};

// For example, SELECT UserLabel FROM sork.Element WHERE CodeValue = 'A1' becomes SELECT UserLabel
// FROM Element WHERE CodeValue = ?1 AND CodeValue <> '' ORDER BY Id, with A1 as the literal. On
// false, out may be partly filled and must not be used.
bool Translate(char const* qoSql, Translation& out) {
  std::vector<Token> tokens;
  if (!qoSql || !Tokenize(qoSql, tokens)) return false;
  size_t i = 0;
  if (!IsKeyword(tokens[i++], "SELECT") || tokens[i].kind != TokenKind::Word) return false;
  char const* selected = SqlColumn(tokens[i++].text);
  if (!selected || !IsKeyword(tokens[i++], "FROM")) return false;
  if (tokens[i].kind != TokenKind::Word || !IsTable(tokens[i++].text)) return false;
  out.sql = std::string("SELECT ") + selected + " FROM Element";
  if (IsKeyword(tokens[i], "WHERE")) {
    ++i;
    if (tokens[i].kind != TokenKind::Word) return false;
    char const* filtered = SqlColumn(tokens[i++].text);
    if (!filtered || tokens[i++].kind != TokenKind::Equals) return false;
    bool const number = tokens[i].kind == TokenKind::Number;
    // Eighteen digits always fit an id; longer numbers are refused, not wrapped.
    if (!number && tokens[i].kind != TokenKind::Text) return false;
    if (number && tokens[i].text.size() > 18) return false;
    out.literal = tokens[i++];
    out.hasLiteral = true;
    // An empty code literal gets no extra condition below, because that would exclude the very
    // rows it asks for.
    out.sql += std::string(" WHERE ") + filtered + " = ?1";
    // Lets SQLite use the code value index, which holds only non-empty values.
    if (Utf8String(filtered).Equals("CodeValue") && !out.literal.text.empty()) out.sql += " AND CodeValue <> ''";
  }
  out.sql += " ORDER BY Id";
  // Anything left over, such as a second condition, refuses the query instead of being ignored.
  return tokens[i].kind == TokenKind::End;
}

}  // namespace

// Owns the prepared statement. The destructor locks through db, so db must be set before an Impl
// can be destroyed; finalizing a null statement does nothing.
struct QoSqlStatement::Impl {
  SqliteDb* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  ~Impl() {
    std::lock_guard lock(db->Mutex());
    sqlite3_finalize(statement);
  }
};

QoSqlStatement::QoSqlStatement() = default;
QoSqlStatement::~QoSqlStatement() = default;

QoSqlStatus QoSqlStatement::Prepare(KynDb& db, char const* qoSql) {
  // The previous statement goes first, so after a failed Prepare the object is empty and does not
  // keep answering the old query.
  m_impl.reset();
  SqliteDb* sqliteDb = SqliteDb::Of(db);
  Translation translation;
  if (!sqliteDb || !Translate(qoSql, translation)) return QoSqlStatus::Error;

  std::lock_guard lock(sqliteDb->Mutex());
  auto impl = std::make_unique<Impl>();
  impl->db = sqliteDb;
  if (sqlite3_prepare_v2(sqliteDb->GetConnection(), translation.sql.c_str(), -1, &impl->statement, nullptr) !=
      SQLITE_OK)
    return QoSqlStatus::Error;
  // The text is bound with SQLITE_TRANSIENT, so SQLite copies it; translation is gone by the time
  // Step runs. At most 18 digits get here, so std::stoull and the cast to a signed 64-bit value
  // cannot overflow.
  if (translation.hasLiteral) {
    Token const& literal = translation.literal;
    if (literal.kind == TokenKind::Number)
      sqlite3_bind_int64(impl->statement, 1, static_cast<sqlite3_int64>(std::stoull(literal.text)));
    else
      sqlite3_bind_text(impl->statement, 1, literal.text.data(), static_cast<int>(literal.text.size()),
                        SQLITE_TRANSIENT);
  }
  m_impl = std::move(impl);
  return QoSqlStatus::Success;
}

DbResult QoSqlStatement::Step() {
  if (!m_impl) return DbResult::BE_SQLITE_ERROR;
  std::lock_guard lock(m_impl->db->Mutex());
  // Any other result, a busy database included, is reported as the one general error.
  switch (sqlite3_step(m_impl->statement)) {
    case SQLITE_ROW: return DbResult::BE_SQLITE_ROW;
    case SQLITE_DONE: return DbResult::BE_SQLITE_DONE;
    default: return DbResult::BE_SQLITE_ERROR;
  }
}

// Columns count from 0, and a translated query selects exactly one, so any other index gives the
// null value, as does an object without a statement.
QoSqlValue QoSqlStatement::GetValue(int column) const {
  if (!m_impl) return QoSqlValue(0, "", true);
  // Reading a column may convert and allocate on the connection.
  std::lock_guard lock(m_impl->db->Mutex());
  if (column < 0 || column >= sqlite3_column_count(m_impl->statement)) return QoSqlValue(0, "", true);
  sqlite3_stmt* s = m_impl->statement;
  auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(s, column));
  return QoSqlValue(sqlite3_column_int64(s, column), text ? Utf8String(text) : Utf8String(),
                    sqlite3_column_type(s, column) == SQLITE_NULL);
}
