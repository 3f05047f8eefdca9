// The line a later launch sends the running instance over its local socket: any bytes either are
// refused or give a message that writes and reads back the same.
#include "Corvella/shell/InstanceMessage.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvella;
    fuzzsupport::ensureApp();
    const auto message = InstanceMessage::decode(fuzzsupport::bytes(data, size));
    if (!message) return 0;
    if (InstanceMessage::decode(message->encode()) != message) std::abort();
    return 0;
}
