// note.json and the record coders under it: any bytes either fail with RecordDecodingError or give a
// note whose written form reads back as the same note.
#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    Note note;
    try {
        note = Note::fromJson(RecordCoders::decodeObject(fuzzsupport::bytes(data, size)));
    } catch (const RecordDecodingError&) {
        return 0;
    }
    const QByteArray written = RecordCoders::encode(toJson(note));
    const Note again = Note::fromJson(RecordCoders::decodeObject(written));
    if (RecordCoders::encode(toJson(again)) != written) std::abort();
    return 0;
}
