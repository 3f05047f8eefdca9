#pragma once

#include "TessalineUtils/Clock.h"

#include <QLoggingCategory>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDictationSignposts)
Q_DECLARE_LOGGING_CATEGORY(lcMainActorLag)

namespace tessaline {

// Marks events and intervals on the dictation road ("key down", "capture start", "decode", …).
// There is no system signpost service here: each mark becomes a debug line of
// "com.corvella.dictation" (enable with QT_LOGGING_RULES="com.corvella.dictation.debug=true"),
// and observers (tests, tracing tools) can listen in.
class Signposter {
public:
    enum class Kind { event, begin, end };
    struct Mark {
        Kind kind;
        QString name;
        std::uint64_t id;
        QString message;
    };
    using Observer = std::function<void(const Mark&)>;

    bool isEnabled() const;
    std::uint64_t makeID() { return nextID_.fetch_add(1); }
    void emitEvent(const char* name, const QString& message = {});
    std::uint64_t beginInterval(const char* name, const QString& message = {});
    void endInterval(const char* name, std::uint64_t id, const QString& message = {});

    // Returns a token; pass it to removeObserver to stop.
    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    void publish(const Mark& mark);
    std::atomic<std::uint64_t> nextID_{1};
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

Signposter& dictationSignposter();

// Called on the main thread when handed-over work finally runs: a signpost event with the
// lateness in whole milliseconds, and a log line when more than a quarter second late.
void logMainActorLateness(const char* name, Duration start, Clock& clock = Clock::system());

} // namespace tessaline
