// corvella-pdf: reads one PDF for the application under limits of its own, so that a file built to make
// poppler take gigabytes or minutes costs this process, not the application.
//   corvella-pdf <file> first-page <pixels>   width and height (32-bit, native order), then RGB32 rows
//   corvella-pdf <file> page-count            the count in decimal
//   corvella-pdf <file> text <pages> <bytes>  the text, UTF-8
// Exits 1 when the file gives no answer, 2 on a malformed call.
#include "platform/preview/PdfDocument.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool put(const void* data, std::size_t size) {
    return std::fwrite(data, 1, size, stdout) == size;
}

void limit(int resource, rlim_t value) {
    const rlimit bound{value, value};
    ::setrlimit(resource, &bound);
}

}  // namespace

int main(int argc, char** argv) {
    // Past these poppler's allocations fail (the process ends) and its time runs out; the application
    // also ends the process when it takes longer than it waits.
    // A sanitizer's shadow memory alone reserves terabytes of address space.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CPU, 20);
    limit(RLIMIT_CORE, 0);
    if (argc < 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const char* mode = argv[2];
    if (std::strcmp(mode, "first-page") == 0 && argc == 4) {
        const std::optional<QImage> page = platform::preview::document::firstPage(path, std::atoi(argv[3]));
        if (!page) return 1;
        const QImage image = page->convertToFormat(QImage::Format_RGB32);
        const std::int32_t size[2] = {image.width(), image.height()};
        if (!put(size, sizeof size)) return 1;
        for (int y = 0; y < image.height(); ++y)
            if (!put(image.constScanLine(y), std::size_t(image.width()) * 4)) return 1;
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(mode, "page-count") == 0 && argc == 3) {
        const std::optional<int> count = platform::preview::document::pageCount(path);
        if (!count) return 1;
        std::printf("%d", *count);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(mode, "text") == 0 && argc == 5) {
        const std::optional<QByteArray> text =
            platform::preview::document::text(path, std::atoi(argv[3]), std::atoll(argv[4]));
        if (!text || !put(text->constData(), std::size_t(text->size()))) return 1;
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return 2;
}
