#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/server/Profile.h"
#include "Corvella/brief/CallContext.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace corvella {

class TasksLibrary;
class TaskIntelligence;

// The "About you" pane: the five profile answers, written through the tasks library at every keystroke,
// and drafting the blank ones from the user's notes.
class AboutYouModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLearning READ isLearning NOTIFY learningChanged)
    // "", "filled", "nothingToFill" or "failed".
    Q_PROPERTY(QString outcome READ outcome NOTIFY learningChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY learningChanged)
public:
    // Field keys: "whoYouAre", "whatYouDo", "shortTermGoals", "longTermGoals", "avoid".
    explicit AboutYouModel(QObject* parent = nullptr);
    // Reloads the library and takes its profile, which counts as an edit and is saved.
    AboutYouModel(TasksLibrary& library, TaskIntelligence* intelligence, std::function<QList<Note>()> notes,
                  QObject* parent = nullptr);

    const Profile& draft() const { return draft_; }
    bool isLearning() const { return isLearning_; }
    QString outcome() const;
    QString failure() const { return failure_; }

    Q_INVOKABLE QString field(const QString& key) const;
    Q_INVOKABLE void setField(const QString& key, const QString& text);
    Q_INVOKABLE static bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }
    // Runs to its end even when the pane goes away.
    Q_INVOKABLE void fill();
    QCoro::Task<> fillFromNotes();

signals:
    // The draft took a value from the library (a reload, another computer, a fill).
    void draftChanged();
    void learningChanged();

private:
    void setDraft(const Profile& profile);

    TasksLibrary& library_;
    TaskIntelligence* intelligence_;
    std::function<QList<Note>()> notes_;
    Profile draft_;
    bool isLearning_ = false;
    enum class Outcome { none, filled, nothingToFill, failed } outcome_ = Outcome::none;
    QString failure_;
};

// The coach's material for calls: a note per kind of call and attached text files, in
// "call-context.json" on this computer. Loaded when built, written after every change.
class CoachContextModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{value, title}] of the kinds offered ("other" is not).
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    Q_PROPERTY(QString who READ who WRITE setWho NOTIFY whoChanged)
    // The editor's text as typed; the stored copy is trimmed and cut.
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // [{id, name}] in list order.
    Q_PROPERTY(QVariantList files READ files NOTIFY filesChanged)
    Q_PROPERTY(bool canAddFile READ canAddFile NOTIFY filesChanged)
    Q_PROPERTY(bool importFailed READ importFailed NOTIFY importFailedChanged)
public:
    // Larger chosen files are refused unread: only the first few thousand characters are kept anyway.
    static constexpr qint64 importByteLimit = 1024 * 1024;

    explicit CoachContextModel(QObject* parent = nullptr);
    CoachContextModel(CallContextStore store, QObject* parent = nullptr);

    const CallContext& context() const { return context_; }
    QVariantList kinds() const;
    QString who() const { return CallWhos::rawValue(who_); }
    void setWho(const QString& raw);
    QString note() const { return note_; }
    void setNote(const QString& text);
    QVariantList files() const;
    bool canAddFile() const { return context_.files.size() < CallContext::fileLimit; }
    bool importFailed() const { return importFailed_; }

    // Asks for one text file and adds it; a cancelled chooser changes nothing.
    Q_INVOKABLE void chooseFile();
    // A file the user chose (a local path or file URL).
    Q_INVOKABLE void addFile(const QString& pathOrUrl);
    // Replaces the file dialog (tests); none restores it.
    static void setChooserForTesting(std::function<QString()> chooser);
    Q_INVOKABLE void removeFile(const QString& id);

signals:
    void whoChanged();
    void noteChanged();
    void filesChanged();
    void importFailedChanged();

private:
    void storeNote();
    void setImportFailed(bool failed);

    CallContextStore store_;
    CallContext context_;
    CallWho who_ = CallWho::client;
    QString note_;
    bool importFailed_ = false;
};

}  // namespace corvella
