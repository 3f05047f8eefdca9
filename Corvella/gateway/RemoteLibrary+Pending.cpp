#include "Corvella/gateway/RemoteLibrary.h"

// Operations still to come answer as unknown ones.
namespace corvella::gateway {

JSONValue RemoteLibrary::ideas(const std::optional<QString>&, const std::optional<QString>&, qint64) const {
    throw LibraryError(QStringLiteral("unsupported_operation"));
}
JSONValue RemoteLibrary::idea(const QString&) const {
    throw LibraryError(QStringLiteral("unsupported_operation"));
}
JSONValue RemoteLibrary::annotated(const JSONValue&) const {
    throw LibraryError(QStringLiteral("unsupported_operation"));
}

}  // namespace corvella::gateway
