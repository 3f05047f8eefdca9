#pragma once

#include "Corvella/gateway/JSONValue.h"
#include "Corvella/gateway/LibraryError.h"
#include "Corvella/gateway/RemoteLibrary.h"
#include "TessalineUtils/Cancellation.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvella::gateway {

class RemoteSettings;
class RemoteTranscriber;

// The operation vocabulary: reads each operation's arguments, calls its handler, returns its result.
// A fresh value per operation; it holds no state between them.
class RemoteOperations {
public:
    RemoteLibrary library;
    RemoteSettings* settings = nullptr;        // not owned; none refuses the settings operations
    RemoteTranscriber* transcriber = nullptr;  // not owned; none refuses "transcribe"

    static const QStringList& libraryOperations();
    static const QStringList& settingsOperations();
    static const QStringList& readOnlyOperations();
    static const QSet<QString>& allOperations();
    static const QSet<QString>& writeOperations();

    // Any operation; only "transcribe" suspends.
    QCoro::Task<JSONValue> perform(QString name, JSONValue arguments, QStringList scopes,
                                   tessaline::CancellationToken token = {}) const;
    // Every operation but "transcribe", without suspending (safe off the main thread).
    JSONValue performNow(const QString& name, const JSONValue& arguments, const QStringList& scopes) const;
    JSONValue performLibrary(const QString& name, const JSONValue& arguments) const;
    JSONValue performSettings(const QString& name, const JSONValue& arguments, const QStringList& scopes) const;

    // Argument readers over an argument object.
    static const JSONValue* value(const QString& key, const JSONValue& arguments) { return arguments.find(key); }
    static std::optional<QString> optionalString(const QString& key, const JSONValue& arguments);
    static QString requiredString(const QString& key, const JSONValue& arguments);
    static qint64 integer(const QString& key, qint64 fallback, const JSONValue& arguments);
    static std::optional<bool> optionalBool(const QString& key, const JSONValue& arguments);
    static JSONValue::Object changes(const JSONValue& arguments, const QStringList& keeping);
    // Wire key -> stored field name; null members change nothing.
    static std::map<QString, QString> textFieldChanges(const JSONValue& arguments,
                                                       const std::vector<std::pair<QString, QString>>& keys);
    static qint64 parseInteger(const QString& text);

    // File arguments: resolved through links and kept inside the library (exports inside "Exports").
    static JSONValue resolveFileArguments(const QString& name, const JSONValue& arguments, const QString& root);
    static std::optional<QString> resolve(const QString& path, const QString& base);
    static bool isInside(const QString& path, const QString& root);

private:
    // File arguments checked and rewritten, then the name checked.
    JSONValue prepare(const QString& name, const JSONValue& arguments) const;
};

}  // namespace corvella::gateway
