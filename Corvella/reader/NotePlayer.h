#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace corvella {

// Plays one audio file; made by the platform's media layer, or a fake in tests.
class NotePlayback {
public:
    virtual ~NotePlayback() = default;
    virtual double duration() const = 0;
    virtual void play(double from) = 0;
    virtual void pause() = 0;
    // Seconds played; the end is reached when it stops moving while playing.
    virtual double position() const = 0;
    virtual bool isAtEnd() const = 0;
};

// The reader's one player of the note's recording. Opening happens off the main thread; the position
// is read about every 0.1 s while playing.
class NotePlayer final : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<std::shared_ptr<NotePlayback>(const QString& path)>;

    explicit NotePlayer(QObject* parent = nullptr);
    ~NotePlayer() override;

    static Opener& standardOpener();

    bool isPlaying() const { return isPlaying_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    bool hasPlayback() const { return playback_ != nullptr; }

    void load(const QString& path);
    void toggle();
    // Moves to a time, clamped to the recording, and plays from there; nothing without a recording.
    void seek(double seconds);
    void stop();

signals:
    void changed();

private:
    void tick();

    std::shared_ptr<NotePlayback> playback_;
    QTimer ticker_;
    bool isPlaying_ = false;
    double position_ = 0;
    double duration_ = 0;
    quint64 generation_ = 0;
};

}  // namespace corvella
