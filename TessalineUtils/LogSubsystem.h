#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tessaline {

// The subsystem under which the packages' loggers write; the application puts them under its own.
class LogSubsystem {
public:
    static QString current();
    static void use(const QString& subsystem);
    // The category "<current>.<type>", made once per name and kept for the process.
    static const QLoggingCategory& category(const char* type);
};

}  // namespace tessaline
