// A small SQL database interface: a connection, prepared statements with bound values, and the
// rows they give, on SQLite (through the toolkit) or PostgreSQL (through libpq). The store of
// tests is written against it; nothing of either library shows here. A connection and its
// statements are used by the thread that opened it only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CSqlStatement;

enum class SqlDialect { kSqlite, kPostgres };

class CSqlDatabase {
public:
    // The SQLite database file at path, made when missing (its folder must exist). nullptr with
    // the reason in *error when it cannot be opened. Whether the file really is a database shows
    // at its first statement.
    static std::unique_ptr<CSqlDatabase> OpenSqlite(const std::string& path, std::string* error);
    // A PostgreSQL server by a libpq URL or connection string; the password, when one is
    // needed, comes from libpq's own places (~/.pgpass, PGPASSFILE, PGSERVICE). Connecting
    // gives up after 10 seconds unless the URL sets connect_timeout.
    static std::unique_ptr<CSqlDatabase> OpenPostgres(const std::string& url, std::string* error);

    SqlDialect Dialect() const;

    ~CSqlDatabase(); // every statement of the connection must be gone by then
    CSqlDatabase(const CSqlDatabase&) = delete;
    CSqlDatabase& operator=(const CSqlDatabase&) = delete;

    // One statement without bound values; false with the reason in *error.
    bool Exec(const std::string& sql, std::string* error);
    // A statement to bind and run again and again; nullptr with the reason in *error.
    std::unique_ptr<CSqlStatement> Prepare(const std::string& sql, std::string* error);

    // A write transaction. Writers are taken one at a time: SQLite's write lock from the start,
    // on PostgreSQL a lock of the transaction all writers of this program take.
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();

    // PostgreSQL only: "COPY ... FROM STDIN (FORMAT binary)" with the rows CCopyRows made.
    bool CopyIn(const std::string& sql, std::string_view rows, std::string* error);

    struct Impl;

private:
    explicit CSqlDatabase(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

class CSqlStatement {
public:
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    // Values for the placeholders (?) by position from 0; they hold until bound again.
    void Bind(int position, std::int64_t value);
    void Bind(int position, int value) { Bind(position, std::int64_t{value}); }
    void Bind(int position, double value);
    void Bind(int position, std::string_view text);
    void BindBlob(int position, std::string_view bytes);
    void BindNull(int position);

    // Runs the statement with the values bound; false with the reason in *error.
    bool Exec(std::string* error);
    // The next row of what Exec gave; false after the last, or when reading failed.
    bool Next();
    // After Next gave false: true when the rows ran out, false with the reason in *error when
    // reading them failed (a damaged file, a lost connection).
    bool Ended(std::string* error) const;
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::string Blob(int column) const;

    struct Impl;
    explicit CSqlStatement(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

// Rows in PostgreSQL's binary COPY layout, field by field; each field's size is the column's.
class CCopyRows {
public:
    CCopyRows();
    void Row(int fields);
    void Int32(std::int32_t value);
    void Int64(std::int64_t value);
    void Bytes(std::string_view bytes);
    // The rows with the closing mark, ready for CopyIn.
    const std::string& Finish();
    std::size_t Size() const { return m_data.size(); }

private:
    std::string m_data;
};

// A new random (version 4) UUID in its usual text form, lower case.
std::string NewUuid();
// The SHA-256 of bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// This machine's host name.
std::string HostName();

} // namespace platform
