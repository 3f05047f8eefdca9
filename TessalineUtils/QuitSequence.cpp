#include "TessalineUtils/QuitSequence.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/TimerWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <vector>

#include <qcoro/qcorosignal.h>

TESSALINE_LOG(lcQuitSequence, "Quit")

namespace tessaline::QuitSequence {

struct Registration::Entry {
    Stage stage;
    QString name;
    Step step;
};

namespace {

// Main thread only.
std::vector<std::weak_ptr<Registration::Entry>>& entries() {
    static std::vector<std::weak_ptr<Registration::Entry>> all;
    return all;
}
bool started = false;
std::atomic<bool> quitting{false};
QPointer<QObject> loopClosed;

// One stage's steps under way; the timer fires at once when the last one is done, or at the bound.
struct StageRun {
    QPointer<QTimer> wake;
    QStringList unfinished;
};

QCoro::Task<> runStep(std::shared_ptr<Registration::Entry> entry, std::shared_ptr<StageRun> run) {
    try {
        auto stepping = entry->step();
        co_await std::move(stepping);
    } catch (const std::exception& e) {
        qCWarning(lcQuitSequence, "%s failed while quitting: %s", qUtf8Printable(entry->name), e.what());
    } catch (...) {
        qCWarning(lcQuitSequence, "%s failed while quitting", qUtf8Printable(entry->name));
    }
    run->unfinished.removeOne(entry->name);
    if (run->unfinished.isEmpty() && run->wake) run->wake->start(0);
}

// After the event loop: what is still posted or timed for the main thread would run into teardown.
class ClosedLoop final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Timer && type != QEvent::MetaCall) return false;
        if (receiver->thread() != thread()) return false;
        if (!told_) {
            told_ = true;
            qCWarning(lcQuitSequence, "dropped work left for the event loop after it ended (%s to a %s)",
                      type == QEvent::Timer ? "a timer" : "a queued call", receiver->metaObject()->className());
        }
        return true;
    }

private:
    bool told_ = false;
};

}  // namespace

Registration::Registration(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
Registration::Registration(Registration&&) noexcept = default;
Registration& Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        Registration gone(std::move(*this));
        entry_ = std::move(other.entry_);
    }
    return *this;
}

Registration::~Registration() {
    if (!entry_) return;
    std::erase_if(entries(), [this](const std::weak_ptr<Entry>& e) {
        const auto held = e.lock();
        return !held || held == entry_;
    });
}

Registration add(Stage stage, QString name, Step step) {
    auto entry = std::make_shared<Registration::Entry>(Registration::Entry{stage, std::move(name), std::move(step)});
    entries().push_back(entry);
    return Registration(std::move(entry));
}

bool isQuitting() {
    return quitting.load();
}

QCoro::Task<> prepareToQuit() {
    quitting.store(true);
    QElapsedTimer elapsed;
    elapsed.start();
    for (const Stage stage : {Stage::stopIntake, Stage::commit, Stage::settle, Stage::release}) {
        std::vector<std::shared_ptr<Registration::Entry>> due;
        for (const auto& weak : entries())
            if (auto entry = weak.lock(); entry && entry->stage == stage) due.push_back(std::move(entry));
        if (due.empty()) continue;
        QTimer wake;
        wake.setSingleShot(true);
        auto run = std::make_shared<StageRun>();
        run->wake = &wake;
        for (const auto& entry : due) run->unfinished << entry->name;
        for (const auto& entry : due) {
            auto stepping = runStep(entry, run);
            Q_UNUSED(stepping);
        }
        const auto left = bound - std::chrono::milliseconds(elapsed.elapsed());
        if (!run->unfinished.isEmpty() && left > std::chrono::milliseconds::zero()) {
            if (!wake.isActive()) wake.start(left);
            auto woken = nextTimeout(wake);
            co_await std::move(woken);
        }
        if (!run->unfinished.isEmpty())
            qCWarning(lcQuitSequence, "quitting without waiting longer for: %s",
                      qUtf8Printable(run->unfinished.join(u", ")));
    }
    qCInfo(lcQuitSequence, "ready to quit after %lld ms", static_cast<long long>(elapsed.elapsed()));
}

void quit(const QString& why) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [why] { quit(why); }, Qt::QueuedConnection);
        return;
    }
    if (started) {
        qCInfo(lcQuitSequence, "already quitting; also %s", qUtf8Printable(why));
        return;
    }
    started = true;
    qCInfo(lcQuitSequence, "quitting: %s", qUtf8Printable(why));
    auto quitting = []() -> QCoro::Task<> {
        auto preparing = prepareToQuit();
        co_await std::move(preparing);
        QCoreApplication::quit();
    }();
    Q_UNUSED(quitting);
}

void closeEventLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    quitting.store(true);
    if (loopClosed) return;
    auto* filter = new ClosedLoop;
    // Goes with the application.
    filter->setParent(app);
    app->installEventFilter(filter);
    loopClosed = filter;
}

void resetForTests() {
    delete loopClosed.data();
    started = false;
    quitting.store(false);
}

}  // namespace tessaline::QuitSequence
