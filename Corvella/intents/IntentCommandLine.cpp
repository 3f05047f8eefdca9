#include "Corvella/intents/IntentCommandLine.h"

#include "Corvella/intents/IntentErrors.h"
#include "Corvella/intents/IntentRequests.h"
#include "Corvella/notes/RecordCoders.h"

#include "TessalineUtils/ControlCharacters.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella {

namespace {

struct IntentOption {
    const char* name;
    bool takesValue;
};
constexpr IntentOption intentOptions[] = {
    {"--start-dictation", false},
    {"--start-recording", false},
    {"--open-note", true},
    {"--capture-note", true},
    {"--title", true},
    {"--add-task", true},
    {"--bucket", true},
    {"--search-notes", true},
    {"--request-id", true},
};

QString intentCommandText(const char* text) {
    return QCoreApplication::translate("IntentCommandLine", text);
}

QJsonObject intentEntityJson(const NoteEntity& entity) {
    return {{QStringLiteral("id"), RecordCoders::encodeUuid(entity.id)},
            {QStringLiteral("title"), entity.title},
            {QStringLiteral("createdAt"), RecordCoders::encodeDate(entity.createdAt)}};
}

}  // namespace

IntentCommand IntentCommandLine::parse(const QStringList& arguments) {
    IntentCommand command;
    QString action;
    std::optional<QString> value, title, bucket, requestId;
    QStringList positional;
    const auto refuse = [&command](const QString& why) {
        command.intent.reset();
        command.error = why;
        return command;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString name = argument.section(u'=', 0, 0);
        const IntentOption* option = nullptr;
        for (const IntentOption& o : intentOptions)
            if (name == QLatin1String(o.name)) option = &o;
        if (!option) {
            command.rest << argument;
            if (!argument.startsWith(u'-')) positional << argument;
            continue;
        }
        std::optional<QString> given;
        if (argument.contains(u'=')) {
            if (!option->takesValue) return refuse(intentCommandText("option '%1' takes no value").arg(name));
            given = argument.section(u'=', 1);
        } else if (option->takesValue) {
            if (i + 1 >= arguments.size()) return refuse(intentCommandText("option '%1' needs a value").arg(name));
            given = arguments[++i];
        }
        if (name == u"--title") {
            title = given;
        } else if (name == u"--bucket") {
            bucket = given;
        } else if (name == u"--request-id") {
            requestId = given;
        } else {
            if (!action.isEmpty() && action != name)
                return refuse(intentCommandText("'%1' and '%2' are two actions; give one").arg(action, name));
            action = name;
            value = given;
        }
    }
    if (action.isEmpty()) {
        if (title) return refuse(intentCommandText("'--title' goes with '--capture-note'"));
        if (bucket) return refuse(intentCommandText("'--bucket' goes with '--add-task'"));
        if (requestId) return refuse(intentCommandText("'--request-id' goes with an action"));
        return command;
    }
    if (title && action != u"--capture-note") return refuse(intentCommandText("'--title' goes with '--capture-note'"));
    if (bucket && action != u"--add-task") return refuse(intentCommandText("'--bucket' goes with '--add-task'"));
    if (requestId && (requestId->trimmed().isEmpty() || requestId->size() > maxRequestId))
        return refuse(intentCommandText("a request id holds 1 to %1 characters").arg(maxRequestId));
    // A text with blanks that was not quoted would otherwise open its words as files.
    if (!positional.isEmpty())
        return refuse(
            intentCommandText("unexpected argument '%1' (quote a text that holds blanks)").arg(positional.first()));

    if (action == u"--start-dictation") {
        command.intent = StartDictationIntent{};
    } else if (action == u"--start-recording") {
        command.intent = StartRecordingIntent{};
    } else if (action == u"--open-note") {
        const std::optional<QUuid> id = RecordCoders::decodeUuid(value->trimmed());
        if (!id || id->isNull()) return refuse(intentCommandText("'%1' is not a note identifier").arg(*value));
        command.intent = OpenNoteIntent{*id};
    } else if (action == u"--capture-note") {
        command.intent = CaptureNoteIntent{*value, title};
    } else if (action == u"--add-task") {
        TaskBucket chosen = TaskBucket::next;
        if (bucket) {
            const auto read = TaskBuckets::fromRaw(bucket->toLower());
            if (!read)
                return refuse(intentCommandText("unknown bucket '%1' (next, waiting, later or done)").arg(*bucket));
            chosen = *read;
        }
        command.intent = AddTaskIntent{*value, chosen};
    } else {
        command.intent = SearchNotesIntent{*value};
    }
    command.requestId = requestId;
    return command;
}

QStringList IntentCommandLine::arguments(const AppIntent& intent) {
    struct Options {
        QStringList operator()(const StartDictationIntent&) const { return {QStringLiteral("--start-dictation")}; }
        QStringList operator()(const StartRecordingIntent&) const { return {QStringLiteral("--start-recording")}; }
        QStringList operator()(const OpenNoteIntent& open) const {
            return {QStringLiteral("--open-note"), RecordCoders::encodeUuid(open.target)};
        }
        QStringList operator()(const CaptureNoteIntent& capture) const {
            QStringList options{QStringLiteral("--capture-note"), capture.text};
            if (capture.title) options << QStringLiteral("--title") << *capture.title;
            return options;
        }
        QStringList operator()(const AddTaskIntent& add) const {
            return {QStringLiteral("--add-task"), add.title, QStringLiteral("--bucket"),
                    TaskBuckets::rawValue(add.bucket)};
        }
        QStringList operator()(const SearchNotesIntent& search) const {
            return {QStringLiteral("--search-notes"), search.query};
        }
    };
    return std::visit(Options{}, intent);
}

QByteArray IntentCommandLine::requestKey(const AppIntent& intent) {
    QCryptographicHash key(QCryptographicHash::Sha256);
    // Each part with its length first: no two lists of parts read as one.
    for (const QString& part : arguments(intent)) {
        const QByteArray bytes = part.toUtf8();
        key.addData(QByteArray::number(bytes.size()) + ':');
        key.addData(bytes);
    }
    return key.result();
}

QString IntentCommandLine::usage() {
    const auto minutes = QString::number(std::chrono::minutes(UnansweredRequests::reusedFor).count());
    return intentCommandText(
        "Actions, handed to the running Corvella (bind them to keyboard shortcuts):\n"
        "  --start-dictation          start a dictation, or finish the one under way\n"
        "  --start-recording          start recording a meeting\n"
        "  --open-note ID             show a note in the library window\n"
        "  --capture-note TEXT        keep TEXT as a new note\n"
        "      --title TITLE          with this title\n"
        "  --add-task TITLE           add a to-do\n"
        "      --bucket BUCKET        to next (the default), waiting, later or done\n"
        "  --search-notes QUERY       list the notes that mention QUERY, newest first\n"
        "  --request-id ID            with any action: the same action given again with the same ID within\n"
        "                             %1 minutes gets the first outcome and is not done twice; another\n"
        "                             action given with that ID is refused\n"
        "\n"
        "An action Corvella did not answer in time may still be done. Run the same command again within\n"
        "%1 minutes to learn its outcome: it is not done twice.\n")
        .arg(minutes);
}

IntentAnswer IntentAnswer::of(const std::exception& error) {
    IntentAnswer answer;
    answer.errorName = intentErrorName(error);
    const auto* known = dynamic_cast<const Error*>(&error);
    answer.errorMessage = known ? known->message() : QString::fromUtf8(error.what());
    return answer;
}

QByteArray IntentAnswer::encode() const {
    QJsonObject object;
    if (result) {
        QJsonArray notes;
        for (const NoteEntity& entity : result->entities) notes.append(intentEntityJson(entity));
        object[QStringLiteral("dialog")] = result->dialog;
        if (result->value) object[QStringLiteral("value")] = *result->value;
        object[QStringLiteral("notes")] = notes;
    } else {
        object[QStringLiteral("error")] = errorName;
        object[QStringLiteral("message")] = errorMessage;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<IntentAnswer> IntentAnswer::decode(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    IntentAnswer answer;
    if (object.value(QStringLiteral("error")).isString()) {
        answer.errorName = object.value(QStringLiteral("error")).toString();
        answer.errorMessage = object.value(QStringLiteral("message")).toString();
        return answer;
    }
    if (!object.value(QStringLiteral("dialog")).isString()) return std::nullopt;
    IntentResult result;
    result.dialog = object.value(QStringLiteral("dialog")).toString();
    if (object.value(QStringLiteral("value")).isString())
        result.value = object.value(QStringLiteral("value")).toString();
    for (const QJsonValue& value : object.value(QStringLiteral("notes")).toArray()) {
        const QJsonObject note = value.toObject();
        const std::optional<QUuid> id = RecordCoders::decodeUuid(note.value(QStringLiteral("id")).toString());
        if (!id) return std::nullopt;
        result.entities << NoteEntity{
            *id, note.value(QStringLiteral("title")).toString(),
            RecordCoders::decodeDate(note.value(QStringLiteral("createdAt")).toString()).value_or(QDateTime())};
    }
    answer.result = std::move(result);
    return answer;
}

QString IntentAnswer::printed() const {
    // Titles come from other devices and outside callers: a control character in one is shown, never
    // handed to the terminal as a command.
    using tessaline::escapedForTerminal;
    if (!result) return escapedForTerminal(errorMessage) + u'\n';
    QString out;
    if (!result->dialog.isEmpty()) out += escapedForTerminal(result->dialog) + u'\n';
    // One note a line: its id, its day and its title (made one line).
    for (const NoteEntity& entity : result->entities) {
        QString title = entity.title;
        title.replace(u'\n', u' ').replace(u'\t', u' ').replace(u'\r', u' ');
        out +=
            RecordCoders::encodeUuid(entity.id) + u'\t' + entity.subtitle() + u'\t' + escapedForTerminal(title) + u'\n';
    }
    return out;
}

}  // namespace corvella
