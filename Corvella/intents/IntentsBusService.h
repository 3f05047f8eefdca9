#pragma once

#include "Corvella/intents/AppIntents.h"
#include "TessalineUtils/QuitSequence.h"
#include "platform/dbus/SessionBusCaller.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

namespace corvella {

// A found note on the bus: (id, title, creation time in ISO 8601).
struct BusNote {
    QString id;
    QString title;
    QString createdAt;
};
using BusNoteList = QList<BusNote>;

QDBusArgument& operator<<(QDBusArgument& argument, const BusNote& note);
const QDBusArgument& operator>>(const QDBusArgument& argument, BusNote& note);

// Sends the reply `work` makes once it is done; a failure becomes the D-Bus error of its kind. The call
// must have been marked for a delayed reply.
void replyWhenDone(QDBusConnection bus, QDBusMessage call, std::function<QCoro::Task<QDBusMessage>()> work);
// False (and the call answered with an access error) when the caller is not this user's. The call must
// have been marked for a delayed reply.
bool admitCaller(const QDBusConnection& bus, const QDBusMessage& call, platform::dbus::KnownCallers* known = nullptr);

// For a call without return values: answers it at once when the caller is this user's, else refuses it.
template <typename Context>
bool admitCallerNow(Context& context) {
    context.setDelayedReply(true);
    if (!admitCaller(context.connection(), context.message())) return false;
    context.connection().send(context.message().createReply());
    return true;
}

// The actions on "com.corvella.app.Intents". Each answers with the action's dialog first; the capture and
// the to-do add the title they kept, the search the notes it found (at most ten, newest first).
class IntentsBusService : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvella.app.Intents")
public:
    // The most each text may hold, in UTF-16 units, as the browser bridge bounds a page's text. A longer
    // one is refused at once by its size, before anything reads it.
    static constexpr qsizetype maxNoteText = 250'000;
    static constexpr qsizetype maxTitle = 1'000;
    static constexpr qsizetype maxToDo = 10'000;
    static constexpr qsizetype maxQuery = 1'000;
    static constexpr qsizetype maxWord = 64;  // a note's identifier, a bucket
    // Calls that come at once (a script's loop, a flood) are started in the order they came, this many
    // milliseconds' worth per turn of the event loop, so that the interface keeps its turns between them.
    static constexpr int turnMs = 8;

    explicit IntentsBusService(IntentHost& host, QObject* parent = nullptr);
    ~IntentsBusService() override;
    static void registerTypes();

public slots:
    QString StartDictation();
    QString StartRecording();
    QString OpenNote(const QString& id);
    QString CaptureNote(const QString& text, const QString& title, QString& keptTitle);
    QString AddTask(const QString& title, const QString& bucket, QString& addedTitle);
    QString SearchNotes(const QString& query, QList<corvella::BusNote>& notes);

private:
    // Answers the call with "… is too large." and gives true when `text` passes `limit`.
    bool refuseOversized(const QString& text, qsizetype limit, const char* message);
    using Filler = std::function<void(QDBusMessage&, const IntentResult&)>;
    void perform(AppIntent intent, Filler fill);
    // Starts the calls waiting their turn, as many as fit in one.
    void takeTurn();
    // Answers the calls taken in but not started with "Corvella is quitting.": none of them is done.
    void refuseWaiting();
    struct Replies;
    static QCoro::Task<> answerWhenDone(std::shared_ptr<Replies> replies, quint64 serial, IntentHost& host,
                                        AppIntent intent);

    IntentHost& host_;
    struct Waiting {
        QDBusConnection bus;
        QDBusMessage call;
        AppIntent intent;
        Filler fill;
    };
    std::deque<Waiting> waiting_;
    platform::dbus::KnownCallers callers_;
    QTimer turns_;
    // Captures wait for the notes' first read before their turns start, and go on in turns after it.
    bool waitingForNotes_ = false;
    // The calls started and not answered yet, shared with them: a quit waits for their answers with the
    // event loop running, and answers those it left behind as the service goes.
    std::shared_ptr<Replies> replies_;
    tessaline::QuitSequence::Registration intakeStep_;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella

Q_DECLARE_METATYPE(corvella::BusNote)
Q_DECLARE_METATYPE(corvella::BusNoteList)
