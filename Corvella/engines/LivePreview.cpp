#include "Corvella/engines/LivePreview.h"

#include "Corvella/engines/EnginesLog.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace corvella {

LivePreview::LivePreview(tessaline::Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

LivePreview::~LivePreview() {
    if (task_) task_->token.cancel();
}

void LivePreview::start(std::shared_ptr<PreviewingEngine> engine, LocaleLanguage language, SamplesProvider samples,
                        TextSink sink) {
    if (task_) return;
    kept_.clear();
    task_ = std::make_shared<Task>();
    loop(task_, std::move(engine), std::move(language), std::move(samples), std::move(sink));
}

QCoro::Task<> LivePreview::stop() {
    if (!task_) co_return;
    const auto task = std::move(task_);
    task_.reset();
    task->token.cancel();
    while (task->running) co_await qCoro(this, &LivePreview::loopEnded);
}

QCoro::Task<> LivePreview::loop(std::shared_ptr<Task> task, std::shared_ptr<PreviewingEngine> engine,
                                LocaleLanguage language, SamplesProvider provide, TextSink sink) {
    QPointer<LivePreview> self(this);
    tessaline::Clock& clock = clock_;
    const auto& token = task->token;
    while (!token.isCancelled()) {
        try {
            auto sleeping = clock.sleep(pollPeriod, token);
            co_await std::move(sleeping);
        } catch (...) {
        }
        if (token.isCancelled() || !self) break;
        std::vector<float> samples = provide();
        const auto count = static_cast<int64_t>(samples.size());
        if (count < minimumSamples) continue;
        if (count > ceilingSamples) {
            qCInfo(lcLivePreview, "utterance past the preview ceiling; stopping early");
            break;
        }
        const bool cut = count > windowSamples;
        if (cut) samples.erase(samples.begin(), samples.end() - windowSamples);
        QString text;
        try {
            auto previewing = engine->preview(std::move(samples), language);
            text = co_await std::move(previewing);
        } catch (...) {
            qCInfo(lcLivePreview, "preview skipped: %s",
                   qUtf8Printable(localizedDescription(std::current_exception())));
            continue;
        }
        if (token.isCancelled() || !self) break;
        // A cut window may begin inside a word.
        if (cut) {
            const qsizetype space = text.indexOf(u' ');
            if (space >= 0) text = text.mid(space + 1);
        }
        if (text.isEmpty()) continue;
        self->kept_ = stitchPreviewText(self->kept_, text);
        sink(self->kept_);
    }
    task->running = false;
    if (self) Q_EMIT self->loopEnded();
}

QString LivePreview::stitchPreviewText(const QString& earlier, const QString& fragment) {
    if (earlier.isEmpty()) return fragment;
    const qsizetype n = fragment.size();
    qsizetype found = -1;
    for (const qsizetype limit : {24, 8}) {
        const qsizetype probe = n < 2 ? 1 : std::min<qsizetype>(n / 2, limit);
        found = earlier.lastIndexOf(QStringView(fragment).left(probe), -1, Qt::CaseInsensitive);
        if (found >= 0) break;
    }
    if (found < 0) return earlier.contains(u' ') ? earlier + u' ' + fragment : earlier + fragment;
    const QString result = earlier.left(found) + fragment;
    return result.size() < earlier.size() ? earlier : result;
}

}  // namespace corvella

#include "moc_LivePreview.cpp"
