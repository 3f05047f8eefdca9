#pragma once

// A stand-in screen reader in a process of its own (the ScreenReaderEar program): what it hears
// of the notifications that show on the accessibility bus. It is another process because this
// one's accessibility tree answers only while this thread runs its event loop.

#include "support/TestSupport.h"

#include <QAccessible>
#include <QProcess>
#include <QStringList>

namespace testsupport {

class ScreenReaderEar {
public:
    explicit ScreenReaderEar(const QString& program) {
        process_.start(program, {});
        ready_ = process_.waitForStarted() &&
                 spinUntil([&] { return read(), buffer_.contains("ready\n"); }, std::chrono::seconds(20));
        // The toolkit joins the bus once it is asked whether anyone listens.
        ready_ = ready_ && spinUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(20));
    }
    ~ScreenReaderEar() {
        process_.kill();
        process_.waitForFinished();
    }
    bool isReady() const { return ready_; }
    // "notification\tThe text" for each one heard so far.
    QStringList heard() {
        read();
        QStringList lines = QString::fromUtf8(buffer_).split(u'\n', Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("ready"));
        return lines;
    }

private:
    void read() { buffer_ += process_.readAllStandardOutput(); }
    QProcess process_;
    QByteArray buffer_;
    bool ready_ = false;
};

}  // namespace testsupport
