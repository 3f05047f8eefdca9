#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tessaline {

// Base of every component's error enumeration: a code from the component's own enum
// plus the user-facing message the design gives for it.
class Error : public std::exception {
public:
    Error(QString domain, int code, QString message)
        : domain_(std::move(domain)), code_(code), message_(std::move(message)),
          what_(QStringLiteral("%1(%2): %3").arg(domain_).arg(code_).arg(message_).toStdString()) {}

    const QString& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString domain_;
    int code_;
    QString message_;
    std::string what_;
};

// Typed helper: `class FooError : public ErrorOf<FooError, FooError::Code>`.
template <typename Derived, typename CodeEnum>
class ErrorOf : public Error {
public:
    using Code = CodeEnum;
    ErrorOf(QString domain, CodeEnum code, QString message)
        : Error(std::move(domain), static_cast<int>(code), std::move(message)) {}
    CodeEnum kind() const noexcept { return static_cast<CodeEnum>(code()); }
};

// Thrown at suspension points when the owning task was cancelled.
class CancellationError : public Error {
public:
    CancellationError() : Error(QStringLiteral("Cancellation"), 0, QStringLiteral("cancelled")) {}
};

// A failure to reach or hear from a network peer. The error reporter never files these.
class NetworkError : public Error {
public:
    explicit NetworkError(QString message, int code = 0) : Error(QStringLiteral("Network"), code, std::move(message)) {}
};

} // namespace tessaline

namespace corvella {
using tessaline::NetworkError;
using tessaline::CancellationError;
using tessaline::Error;
using tessaline::ErrorOf;
} // namespace corvella
