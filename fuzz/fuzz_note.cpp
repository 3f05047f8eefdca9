// note.json and the record coders under it: any bytes either fail with RecordDecodingError or give a
// note whose written form reads back as the same note; read one transcript segment at a time, as a large
// note is, they give that same note or are left to the whole reading.
#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    const QByteArray text = fuzzsupport::bytes(data, size);
    const std::optional<Note> split = Note::fromLargeJson(text, 0);
    Note note;
    try {
        note = Note::fromJson(RecordCoders::decodeObject(text));
    } catch (const RecordDecodingError&) {
        if (split) std::abort();
        return 0;
    }
    // Parts a file leaves out may be made afresh at each reading (a segment's id): compared only when two
    // whole readings agree.
    if (split && Note::fromJson(RecordCoders::decodeObject(text)) == note && !(*split == note)) std::abort();
    const QByteArray written = RecordCoders::encode(toJson(note));
    const Note again = Note::fromJson(RecordCoders::decodeObject(written));
    if (RecordCoders::encode(toJson(again)) != written) std::abort();
    return 0;
}
