// What a connection and a statement do, once per database library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/database.h"

namespace platform {

// The library-specific half of a statement: CSqlStatement holds one through m_impl and forwards
// each call to it. Column and position numbers count from 0, as in the public class.
struct CSqlStatement::Impl {
    virtual ~Impl() = default;
    virtual void Bind(int position, std::int64_t value) = 0;
    virtual void Bind(int position, double value) = 0;
    virtual void Bind(int position, std::string_view text) = 0;
    virtual void BindBlob(int position, std::string_view bytes) = 0;
    virtual void BindNull(int position) = 0;
    virtual bool Exec(std::string* error) = 0;
    virtual bool Next() = 0;
    virtual bool Ended(std::string* error) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual double Real(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual std::string Blob(int column) const = 0;
};

// The library-specific half of a connection. Commit and Rollback are not part of it, so
// CSqlDatabase has to carry them out through Exec or by other means.
struct CSqlDatabase::Impl {
    virtual ~Impl() = default;
    virtual SqlDialect Dialect() const = 0;
    virtual bool Exec(const std::string& sql, std::string* error) = 0;
    virtual std::unique_ptr<CSqlStatement::Impl> Prepare(const std::string& sql,
                                                         std::string* error) = 0;
    virtual bool Begin(std::string* error) = 0;
    virtual bool CopyIn(const std::string& sql, std::string_view rows, std::string* error) = 0;

    // Being nested in CSqlDatabase, this struct may call its private constructor. Backends
    // therefore hand back bare Impl objects and leave it to these helpers to wrap them in the
    // public classes.
    static std::unique_ptr<CSqlStatement> Wrap(std::unique_ptr<CSqlStatement::Impl> impl) {
        return std::unique_ptr<CSqlStatement>(new CSqlStatement(std::move(impl)));
    }
    static std::unique_ptr<CSqlDatabase> Wrap(std::unique_ptr<CSqlDatabase::Impl> impl) {
        return std::unique_ptr<CSqlDatabase>(new CSqlDatabase(std::move(impl)));
    }
};

// The libpq side (pg_database.cpp).
std::unique_ptr<CSqlDatabase::Impl> OpenPostgresImpl(const std::string& url, std::string* error);

} // namespace platform
