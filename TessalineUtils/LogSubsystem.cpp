#include "TessalineUtils/LogSubsystem.h"

#include <QMutex>
#include <map>
#include <memory>
#include <string>

namespace tessaline {

namespace {
QMutex& lock() {
    static QMutex mutex;
    return mutex;
}
QString& subsystem() {
    static QString value = QStringLiteral("app.fernhall.kit");
    return value;
}
}  // namespace

QString LogSubsystem::current() {
    QMutexLocker locker(&lock());
    return subsystem();
}

void LogSubsystem::use(const QString& name) {
    QMutexLocker locker(&lock());
    subsystem() = name;
}

const QLoggingCategory& LogSubsystem::category(const char* type) {
    // QLoggingCategory keeps the name pointer, so names live as long as their category.
    struct Entry {
        std::string name;
        std::unique_ptr<QLoggingCategory> category;
    };
    static std::map<std::string, Entry> made;
    QMutexLocker locker(&lock());
    const std::string name = subsystem().toStdString() + "." + type;
    auto it = made.find(name);
    if (it == made.end()) {
        it = made.emplace(name, Entry{name, nullptr}).first;
        it->second.category = std::make_unique<QLoggingCategory>(it->second.name.c_str());
    }
    return *it->second.category;
}

}  // namespace tessaline
