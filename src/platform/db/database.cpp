/*
 * Puts a SQLite backend, built on the toolkit's SQL classes, behind the CSqlDatabase and
 * CSqlStatement front ends, whose methods each forward to an Impl. OpenPostgres gets its Impl from
 * OpenPostgresImpl instead. Prepare returns a statement Impl on the same connection; callers bind
 * positions, run Exec, step with Next, and call Ended to tell the end of the rows from an error.
 * Begin, Commit and Rollback run as SQL statements. CCopyRows builds rows in PostgreSQL's binary
 * COPY layout for CopyIn, and the file ends with UUID, SHA-256 and host-name helpers.
 */
#include "platform/db/database.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QSysInfo>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cstring>

#include "platform/db/database_impl.h"

namespace platform {

namespace {

// The database's own message is preferred over the driver's whenever it has one.
std::string ErrorText(const QSqlError& e) {
    QString text = e.driverText();
    if (!e.databaseText().isEmpty())
        text = e.databaseText();
    return text.isEmpty() ? std::string("unknown database error") : text.toStdString();
}

// The explicit length matters because a string_view need not end in a NUL.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Placeholders are bound by zero-based position, and an empty QVariant binds SQL NULL.
struct SqliteStatement final : CSqlStatement::Impl {
    QSqlQuery query;

    void Bind(int position, std::int64_t value) override {
        query.bindValue(position, QVariant(static_cast<qlonglong>(value)));
    }
    void Bind(int position, double value) override { query.bindValue(position, QVariant(value)); }
    void Bind(int position, std::string_view text) override {
        query.bindValue(position, QVariant(Q(text)));
    }
    void BindBlob(int position, std::string_view bytes) override {
        query.bindValue(position,
                        QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    }
    void BindNull(int position) override { query.bindValue(position, QVariant()); }
    bool Exec(std::string* error) override {
        if (query.exec())
            return true;
        *error = ErrorText(query.lastError());
        return false;
    }
    bool Next() override { return query.next(); }
    // Meant for after Next returns false: if the query holds no error, the rows simply ran out.
    bool Ended(std::string* error) const override {
        const QSqlError e = query.lastError();
        if (e.type() == QSqlError::NoError)
            return true;
        *error = ErrorText(e);
        return false;
    }
    bool IsNull(int column) const override { return query.isNull(column); }
    std::int64_t Int(int column) const override { return query.value(column).toLongLong(); }
    double Real(int column) const override { return query.value(column).toDouble(); }
    std::string Text(int column) const override {
        return query.value(column).toString().toStdString();
    }
    std::string Blob(int column) const override {
        const QByteArray bytes = query.value(column).toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
};

struct SqliteDatabase final : CSqlDatabase::Impl {
    QString name; // the connection's name: each CSqlDatabase has its own
    QSqlDatabase db;

    // removeDatabase expects no live handle on the connection, so the connection is closed and db
    // is reset to an empty handle first.
    ~SqliteDatabase() override {
        const QString kept = name;
        db.close();
        db = QSqlDatabase(); // the last handle on the connection goes before it is removed
        QSqlDatabase::removeDatabase(kept);
    }
    SqlDialect Dialect() const override { return SqlDialect::kSqlite; }
    bool Exec(const std::string& sql, std::string* error) override {
        QSqlQuery q(db);
        if (q.exec(Q(sql)))
            return true;
        *error = ErrorText(q.lastError());
        return false;
    }
    std::unique_ptr<CSqlStatement::Impl> Prepare(const std::string& sql,
                                                 std::string* error) override {
        auto impl = std::make_unique<SqliteStatement>();
        impl->query = QSqlQuery(db);
        // In forward-only mode the query need not keep rows already stepped past. It is set before
        // prepare.
        impl->query.setForwardOnly(true);
        if (!impl->query.prepare(Q(sql))) {
            *error = ErrorText(impl->query.lastError());
            return nullptr;
        }
        return impl;
    }
    // IMMEDIATE: the write lock is taken at the start, so what a transaction reads before it
    // writes cannot be changed by another writer meanwhile (a second program waits).
    bool Begin(std::string* error) override { return Exec("BEGIN IMMEDIATE", error); }
    // Only PostgreSQL takes COPY data, so the SQLite backend always refuses it.
    bool CopyIn(const std::string&, std::string_view, std::string* error) override {
        *error = "COPY is PostgreSQL's";
        return false;
    }
};

} // namespace

CSqlDatabase::CSqlDatabase(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CSqlDatabase::~CSqlDatabase() = default;

std::unique_ptr<CSqlDatabase> CSqlDatabase::OpenSqlite(const std::string& path,
                                                       std::string* error) {
    // A process-wide atomic counter names the connections qmx-0, qmx-1 and so on. Separate
    // databases, even ones opened on several threads, therefore never share one toolkit
    // connection.
    static std::atomic<int> s_next{0};
    auto impl = std::make_unique<SqliteDatabase>();
    impl->name = QStringLiteral("qmx-%1").arg(s_next.fetch_add(1));
    impl->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), impl->name);
    // An invalid handle here means the QSQLITE driver could not be loaded.
    if (!impl->db.isValid()) {
        *error = "the SQLite driver of the toolkit is missing (Debian: libqt6sql6-sqlite)";
        return nullptr;
    }
    impl->db.setDatabaseName(Q(path));
    // Another writer (a second program on the same store) is waited for, not failed at once.
    impl->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!impl->db.open()) {
        *error = ErrorText(impl->db.lastError());
        return nullptr;
    }
    return Impl::Wrap(std::move(impl));
}

std::unique_ptr<CSqlDatabase> CSqlDatabase::OpenPostgres(const std::string& url,
                                                         std::string* error) {
    auto impl = OpenPostgresImpl(url, error);
    return impl ? Impl::Wrap(std::move(impl)) : nullptr;
}

SqlDialect CSqlDatabase::Dialect() const { return m_impl->Dialect(); }

bool CSqlDatabase::Exec(const std::string& sql, std::string* error) {
    return m_impl->Exec(sql, error);
}

std::unique_ptr<CSqlStatement> CSqlDatabase::Prepare(const std::string& sql, std::string* error) {
    auto impl = m_impl->Prepare(sql, error);
    return impl ? Impl::Wrap(std::move(impl)) : nullptr;
}

bool CSqlDatabase::Begin(std::string* error) { return m_impl->Begin(error); }

bool CSqlDatabase::Commit(std::string* error) { return Exec("COMMIT", error); }

// Rollback throws away any error text, so it can be called on a path that is already failing.
void CSqlDatabase::Rollback() {
    std::string ignored;
    Exec("ROLLBACK", &ignored);
}

bool CSqlDatabase::CopyIn(const std::string& sql, std::string_view rows, std::string* error) {
    return m_impl->CopyIn(sql, rows, error);
}

CSqlStatement::CSqlStatement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CSqlStatement::~CSqlStatement() = default;

void CSqlStatement::Bind(int position, std::int64_t value) { m_impl->Bind(position, value); }
void CSqlStatement::Bind(int position, double value) { m_impl->Bind(position, value); }
void CSqlStatement::Bind(int position, std::string_view text) { m_impl->Bind(position, text); }
void CSqlStatement::BindBlob(int position, std::string_view bytes) {
    m_impl->BindBlob(position, bytes);
}
void CSqlStatement::BindNull(int position) { m_impl->BindNull(position); }
bool CSqlStatement::Exec(std::string* error) { return m_impl->Exec(error); }
bool CSqlStatement::Next() { return m_impl->Next(); }
bool CSqlStatement::Ended(std::string* error) const { return m_impl->Ended(error); }
bool CSqlStatement::IsNull(int column) const { return m_impl->IsNull(column); }
std::int64_t CSqlStatement::Int(int column) const { return m_impl->Int(column); }
double CSqlStatement::Real(int column) const { return m_impl->Real(column); }
std::string CSqlStatement::Text(int column) const { return m_impl->Text(column); }
std::string CSqlStatement::Blob(int column) const { return m_impl->Blob(column); }

// The binary COPY layout: a signature, flags and an empty extension, then per row the field
// count and each field as its length and big-endian bytes, then -1.
CCopyRows::CCopyRows() {
    // The literal holds 10 characters, and assigning 11 also takes its terminating NUL. The 8 zero
    // bytes that follow are the 32-bit flags and the 32-bit extension length.
    static const char kHeader[] = "PGCOPY\n\377\r\n";
    m_data.assign(kHeader, 11);
    m_data.append(8, '\0');
}

namespace {
template <typename T>
void PutBig(std::string& out, T value) {
    // Shifting the unsigned form keeps negative values well defined. An int16 -1 gives the bytes
    // FF FF and an int32 4 gives 00 00 00 04, most significant byte first.
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[sizeof(T) - 1 - i] = static_cast<char>((u >> (8 * i)) & 0xff);
    out.append(bytes, sizeof(T));
}
} // namespace

// Each row starts with its field count as a 16-bit value; the caller must then add exactly that
// many fields.
void CCopyRows::Row(int fields) { PutBig(m_data, static_cast<std::int16_t>(fields)); }

// Each field is a 32-bit byte length followed by the value, so the lengths here are 4 and 8, the
// sizes of the big-endian integers.
void CCopyRows::Int32(std::int32_t value) {
    PutBig(m_data, std::int32_t{4});
    PutBig(m_data, value);
}

void CCopyRows::Int64(std::int64_t value) {
    PutBig(m_data, std::int32_t{8});
    PutBig(m_data, value);
}

// Text or raw bytes go out unchanged after their length, which is cast to 32 bits.
void CCopyRows::Bytes(std::string_view bytes) {
    PutBig(m_data, static_cast<std::int32_t>(bytes.size()));
    m_data.append(bytes);
}

// The 16-bit -1 trailer ends the data. The returned reference lives as long as this object, and a
// second call would add a second trailer.
const std::string& CCopyRows::Finish() {
    PutBig(m_data, std::int16_t{-1});
    return m_data;
}

// Returns the 36-character hyphenated form, without braces.
std::string NewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string Sha256Hex(std::string_view bytes) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    // toHex gives lowercase hex: 64 characters for the 32-byte digest.
    return digest.toHex().toStdString();
}

std::string HostName() { return QSysInfo::machineHostName().toStdString(); }

} // namespace platform
