#pragma once

#include "Corvella/capture/DictationSpool.h"
#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "TessalineUtils/Error.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <span>

#include <qcoro/qcorotask.h>

namespace corvella {

enum class SpoolFileErrorCode { fileNoSuchFile, fileReadCorruptFile, fileReadUnknown };

class SpoolFileError : public ErrorOf<SpoolFileError, SpoolFileErrorCode> {
public:
    static SpoolFileError noSuchFile() { return {Code::fileNoSuchFile, QStringLiteral("The file doesn’t exist.")}; }
    static SpoolFileError corrupt() {
        return {Code::fileReadCorruptFile,
                QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.")};
    }
    static SpoolFileError unreadable(const QString& why) { return {Code::fileReadUnknown, why}; }

private:
    SpoolFileError(Code code, QString message) : ErrorOf(QStringLiteral("SpoolFileError"), code, std::move(message)) {}
};

// Copies the recorder's new samples into one spool file every 100 ms and finishes the file at the
// stop. Every operation is queued onto the spool thread; none runs on the caller's thread.
class DictationSpooler {
public:
    explicit DictationSpooler(ThreadSafeAudioBuffer& source);
    ~DictationSpooler();
    DictationSpooler(const DictationSpooler&) = delete;
    DictationSpooler& operator=(const DictationSpooler&) = delete;

    void open();
    // Ends the periodic copy: from now on the recorder may empty or replace the buffer.
    void stopCopying();
    // Finishes the file with the recording's last samples, copying only those the periodic copy has
    // not written (a 20-minute recording is 77 MB); ends the periodic copy first if still running.
    void finish(std::span<const float> recording);
    // Finishes the file with what the buffer still holds beyond the periodic copy.
    void finish();
    void keep();
    void discard();
    // Discards the finished file when nothing was heard in it (see DictationSpool::holdsNothingHeard).
    void discardIfNothingHeard();
    QCoro::Task<std::vector<float>> readBack();
    QCoro::Task<std::int64_t> framesWritten();

    // Blocks until every queued operation has run (tests, shutdown).
    void waitForIdle();
    // Runs `then` on the main thread once every spool operation queued so far, of any spooler, has
    // run: a file kept by then is closed and no longer in use.
    static void afterQueuedWork(std::function<void()> then);
    // The spool's file, once open (read on the spool thread; for tests and logs).
    QString url();

private:
    class Worker;
    Worker* worker_;  // lives on the spool thread, deleted there
};

}  // namespace corvella
