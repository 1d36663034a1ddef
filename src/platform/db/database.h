// A small SQL database interface: a connection, prepared statements with bound values, and the
// rows they give. The store of tests is written against it; nothing of the toolkit shows here.
// A connection and its statements are used by the thread that opened it only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class CSqlStatement;

class CSqlDatabase {
public:
    // The SQLite database file at path, made when missing (its folder must exist). nullptr with
    // the reason in *error when it cannot be opened. Whether the file really is a database shows
    // at its first statement.
    static std::unique_ptr<CSqlDatabase> OpenSqlite(const std::string& path, std::string* error);

    ~CSqlDatabase(); // every statement of the connection must be gone by then
    CSqlDatabase(const CSqlDatabase&) = delete;
    CSqlDatabase& operator=(const CSqlDatabase&) = delete;

    // One statement without bound values; false with the reason in *error.
    bool Exec(const std::string& sql, std::string* error);
    // A statement to bind and run again and again; nullptr with the reason in *error.
    std::unique_ptr<CSqlStatement> Prepare(const std::string& sql, std::string* error);

    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();

private:
    struct Impl;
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

private:
    friend class CSqlDatabase;
    struct Impl;
    explicit CSqlStatement(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A new random (version 4) UUID in its usual text form, lower case.
std::string NewUuid();
// The SHA-256 of bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// This machine's host name.
std::string HostName();

} // namespace platform
