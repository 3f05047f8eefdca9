// PDF attachments: the first page, the page count and the text, as the worker reads them. A file that only
// takes memory or time is the worker's limits' to stop (libFuzzer reports it as out of memory or a timeout).
#include "platform/preview/PdfDocument.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    const QString path = fuzzsupport::writeInput(data, size, QStringLiteral("in.pdf"));
    (void)platform::preview::document::pageCount(path);
    (void)platform::preview::document::firstPage(path, 64);
    (void)platform::preview::document::text(path, 4, 1 << 16);
    return 0;
}
