// A record file as another process may leave it: the first two bytes set the size limit of the read
// (0 to 65,535 bytes), the rest is the file. A file within the limit reads back exactly and then decodes
// as a note or fails with RecordDecodingError; one above it is refused as damaged, never read in part.
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"
#include "FuzzSupport.h"
#include "TessalineUtils/SafeFiles.h"

#include <QFileInfo>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    if (size < 2) return 0;
    const qint64 limit = qint64(data[0]) << 8 | data[1];
    const QString path = fuzzsupport::writeInput(data + 2, size - 2, QStringLiteral("note.json"));
    const QString folder = QFileInfo(path).absolutePath();
    const auto read = tessaline::readFileInside(folder, path, limit);
    if (qint64(size - 2) <= limit) {
        if (!read || *read != fuzzsupport::bytes(data + 2, size - 2)) std::abort();
        RecordFiles::read<Note>(folder, path, [](const QJsonValue& v) {
            if (!v.isObject()) throw RecordDecodingError(QStringLiteral("expected a JSON object"));
            return Note::fromJson(v.toObject());
        });
    } else if (read || read.error().kind != tessaline::FileReadError::Kind::damaged) {
        std::abort();
    }
    return 0;
}
