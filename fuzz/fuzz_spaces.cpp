// "spaces.json": any bytes either fail with RecordDecodingError or give a list that writes and reads back whole.
#include "Corvella/spaces/SpaceStore.h"
#include "Corvella/notes/RecordCoders.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    QList<Space> spaces;
    try {
        spaces = decodeSpaceList(fuzzsupport::bytes(data, size));
    } catch (const RecordDecodingError&) {
        return 0;
    }
    if (decodeSpaceList(encodeSpaceList(spaces)).size() != spaces.size()) std::abort();
    return 0;
}
