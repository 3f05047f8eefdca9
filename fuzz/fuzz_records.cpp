// The record files beside the notes that other processes may write (tasks, ideas, the day's focus, the
// client list): any bytes either fail with RecordDecodingError or give a record whose written form reads
// back as the same record. The first byte picks the record.
#include "Corvella/ideas/Idea.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/ClientDirectory.h"
#include "Corvella/tasks/DailyFocus.h"
#include "Corvella/tasks/TaskItem.h"
#include "FuzzSupport.h"

#include <cstdlib>

namespace {

template <typename T>
void roundTrip(const QByteArray& bytes) {
    using corvella::RecordCoders::decodeObject;
    using corvella::RecordCoders::encode;
    T record;
    try {
        record = T::fromJson(decodeObject(bytes));
    } catch (const corvella::RecordDecodingError&) {
        return;
    }
    const QByteArray written = encode(toJson(record));
    const T again = T::fromJson(decodeObject(written));
    if (encode(toJson(again)) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    if (size == 0) return 0;
    const QByteArray rest = fuzzsupport::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: roundTrip<TaskItem>(rest); break;
        case 1: roundTrip<Idea>(rest); break;
        case 2: roundTrip<DailyFocus>(rest); break;
        case 3: roundTrip<ClientDirectory>(rest); break;
    }
    return 0;
}
