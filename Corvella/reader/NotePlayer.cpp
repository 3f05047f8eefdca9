#include "Corvella/reader/NotePlayer.h"

#include <QFutureWatcher>
#include <algorithm>
#include <cmath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace corvella {

NotePlayer::NotePlayer(QObject* parent) : QObject(parent) {
    ticker_.setInterval(100);
    connect(&ticker_, &QTimer::timeout, this, &NotePlayer::tick);
}

NotePlayer::~NotePlayer() {
    stop();
}

NotePlayer::Opener& NotePlayer::standardOpener() {
    static Opener opener;
    return opener;
}

void NotePlayer::load(const QString& path) {
    const Opener opener = standardOpener();
    if (!opener) return;
    const quint64 generation = ++generation_;
    // Opening decodes the file's header and may touch slow storage: keep it off the main thread.
    auto future = QtConcurrent::run([opener, path] { return opener(path); });
    auto* watcher = new QFutureWatcher<std::shared_ptr<NotePlayback>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        std::shared_ptr<NotePlayback> opened = watcher->result();
        if (generation != generation_ || !opened) {
            if (generation == generation_) duration_ = 0;
            emit changed();
            return;
        }
        playback_ = std::move(opened);
        duration_ = playback_->duration();
        emit changed();
    });
    watcher->setFuture(future);
}

void NotePlayer::toggle() {
    if (!playback_) return;
    if (isPlaying_) {
        playback_->pause();
        position_ = playback_->position();
        isPlaying_ = false;
        ticker_.stop();
    } else {
        if (position_ >= duration_ && duration_ > 0) position_ = 0;
        playback_->play(position_);
        isPlaying_ = true;
        ticker_.start();
    }
    emit changed();
}

void NotePlayer::seek(double seconds) {
    if (!playback_) return;
    double at = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (duration_ > 0) at = std::min(at, duration_);
    if (isPlaying_) {
        playback_->play(at);
        position_ = playback_->position();
        emit changed();
        return;
    }
    position_ = at;
    // From the very end a toggle would start over; a seek there is a choice to hear nothing.
    if (duration_ > 0 && at >= duration_) {
        emit changed();
        return;
    }
    toggle();
}

void NotePlayer::stop() {
    ++generation_;
    ticker_.stop();
    if (playback_) playback_->pause();
    playback_.reset();
    const bool was = isPlaying_ || position_ != 0;
    isPlaying_ = false;
    position_ = 0;
    if (was) emit changed();
}

void NotePlayer::tick() {
    if (!playback_ || !isPlaying_) return;
    position_ = playback_->position();
    if (playback_->isAtEnd()) {
        playback_->pause();
        isPlaying_ = false;
        position_ = duration_;
        ticker_.stop();
    }
    emit changed();
}

}  // namespace corvella

#include "moc_NotePlayer.cpp"
