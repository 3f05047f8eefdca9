#include "TessalineUtils/Debouncer.h"

namespace tessaline {

Debouncer::Debouncer(Clock& clock) : clock_(clock) {}

Debouncer::~Debouncer() {
    cancelAll();
}

Debouncer& Debouncer::shared() {
    static Debouncer debouncer;
    return debouncer;
}

void Debouncer::debounce(const QString& id, Duration quiet, std::function<void()> action) {
    if (auto it = tasks_.find(id); it != tasks_.end()) it->second.handle.cancel();
    const quint64 serial = ++nextSerial_;
    auto handle =
        clock_.schedule(quiet, &context_, [this, id, serial, action = std::move(action)] { fire(id, serial, action); });
    tasks_[id] = Task{handle, serial};
}

void Debouncer::fire(const QString& id, quint64 serial, const std::function<void()>& action) {
    if (action) action();
    // The action may have debounced its own key again; that newer task keeps its entry.
    if (auto it = tasks_.find(id); it != tasks_.end() && it->second.serial == serial) tasks_.erase(it);
}

void Debouncer::cancel(const QString& id) {
    if (auto it = tasks_.find(id); it != tasks_.end()) {
        it->second.handle.cancel();
        tasks_.erase(it);
    }
}

void Debouncer::cancelAll() {
    for (auto& [id, task] : tasks_) task.handle.cancel();
    tasks_.clear();
}

}  // namespace tessaline
