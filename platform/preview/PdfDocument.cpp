#include "platform/preview/PdfDocument.h"

#include <QFile>
#include <algorithm>
#include <memory>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

namespace platform::preview::document {

namespace {

std::unique_ptr<poppler::document> openPdf(const QString& path) {
    // A damaged file is an ordinary answer here ("no picture"), not something for the terminal.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(name.toStdString()));
    if (!document || document->is_locked()) return nullptr;
    return document;
}

}  // namespace

std::optional<QImage> firstPage(const QString& path, int maxPixels) {
    if (maxPixels <= 0 || !poppler::page_renderer::can_render()) return std::nullopt;
    const std::unique_ptr<poppler::document> document = openPdf(path);
    if (!document || document->pages() < 1) return std::nullopt;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return std::nullopt;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    const double longer = std::max(box.width(), box.height());
    if (!(box.width() > 0) || !(box.height() > 0)) return std::nullopt;
    // Page sizes are in points (1/72 inch): the resolution that makes the longer side `maxPixels` long.
    // The renderer applies the page's own rotation, which leaves the longer side as it is.
    const double dpi = 72.0 * maxPixels / longer;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
    if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) return std::nullopt;
    // The renderer's buffer dies with `rendered`: copy it out. The paper is opaque white, so no pixel
    // is see-through.
    return QImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                  rendered.bytes_per_row(), QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_RGB32);
}

std::optional<int> pageCount(const QString& path) {
    const std::unique_ptr<poppler::document> document = openPdf(path);
    if (!document) return std::nullopt;
    return document->pages();
}

std::optional<QByteArray> text(const QString& path, int maxPages, qsizetype maxBytes) {
    const std::unique_ptr<poppler::document> document = openPdf(path);
    if (!document) return std::nullopt;
    QByteArray out;
    const int pages = std::min(document->pages(), maxPages);
    for (int i = 0; i < pages && out.size() < maxBytes; ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (i > 0) out += '\n';
        if (!page) continue;
        const poppler::byte_array bytes = page->text().to_utf8();
        out.append(bytes.data(), qsizetype(bytes.size()));
    }
    if (out.size() > maxBytes) {
        // Cut on a character's first byte, so the text stays valid UTF-8.
        qsizetype end = maxBytes;
        while (end > 0 && (uchar(out[end]) & 0xC0) == 0x80) --end;
        out.truncate(end);
    }
    return out;
}

}  // namespace platform::preview::document
