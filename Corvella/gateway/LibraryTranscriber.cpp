#include "Corvella/gateway/LibraryTranscriber.h"

#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/gateway/ContainedFile.h"
#include "Corvella/gateway/RemoteLibrary.h"
#include "Corvella/gateway/RemoteOperations.h"
#include "Corvella/library/LibraryServices.h"
#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/notes/NoteMatching.h"
#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/tasks/TaskItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace corvella::gateway {

namespace {

struct TranscribedSegment {
    QString text;
    double start = 0;
    double end = 0;
};

// One accepted request, from the note folder's creation to the note's write.
struct TranscriptionJob {
    RemoteTranscriber::Request request;
    QString id;
    QString folder;
    QString root;  // link-free
    QString state;
};

QString canonicalNewID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Each source opened beneath the library root and reachable under its own file name through a
// link to the open descriptor, so readers that take paths read exactly the checked file and their
// messages still name it.
struct OpenedSources {
    std::vector<std::unique_ptr<ContainedFile>> files;
    QStringList paths;
    QTemporaryDir names;
};

std::unique_ptr<OpenedSources> openSources(const TranscriptionJob& job) {
    auto opened = std::make_unique<OpenedSources>();
    if (!opened->names.isValid()) throw std::runtime_error("No private folder for the recordings could be made.");
    for (qsizetype i = 0; i < job.request.files.size(); ++i) {
        const QString& source = job.request.files[i];
        auto file = std::make_unique<ContainedFile>(job.root, source, O_RDONLY);
        if (!file->isOpen()) throw LibraryError(QStringLiteral("file_outside_library"));
        const QString folder = opened->names.filePath(QString::number(i));
        const QString name = folder + u'/' + QFileInfo(source).fileName();
        if (!QDir().mkdir(folder) || !QFile::link(file->procPath(), name))
            throw std::runtime_error("No private folder for the recordings could be made.");
        opened->paths << name;
        opened->files.push_back(std::move(file));
    }
    return opened;
}

void copyAudioInto(const ContainedFile& source, const QString& target) {
    const int fd =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool copied = fd >= 0 && source.copyInto(fd);
    if (fd >= 0 && ::close(fd) != 0 && copied) throw std::runtime_error("The recording could not be copied.");
    if (!copied) throw std::runtime_error("The recording could not be copied.");
}

QCoro::Task<JSONValue> runTranscription(TranscriptionJob job, LibraryTranscriber::Environment env,
                                        std::shared_ptr<EngineRouter> router, tessaline::CancellationToken token) {
    const auto opened = openSources(job);
    const qsizetype count = opened->paths.size();

    std::vector<double> offsets, durations;
    double total = 0;
    QString audioFileName;
    if (count >= 2) {
        auto joining = env.join->join(opened->paths, job.folder + QStringLiteral("/audio.m4a"));
        const AudioJoinResult joined = co_await std::move(joining);
        total = joined.length;
        for (qsizetype i = 0; i < count; ++i) {
            const double start = i < joined.offsets.size() ? joined.offsets[i] : total;
            const double next = i + 1 < joined.offsets.size() ? joined.offsets[i + 1] : total;
            offsets.push_back(start);
            durations.push_back(next - start);
        }
        audioFileName = QStringLiteral("audio.m4a");
    } else {
        auto measuring = AudioFileDecoder::duration(*env.media, opened->paths.first());
        total = co_await std::move(measuring);
        audioFileName = QStringLiteral("audio.") + QFileInfo(job.request.files.first()).suffix().toLower();
        copyAudioInto(*opened->files.front(), job.folder + u'/' + audioFileName);
        offsets = {0};
        durations = {total};
    }

    QList<TranscribedSegment> segments;
    AsrGate& gate = env.gate ? *env.gate : AsrGate::shared();
    const LocaleLanguage language(job.request.language);
    for (qsizetype i = 0; i < count; ++i) {
        auto transcriber = std::make_shared<WindowedTranscriber>(router, language, AsrGate::Priority::background,
                                                                 WindowedTranscriber::OnSettle{}, gate);
        AudioFileDecoder::ChunkHandler handler = [transcriber, token](std::vector<float> samples,
                                                                      double) -> QCoro::Task<bool> {
            auto appending = transcriber->append(std::move(samples));
            co_await std::move(appending);
            co_return !token.isCancelled();
        };
        auto decoding = AudioFileDecoder::decode(*env.media, opened->paths[i], handler);
        co_await std::move(decoding);
        // A stopped decoding is a cut-short transcript: never kept as a note.
        token.throwIfCancelled();
        if (transcriber->pending().size() >= std::size_t(WindowedTranscriber::minimumFinalSamples)) {
            auto last = transcriber->transcribePending(true);
            co_await std::move(last);
        }
        if (!transcriber->lostSpans().empty())
            throw std::runtime_error(transcriber->lostSpans().front().error.toStdString());
        for (const TranscriptSegment& s : transcriber->segments())
            segments.append({s.text, offsets[i] + s.start, offsets[i] + s.end});
    }
    if (env.preferences) segments = applyingDictionary(segments, *env.preferences);

    const QString createdAt = RemoteLibrary::timestamp(RemoteLibrary::now());
    QString title = RemoteLibrary::collapsedWhiteSpace(plainTitle(job.request.title));
    if (title.isEmpty()) {
        QStringList texts;
        for (const auto& s : segments) texts << s.text;
        title = TaskItem::clipTitle(RemoteLibrary::collapsedWhiteSpace(texts.join(u' ')), 60);
    }
    if (title.isEmpty()) title = QStringLiteral("Recording ") + createdAt.left(10);

    JSONValue::Array transcript;
    for (const auto& s : segments)
        transcript.push_back(JSONValue::object({{QStringLiteral("id"), canonicalNewID()},
                                                {QStringLiteral("text"), s.text},
                                                {QStringLiteral("start"), s.start},
                                                {QStringLiteral("end"), s.end}}));
    const auto space = job.request.spaceID ? RemoteLibrary::uuidString(*job.request.spaceID) : std::nullopt;
    JSONValue::Object record{
        {QStringLiteral("id"), job.id},
        {QStringLiteral("kind"), QStringLiteral("meeting")},
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("updatedAt"), createdAt},
        {QStringLiteral("body"), QString()},
        {QStringLiteral("transcript"), std::move(transcript)},
        {QStringLiteral("exchanges"), JSONValue::Array{}},
        {QStringLiteral("captureState"), job.state},
        {QStringLiteral("starred"), false},
        {QStringLiteral("spaceID"), space ? JSONValue(*space) : JSONValue()},
        {QStringLiteral("audioFileName"), audioFileName},
        {QStringLiteral("duration"), total},
        {QStringLiteral("languageCode"), job.request.language},
        {QStringLiteral("source"), JSONValue::object({{QStringLiteral("kind"), QStringLiteral("file")},
                                                      {QStringLiteral("capturedAt"), createdAt}})},
    };
    token.throwIfCancelled();
    RemoteLibrary::write(record, job.folder + QStringLiteral("/note.json"));

    JSONValue::Array sources;
    for (qsizetype i = 0; i < count; ++i)
        sources.push_back(JSONValue::object({{QStringLiteral("index"), i},
                                             {QStringLiteral("start"), offsets[i]},
                                             {QStringLiteral("duration"), durations[i]}}));
    record.erase(QStringLiteral("audioFileName"));
    record.emplace(QStringLiteral("sources"), std::move(sources));
    co_return JSONValue(std::move(record));
}

QString firstLineOfFailure(const std::exception_ptr& failure) {
    const QStringList lines = localizedDescription(failure).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("The files could not be transcribed.") : lines.first();
}

}  // namespace

LibraryTranscriber::LibraryTranscriber(Environment environment) : env_(std::move(environment)) {}

const QSet<QString>& LibraryTranscriber::readableExtensions() {
    static const QSet<QString> extensions{QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("wav"),
                                          QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("caf"),
                                          QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("flac"),
                                          QStringLiteral("aac")};
    return extensions;
}

QCoro::Task<JSONValue> LibraryTranscriber::transcribe(Request request, const RemoteLibrary& library,
                                                      tessaline::CancellationToken token) {
    const QString root = library.root;
    if (request.files.isEmpty()) throw LibraryError(QStringLiteral("Name at least one audio file."));
    TranscriptionJob job;
    job.state = RemoteLibrary::validCaptureState(request.captureState);
    for (const QString& path : request.files) {
        if (!QFileInfo::exists(path)) throw LibraryError(QStringLiteral("No file at ") + path + u'.');
        if (!readableExtensions().contains(QFileInfo(path).suffix().toLower()))
            throw LibraryError(QFileInfo(path).fileName() + QStringLiteral(" is not audio this can read."));
    }
    std::shared_ptr<EngineRouter> router = env_.makeRouter();
    try {
        router->route(LocaleLanguage(request.language));
    } catch (...) {
        throw LibraryError(request.language + QStringLiteral(" is not a language this can listen for."));
    }
    const auto resolvedRoot = RemoteOperations::resolve(root, root);
    if (!resolvedRoot) throw LibraryError(QStringLiteral("file_outside_library"));
    job.root = *resolvedRoot;
    job.id = canonicalNewID();
    job.folder = root + QStringLiteral("/Notes/") + job.id;
    if (!QDir().mkpath(job.folder)) throw std::runtime_error("The note's folder could not be created.");
    job.request = std::move(request);

    const QString folder = job.folder;
    std::exception_ptr failure;
    JSONValue answer;
    try {
        auto running = runTranscription(std::move(job), env_, router, token);
        answer = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return answer;
    QDir(folder).removeRecursively();
    try {
        std::rethrow_exception(failure);
    } catch (const LibraryError&) {
        throw;
    } catch (const tessaline::CancellationError&) {
        throw;
    } catch (...) {
    }
    throw LibraryError(firstLineOfFailure(failure));
}

}  // namespace corvella::gateway
