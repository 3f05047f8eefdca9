#include "Corvella/shell/ConsoleLog.h"

#include "TessalineUtils/ControlCharacters.h"

#include <fcntl.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cerrno>

namespace corvella {

namespace {

int consoleLogDescriptor = -1;
QtMessageHandler consoleLogPrevious = nullptr;

void writeConsoleLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A logged name or title may hold terminal commands (ESC, BEL): they are shown, not carried out.
    QByteArray line = tessaline::escapedForTerminal(qFormatLogMessage(type, context, message)).toLocal8Bit();
    line += '\n';
    // One write per line, so lines of different threads never interleave.
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(consoleLogDescriptor, data, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        left -= written;
    }
}

}  // namespace

ConsoleLog::ConsoleLog() {
    consoleLogDescriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (consoleLogDescriptor >= 0) consoleLogPrevious = qInstallMessageHandler(&writeConsoleLogLine);
}

int ConsoleLog::descriptor() const {
    return consoleLogDescriptor;
}

ConsoleLog::~ConsoleLog() {
    if (consoleLogDescriptor < 0) return;
    qInstallMessageHandler(consoleLogPrevious);
    ::close(consoleLogDescriptor);
    consoleLogDescriptor = -1;
}

}  // namespace corvella
