#include "Corvella/search/SharedPassageIndex.h"

namespace corvella {

SharedPassageIndex::SharedPassageIndex(QString file)
    : file_(std::move(file)),
      executor_(QStringLiteral("PassageIndex")),
      quitStep_(tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::stopIntake,
                                             QStringLiteral("the search index"), [this] { return stop(); })) {}

SharedPassageIndex::~SharedPassageIndex() {
    stopping_.store(true);
    executor_.waitForIdle();
}

SharedPassageIndex& SharedPassageIndex::shared() {
    static SharedPassageIndex instance;
    return instance;
}

PassageIndex& SharedPassageIndex::index() {
    if (!index_) {
        index_ = std::make_unique<PassageIndex>(file_);
        index_->setStopFlag(&stopping_);
    }
    return *index_;
}

QCoro::Task<std::optional<QList<NoteChunk>>> SharedPassageIndex::search(QList<Note> notes, QString question,
                                                                        qsizetype limit,
                                                                        std::optional<qsizetype> perNote) {
    auto job = executor_.run([this, notes = std::move(notes), question = std::move(question), limit, perNote] {
        return index().search(notes, question, limit, perNote);
    });
    releaseReplacedNotesLater();
    co_return co_await std::move(job);
}

QCoro::Task<> SharedPassageIndex::stop() {
    stopping_.store(true);
    auto settling = executor_.run([] {});
    co_await std::move(settling);
}

void SharedPassageIndex::warmUp(QList<Note> notes) {
    if (stopping_.load()) return;
    executor_.post([this, notes = std::move(notes)] {
        try {
            index().sync(notes);
        } catch (const IndexError& error) {
            // A stopped synchronisation has rolled its file back and closed.
            if (error.kind() != IndexErrorKind::stopped) index().discard(QString::fromUtf8(error.what()));
        } catch (const std::exception& error) {
            index().discard(QString::fromUtf8(error.what()));
        }
    });
    releaseReplacedNotesLater();
}

void SharedPassageIndex::releaseReplacedNotesLater() {
    // Queued behind the job, so it runs once that job's answer is out.
    executor_.post([this] {
        if (index_) index_->releaseReplacedNotes();
    });
}

}  // namespace corvella
