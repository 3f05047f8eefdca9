// A second writer of a notes folder, as the browser bridge and the remote gateway are: it edits
// "note.json" files as JSON objects and replaces them atomically.
#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace corvella;

namespace {

int editTitle(const QString& notesDir, const QString& id, const QString& title) {
    const QString path = notesDir + u'/' + id + QStringLiteral("/note.json");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 2;
    QJsonObject o = RecordCoders::decodeObject(f.readAll());
    f.close();
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("updatedAt"), RecordCoders::encodeDate(QDateTime::currentDateTimeUtc().addSecs(1)));
    return tessaline::writeFileAtomically(path, RecordCoders::encode(o)) ? 3 : 0;
}

// Saves one note over and over with bodies of changing size until killed.
int saveLoop(const QString& notesDir, const QString& id) {
    QDir().mkpath(notesDir + u'/' + id);
    const QString path = notesDir + u'/' + id + QStringLiteral("/note.json");
    Note n;
    n.id = *RecordCoders::decodeUuid(id);
    n.createdAt = n.updatedAt = QDateTime::currentDateTimeUtc();
    for (qint64 i = 0;; ++i) {
        n.title = QStringLiteral("version %1").arg(i);
        n.body = QString((i % 7 + 1) * 300000, QChar(static_cast<char16_t>(u'a' + i % 26)));
        if (tessaline::writeFileAtomically(path, RecordCoders::encode(toJson(n)))) return 4;
        std::printf("saved %lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == u"edit-title") return editTitle(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == u"save-loop") return saveLoop(args[2], args[3]);
    std::fprintf(stderr, "usage: edit-title <notes> <id> <title> | save-loop <notes> <id>\n");
    return 1;
}
