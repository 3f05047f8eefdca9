#pragma once

#include "TessalineUtils/Error.h"

#include <stdexcept>

namespace corvella::gateway {

// A refusal told to the remote assistant as it stands: a code ("unsupported_operation") or a sentence.
class LibraryError : public corvella::Error {
public:
    explicit LibraryError(QString message) : Error(QStringLiteral("LibraryError"), 0, std::move(message)) {}
    friend bool operator==(const LibraryError& a, const LibraryError& b) { return a.message() == b.message(); }
};

// An argument of a type its reader cannot convert; answered "gateway_error".
class RemoteOperationsFailure : public std::runtime_error {
public:
    RemoteOperationsFailure() : std::runtime_error("argument of the wrong type") {}
};

}  // namespace corvella::gateway
