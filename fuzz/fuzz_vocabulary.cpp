// The recogniser's vocabulary file.
#include "TessalineTranscription/ASR/VocabularyValidator.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    // A small minimum, so that short inputs reach the per-token checks.
    (void)tessaline::VocabularyValidator::validate(fuzzsupport::bytes(data, size), 2);
    return 0;
}
