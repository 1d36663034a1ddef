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

namespace platform {

namespace {

std::string ErrorText(const QSqlError& e) {
    QString text = e.driverText();
    if (!e.databaseText().isEmpty())
        text = e.databaseText();
    return text.isEmpty() ? std::string("unknown database error") : text.toStdString();
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

struct CSqlDatabase::Impl {
    QString name; // the connection's name: each CSqlDatabase has its own
    QSqlDatabase db;
};

struct CSqlStatement::Impl {
    QSqlQuery query;
};

CSqlDatabase::CSqlDatabase(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CSqlDatabase::~CSqlDatabase() {
    const QString name = m_impl->name;
    m_impl->db.close();
    m_impl.reset(); // the last handle on the connection goes before it is removed
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<CSqlDatabase> CSqlDatabase::OpenSqlite(const std::string& path,
                                                       std::string* error) {
    static std::atomic<int> s_next{0};
    auto impl = std::make_unique<Impl>();
    impl->name = QStringLiteral("qmx-%1").arg(s_next.fetch_add(1));
    impl->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), impl->name);
    if (!impl->db.isValid()) {
        impl->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(impl->name);
        *error = "the SQLite driver of the toolkit is missing (Debian: libqt6sql6-sqlite)";
        return nullptr;
    }
    impl->db.setDatabaseName(Q(path));
    // Another writer (a second program on the same store) is waited for, not failed at once.
    impl->db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!impl->db.open()) {
        *error = ErrorText(impl->db.lastError());
        const QString name = impl->name;
        impl.reset();
        QSqlDatabase::removeDatabase(name);
        return nullptr;
    }
    return std::unique_ptr<CSqlDatabase>(new CSqlDatabase(std::move(impl)));
}

bool CSqlDatabase::Exec(const std::string& sql, std::string* error) {
    QSqlQuery q(m_impl->db);
    if (q.exec(Q(sql)))
        return true;
    *error = ErrorText(q.lastError());
    return false;
}

std::unique_ptr<CSqlStatement> CSqlDatabase::Prepare(const std::string& sql, std::string* error) {
    auto impl = std::make_unique<CSqlStatement::Impl>();
    impl->query = QSqlQuery(m_impl->db);
    impl->query.setForwardOnly(true);
    if (!impl->query.prepare(Q(sql))) {
        *error = ErrorText(impl->query.lastError());
        return nullptr;
    }
    return std::unique_ptr<CSqlStatement>(new CSqlStatement(std::move(impl)));
}

// IMMEDIATE: the write lock is taken at the start, so what a transaction reads before it writes
// cannot be changed by another writer meanwhile (a second program on the same store waits).
bool CSqlDatabase::Begin(std::string* error) { return Exec("BEGIN IMMEDIATE", error); }

bool CSqlDatabase::Commit(std::string* error) { return Exec("COMMIT", error); }

void CSqlDatabase::Rollback() {
    std::string ignored;
    Exec("ROLLBACK", &ignored);
}

CSqlStatement::CSqlStatement(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CSqlStatement::~CSqlStatement() = default;

void CSqlStatement::Bind(int position, std::int64_t value) {
    m_impl->query.bindValue(position, QVariant(static_cast<qlonglong>(value)));
}

void CSqlStatement::Bind(int position, double value) {
    m_impl->query.bindValue(position, QVariant(value));
}

void CSqlStatement::Bind(int position, std::string_view text) {
    m_impl->query.bindValue(position, QVariant(Q(text)));
}

void CSqlStatement::BindBlob(int position, std::string_view bytes) {
    m_impl->query.bindValue(
        position, QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

void CSqlStatement::BindNull(int position) { m_impl->query.bindValue(position, QVariant()); }

bool CSqlStatement::Exec(std::string* error) {
    if (m_impl->query.exec())
        return true;
    *error = ErrorText(m_impl->query.lastError());
    return false;
}

bool CSqlStatement::Next() { return m_impl->query.next(); }

bool CSqlStatement::Ended(std::string* error) const {
    const QSqlError e = m_impl->query.lastError();
    if (e.type() == QSqlError::NoError)
        return true;
    *error = ErrorText(e);
    return false;
}

bool CSqlStatement::IsNull(int column) const { return m_impl->query.isNull(column); }

std::int64_t CSqlStatement::Int(int column) const {
    return m_impl->query.value(column).toLongLong();
}

double CSqlStatement::Real(int column) const { return m_impl->query.value(column).toDouble(); }

std::string CSqlStatement::Text(int column) const {
    return m_impl->query.value(column).toString().toStdString();
}

std::string CSqlStatement::Blob(int column) const {
    const QByteArray bytes = m_impl->query.value(column).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string NewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string Sha256Hex(std::string_view bytes) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string HostName() { return QSysInfo::machineHostName().toStdString(); }

} // namespace platform
