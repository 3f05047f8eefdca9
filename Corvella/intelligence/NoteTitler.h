#pragma once

#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/notes/Note.h"
#include "Corvella/spaces/Space.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

// Gives placeholder-titled notes a real title and writes the summaries recent recordings missed,
// eight quiet seconds after the library or the recorder's summaries in progress last changed.
class NoteTitler final : public QObject {
    Q_OBJECT
public:
    // The notes library as the titler uses it.
    struct Library {
        std::function<QList<Note>()> notes;
        std::function<QList<Space>()> spaces;
        std::function<std::optional<Note>(const QUuid&)> lookupNote;
        std::function<void(const Note&)> saveWithoutStamp;
    };
    // The meeting recorder's share; `exists` false (or empty) while there is none.
    struct Recorder {
        std::function<bool()> exists;
        std::function<bool()> isIdle;
        std::function<QSet<QUuid>()> summariesDue;
        std::function<void(const QUuid&, bool)> setSummaryDue;
    };
    struct Dependencies {
        Library library;
        NoteIntelligence* intelligence = nullptr;
        Recorder recorder;
        std::function<bool()> automaticSummaries;  // "notes_automatic_summary"
        // Whether summaries and titles may be sent at all (the user's consent); none: they may.
        std::function<bool()> maySend;
        std::function<void(const QUuid&)> readIdeas;          // the idea finder, when there is one
        std::function<QString(const QString&)> replaceWords;  // the built-in word replacements
        tessaline::Clock* clock = nullptr;
    };

    static constexpr auto debounce = std::chrono::seconds(8);
    static constexpr auto missedSummaryWindow = std::chrono::seconds(604800);

    explicit NoteTitler(Dependencies deps, QObject* parent = nullptr);

    // The library's notes changed.
    void libraryChanged();
    // The recorder changed something; only a change of its summaries in progress counts.
    void recorderChanged();
    // The user changed what may be sent: a pass held back for want of consent may run now.
    void sendingChanged();

    bool needsTitle(const Note& note) const;
    bool needsMissedSummary(const Note& note) const;
    static Note noteForTitling(const Note& note);

    bool isRunning() const { return isRunning_; }
    int passesRun() const { return passesRun_; }

private:
    void schedule();
    QCoro::Task<> run();
    QCoro::Task<> titlePass();
    void dropAddressedSummaries();
    QCoro::Task<bool> writeMissedSummary(Note note);
    bool recorderExists() const;

    Dependencies deps_;
    QSet<QUuid> attempted_;
    tessaline::TimerHandle debounce_;
    QObject debounceContext_;
    std::optional<QSet<QUuid>> lastDue_;
    bool isRunning_ = false;
    bool needsAnotherPass_ = false;
    int passesRun_ = 0;
};

}  // namespace corvella
