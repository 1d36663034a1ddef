// PostgreSQL through libpq: statements with ? placeholders become $1, $2 ...; values go as text
// (numbers) or binary (blobs); results come as text.
#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/db/database_impl.h"

namespace platform {

namespace {

// PostgreSQL's built-in type OIDs for int8, float8 and bytea. Text is sent with OID 0, which lets
// the server infer the parameter's type from where it is used.
constexpr unsigned kOidInt8 = 20, kOidFloat8 = 701, kOidBytea = 17;
// The one lock every writer of the store takes for its transaction (pg_advisory_xact_lock).
constexpr const char* kWriterLock = "SELECT pg_advisory_xact_lock(5328216)"; // "QMX"

// libpq messages end in a newline, which is stripped along with trailing spaces. For example,
// "connection refused\n" becomes "connection refused". A null or blank message becomes a fixed
// wording, so a failure never reports an empty reason.
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? std::string("unknown database error") : s;
}

// A result's own message is preferred. A null result, as libpq gives on out-of-memory or a lost
// connection, or a result with an empty message, falls back to the connection's last message.
std::string ResultError(PGconn* conn, PGresult* result) {
    const char* text = result ? PQresultErrorMessage(result) : nullptr;
    return Trimmed(text && *text ? text : PQerrorMessage(conn));
}

// Both statuses count as success: COMMAND_OK for statements without rows, TUPLES_OK for queries
// (even with zero rows). Any other status, or a null result, is a failure.
bool ResultOk(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// ? outside quotes and identifiers becomes $n.
std::string Numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    char quote = 0;
    for (const char ch : sql) {
        // Inside a quote only the matching closing character ends it. A doubled quote ('it''s')
        // closes and reopens at once, so the string stays in effect. For example, "SELECT '?', ?
        // WHERE a = ?" becomes "SELECT '?', $1 WHERE a = $2".
        if (quote) {
            quote = ch == quote ? 0 : quote;
            out += ch;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
            out += ch;
        } else if (ch == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out += ch;
        }
    }
    return out;
}

// One bound parameter. It starts as SQL NULL, and binary selects libpq's binary format, used only
// for blobs. The bytes must outlive the PQexecParams call that points into them.
struct Value {
    bool null = true;
    bool binary = false;
    unsigned type = 0;
    std::string bytes;
};

struct PgStatement final : CSqlStatement::Impl {
    PGconn* conn = nullptr;
    std::string sql;
    std::vector<Value> values;
    PGresult* result = nullptr;
    // Index of the current row in result. It is -1 before the first Next, so the first call moves
    // to row 0.
    int row = -1;

    ~PgStatement() override { PQclear(result); }

    // Binding past the end grows the vector, and the positions in between stay NULL. For example,
    // binding position 3 first yields four values, with 0–2 sent as NULL.
    Value& At(int position) {
        const auto i = static_cast<std::size_t>(position);
        if (values.size() <= i)
            values.resize(i + 1);
        return values[i];
    }
    void Bind(int position, std::int64_t value) override {
        At(position) = {false, false, kOidInt8, std::to_string(value)};
    }
    // Numbers as text in the C form whatever the locale (a decimal comma would be misread).
    void Bind(int position, double value) override {
        char text[40];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        At(position) = {false, false, kOidFloat8, std::string(text, end)};
    }
    void Bind(int position, std::string_view text) override {
        At(position) = {false, false, 0, std::string(text)};
    }
    void BindBlob(int position, std::string_view bytes) override {
        At(position) = {false, true, kOidBytea, std::string(bytes)};
    }
    void BindNull(int position) override { At(position) = Value{}; }

    // The previous result is freed here, so values read from it before are no longer valid. The
    // parameter count is the highest position bound plus one, whatever placeholders the SQL holds.
    bool Exec(std::string* error) override {
        PQclear(result);
        result = nullptr;
        row = -1;
        const std::size_t n = values.size();
        std::vector<unsigned> types(n);
        std::vector<const char*> data(n);
        std::vector<int> lengths(n), formats(n);
        for (std::size_t i = 0; i < n; ++i) {
            types[i] = values[i].type;
            data[i] = values[i].null ? nullptr : values[i].bytes.data();
            lengths[i] = static_cast<int>(values[i].bytes.size());
            formats[i] = values[i].binary ? 1 : 0;
        }
        // The last argument, 0, asks for the whole result in text form. Int, Real and Blob
        // therefore parse text, and blobs arrive in bytea's escaped text.
        result = PQexecParams(conn, sql.c_str(), static_cast<int>(n), types.data(), data.data(),
                              lengths.data(), formats.data(), 0);
        if (ResultOk(result))
            return true;
        *error = ResultError(conn, result);
        return false;
    }
    // Row indices run from 0 to PQntuples−1. With two rows, Next moves to 0, then to 1, then
    // returns false because 1+1 ≥ 2.
    bool Next() override {
        if (!result || row + 1 >= PQntuples(result))
            return false;
        ++row;
        return true;
    }
    bool Ended(std::string*) const override { return true; } // the rows came whole at Exec
    bool IsNull(int column) const override { return PQgetisnull(result, row, column) != 0; }
    std::int64_t Int(int column) const override {
        return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
    }
    // Numbers are parsed with from_chars, which ignores the locale. Text it cannot parse is
    // matched against PostgreSQL's spellings of the infinities and NaN; anything else yields 0.0.
    double Real(int column) const override {
        const char* text = PQgetvalue(result, row, column);
        const std::size_t length = std::strlen(text);
        double value = 0.0;
        if (std::from_chars(text, text + length, value).ec == std::errc())
            return value;
        const std::string_view word(text, length);
        if (word == "Infinity" || word == "-Infinity")
            return word[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return word == "NaN" ? std::nan("") : 0.0;
    }
    std::string Text(int column) const override {
        return std::string(PQgetvalue(result, row, column),
                           static_cast<std::size_t>(PQgetlength(result, row, column)));
    }
    // PQunescapeBytea turns the bytea text form back into raw bytes. Its buffer must be released
    // with PQfreemem, so it is copied into a string first. An unescape failure gives an empty
    // string.
    std::string Blob(int column) const override {
        std::size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column)), &length);
        if (!bytes)
            return std::string();
        std::string out(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        return out;
    }
};

void Quiet(void*, const char*) {} // notices (a table there already) are no news

struct PgDatabase final : CSqlDatabase::Impl {
    PGconn* conn = nullptr;

    ~PgDatabase() override { PQfinish(conn); }
    SqlDialect Dialect() const override { return SqlDialect::kPostgres; }
    bool Exec(const std::string& sql, std::string* error) override {
        PGresult* result = PQexec(conn, sql.c_str());
        const bool ok = ResultOk(result);
        if (!ok)
            *error = ResultError(conn, result);
        PQclear(result);
        return ok;
    }
    std::unique_ptr<CSqlStatement::Impl> Prepare(const std::string& sql, std::string*) override {
        auto impl = std::make_unique<PgStatement>();
        impl->conn = conn;
        impl->sql = Numbered(sql);
        return impl;
    }
    // If the writers' lock is not granted (for example, after lock_timeout), the transaction is
    // rolled back so the connection is not left inside an aborted one. The caller receives the
    // lock's error, not the rollback's.
    bool Begin(std::string* error) override {
        if (!Exec("BEGIN", error))
            return false;
        if (Exec(kWriterLock, error))
            return true;
        std::string ignored;
        Exec("ROLLBACK", &ignored);
        return false;
    }
    // COPY runs in three phases: the statement must put the connection into COPY_IN, then the data
    // is sent, then the end is signalled.
    bool CopyIn(const std::string& sql, std::string_view rows, std::string* error) override {
        PGresult* start = PQexec(conn, sql.c_str());
        if (PQresultStatus(start) != PGRES_COPY_IN) {
            *error = ResultError(conn, start);
            PQclear(start);
            return false;
        }
        PQclear(start);
        // The data goes out in 1 MiB pieces, which keeps each length within PQputCopyData's int.
        // For example, 2.5 MiB is sent as 1, 1 and 0.5 MiB.
        constexpr std::size_t kPiece = 1 << 20;
        bool sent = true;
        for (std::size_t at = 0; sent && at < rows.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, rows.size() - at);
            sent = PQputCopyData(conn, rows.data() + at, static_cast<int>(n)) == 1;
        }
        // A non-null message makes the server abort the COPY rather than commit the rows that were
        // sent.
        if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1) {
            *error = Trimmed(PQerrorMessage(conn));
            return false;
        }
        bool ok = sent;
        // Every pending result has to be drained until PQgetResult returns null, or the connection
        // cannot run another statement. Only the first failure's message is kept.
        while (PGresult* end = PQgetResult(conn)) {
            if (PQresultStatus(end) != PGRES_COMMAND_OK) {
                if (ok)
                    *error = ResultError(conn, end);
                ok = false;
            }
            PQclear(end);
        }
        if (!ok && error->empty())
            *error = Trimmed(PQerrorMessage(conn));
        return ok;
    }
};

} // namespace

std::unique_ptr<CSqlDatabase::Impl> OpenPostgresImpl(const std::string& url, std::string* error) {
    // Defaults the URL may override (it comes last). Over TCP, a server gone without a word (a
    // cable pulled) fails the statement after about half a minute instead of never. So does the
    // wait for the writers' lock: a station that vanished inside its transaction holds it until
    // the server notices, hours later, and every other writer would hang behind it.
    const char* keys[] = {"connect_timeout",
                          "application_name",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "options",
                          "dbname",
                          nullptr};
    // keepalives_idle 10, interval 5 and count 3 give up on a silent server after about 10 + 5×3 =
    // 25 seconds idle. tcp_user_timeout 30000 ms limits unacknowledged sends, and lock_timeout
    // 30000 ms limits waits for any lock, the writers' included.
    const char* values[] = {"10",        "qmx",  "10", "5", "3", "30000", "-c lock_timeout=30000",
                            url.c_str(), nullptr};
    auto impl = std::make_unique<PgDatabase>();
    // An expand_dbname of 1 makes libpq parse the dbname value as a full connection string or URL.
    // Because it comes after the defaults, its settings override them.
    impl->conn = PQconnectdbParams(keys, values, 1);
    if (!impl->conn) {
        *error = "out of memory for a PostgreSQL connection";
        return nullptr;
    }
    // When the connection fails, impl is destroyed on return, and its destructor finishes the
    // failed connection.
    if (PQstatus(impl->conn) != CONNECTION_OK) {
        *error = Trimmed(PQerrorMessage(impl->conn));
        return nullptr;
    }
    PQsetNoticeProcessor(impl->conn, Quiet, nullptr);
    // All text, both bound and read, is then exchanged as UTF-8, whatever the server's or
    // database's default encoding.
    if (PQsetClientEncoding(impl->conn, "UTF8") != 0) {
        *error = Trimmed(PQerrorMessage(impl->conn));
        return nullptr;
    }
    return impl;
}

} // namespace platform
