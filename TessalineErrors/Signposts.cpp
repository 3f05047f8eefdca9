#include "TessalineErrors/Signposts.h"

#include "TessalineErrors/LogFormats.h"

Q_LOGGING_CATEGORY(lcDictationSignposts, "com.corvella.dictation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMainActorLag, "com.corvella.MainActorLag")

namespace tessaline {

Signposter& dictationSignposter() {
    static Signposter signposter;
    return signposter;
}

bool Signposter::isEnabled() const {
    if (lcDictationSignposts().isDebugEnabled()) return true;
    std::lock_guard lock(mutex_);
    return !observers_.empty();
}

void Signposter::publish(const Mark& mark) {
    if (lcDictationSignposts().isDebugEnabled()) {
        static const char* kinds[] = {"event", "begin", "end"};
        qCDebug(lcDictationSignposts).noquote()
            << "signpost" << kinds[static_cast<int>(mark.kind)] << mark.name << mark.id << mark.message;
    }
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, observer] : observers_) observers.push_back(observer);
    }
    for (auto& observer : observers) observer(mark);
}

void Signposter::emitEvent(const char* name, const QString& message) {
    if (!isEnabled()) return;
    publish({Kind::event, QString::fromLatin1(name), makeID(), message});
}

std::uint64_t Signposter::beginInterval(const char* name, const QString& message) {
    const auto id = makeID();
    if (isEnabled()) publish({Kind::begin, QString::fromLatin1(name), id, message});
    return id;
}

void Signposter::endInterval(const char* name, std::uint64_t id, const QString& message) {
    if (isEnabled()) publish({Kind::end, QString::fromLatin1(name), id, message});
}

int Signposter::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void Signposter::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void logMainActorLateness(const char* name, Duration start, Clock& clock) {
    const Duration elapsed = clock.continuous() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    auto& signposter = dictationSignposter();
    if (signposter.isEnabled()) signposter.emitEvent(name, QStringLiteral("main actor late by %1ms").arg(ms));
    if (elapsed > std::chrono::milliseconds(250))
        qCInfo(lcMainActorLag).noquote() << QStringLiteral("main actor late by %1 before %2")
                                                .arg(formatLogDuration(elapsed), QString::fromLatin1(name));
}

} // namespace tessaline
