#pragma once

#include "Corvella/intents/AppIntents.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace corvella {

using BusMetaList = QList<QVariantMap>;

// Notes in the GNOME Shell overview's search ("org.gnome.Shell.SearchProvider2"): found as the search
// action finds them, shown with their title and day, opened in the library window.
class GnomeNoteSearchProvider : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    // The most identifiers one call answers: the shell asks for those of the notes it shows.
    static constexpr qsizetype maxIdentifiers = 100;

    explicit GnomeNoteSearchProvider(IntentHost& host, QObject* parent = nullptr);
    static void registerTypes();

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    void answerSearch(const QStringList& terms);
    IntentHost& host_;
};

// KRunner's match and action records ("org.kde.krunner1").
struct RunnerMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
using RunnerMatchList = QList<RunnerMatch>;
struct RunnerAction {
    QString id;
    QString text;
    QString iconName;
};
using RunnerActionList = QList<RunnerAction>;

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match);
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action);

// Notes in KRunner (Plasma's search): the same matches, opened in the library window.
class KRunnerNoteRunner : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    // KRunner's match kinds: a title equal to the query is exact, anything else possible.
    static constexpr int possibleMatch = 30;
    static constexpr int exactMatch = 100;

    explicit KRunnerNoteRunner(IntentHost& host, QObject* parent = nullptr);
    static void registerTypes();
    // The matches for found notes, best first: relevance falls from 1 in steps of 0.05.
    static RunnerMatchList matchesFor(const QList<NoteEntity>& found, const QString& query);

public slots:
    QList<corvella::RunnerAction> Actions();
    QList<corvella::RunnerMatch> Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);

private:
    IntentHost& host_;
};

}  // namespace corvella

Q_DECLARE_METATYPE(corvella::RunnerMatch)
Q_DECLARE_METATYPE(corvella::RunnerMatchList)
Q_DECLARE_METATYPE(corvella::RunnerAction)
Q_DECLARE_METATYPE(corvella::RunnerActionList)
