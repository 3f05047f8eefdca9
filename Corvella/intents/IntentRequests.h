#pragma once

#include "Corvella/intents/IntentCommandLine.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace tessaline {
class Clock;
}

namespace corvella {

// The actions later launches asked for, by request id. A launch that got no answer in time leaves its action
// possibly still to be done; run again, it sends the same id, and gets the first one's outcome instead of a
// second action. An id names one action (`IntentCommandLine::requestKey`): given with another, it is refused,
// never answered with an outcome that is not that action's. The outcomes are kept on disk too, so that a
// Corvella ended meanwhile (a logout, a crash) and started again still knows them.
class HandledRequests {
public:
    // Longer than a launch reuses an id (`UnansweredRequests::reusedFor`), counted from the outcome.
    static constexpr std::chrono::minutes keptFor{15};
    // The outcomes kept at most; past it the oldest are forgotten first.
    static constexpr qsizetype maxKept = 4096;
    using Answer = std::function<void(const IntentAnswer&)>;

    // Reads the outcomes `folder` keeps from earlier runs (the state folder's when none is given).
    explicit HandledRequests(tessaline::Clock& clock, const QString& folder = {});

    // True: `id` is new, and the caller does the action and calls `finish`. False: `answer` is taken care
    // of: it gets the outcome of the same action asked for before under `id` (now, or once it is known), or
    // the refusal of an id already given with another action (`key`).
    bool claim(const QString& id, const QByteArray& key, Answer answer);
    // Hands the outcome to everyone who asked for `id`, once it is on disk. A failure is not kept: nothing was
    // done, and asking again does it again.
    void finish(const QString& id, const IntentAnswer& outcome);

private:
    struct Entry {
        QByteArray key;
        std::optional<IntentAnswer> outcome;
        QList<Answer> waiting;
        QDateTime doneAt;
    };
    void forgetOld();
    void readKept();
    void keep(const QString& id, const Entry& entry) const;
    QString recordPath(const QString& id) const;

    tessaline::Clock& clock_;
    QString folder_;
    QHash<QString, Entry> entries_;
    std::deque<QString> order_;  // oldest claim first
};

// The launch's side: the actions this user's launches sent that got no answer in time, by what decides them
// (`IntentCommandLine::requestKey`). A launch asking the same within `reusedFor` reuses that request id; one
// whose earlier twin was answered gets a new id, so a deliberate second capture is a second note.
class UnansweredRequests {
public:
    static constexpr std::chrono::minutes reusedFor{10};

    // `folder`: the user's private runtime folder (where the single-instance socket lives).
    explicit UnansweredRequests(const QString& folder);

    QString idFor(const QByteArray& key) const;
    void unanswered(const QByteArray& key, const QString& id) const;
    void answered(const QByteArray& key) const;

    QString recordFolder() const { return folder_; }

private:
    QString recordPath(const QByteArray& key) const;
    QString folder_;
};

}  // namespace corvella
