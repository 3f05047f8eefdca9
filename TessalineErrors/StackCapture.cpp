#include "TessalineErrors/StackCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>

#include <cstring>
#include <map>

namespace tessaline {

namespace {
constexpr int kMaxFrames = 50;

QString hex(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16); }

QString formatBuildID(const unsigned char* bytes, std::size_t count) {
    unsigned char id[16] = {};
    std::memcpy(id, bytes, std::min<std::size_t>(count, 16));
    QString text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
        text += QStringLiteral("%1").arg(id[i], 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

QString appFolder() {
    if (!QCoreApplication::instance()) return {};
    return QCoreApplication::applicationDirPath();
}
} // namespace

QString StackCapture::buildIDText(const QByteArray& buildID) {
    return formatBuildID(reinterpret_cast<const unsigned char*>(buildID.constData()), std::size_t(buildID.size()));
}

QJsonObject StackCapture::Image::debugImage() const {
    QJsonObject entry{
        {QStringLiteral("type"), QStringLiteral("elf")},
        {QStringLiteral("code_file"), path},
        {QStringLiteral("debug_id"), uuid},
        {QStringLiteral("image_addr"), hex(loadAddress)},
    };
    if (vmAddress) entry.insert(QStringLiteral("image_vmaddr"), hex(*vmAddress));
    if (size) entry.insert(QStringLiteral("image_size"), static_cast<qint64>(*size));
    return entry;
}

std::optional<StackCapture::Image> StackCapture::readImage(const void* header, const QString& path) {
    if (!header) return std::nullopt;
    auto* ehdr = static_cast<const ElfW(Ehdr)*>(header);
    if (std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0 || ehdr->e_phnum == 0) return std::nullopt;
    auto* base = static_cast<const unsigned char*>(header);
    auto* phdrs = reinterpret_cast<const ElfW(Phdr)*>(base + ehdr->e_phoff);

    // Position-independent objects link at 0 and load at `header`; the first PT_LOAD tells the bias.
    std::optional<std::uint64_t> firstLoadVaddr;
    for (int i = 0; i < ehdr->e_phnum; ++i)
        if (phdrs[i].p_type == PT_LOAD) {
            firstLoadVaddr = phdrs[i].p_vaddr;
            break;
        }
    if (!firstLoadVaddr) return std::nullopt;
    const std::intptr_t bias = reinterpret_cast<std::intptr_t>(header) - static_cast<std::intptr_t>(*firstLoadVaddr);

    std::optional<QString> uuid;
    std::uint64_t textAddr = 0, textSize = 0;
    for (int i = 0; i < ehdr->e_phnum; ++i) {
        const auto& ph = phdrs[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            textAddr = ph.p_vaddr;
            textSize = ph.p_memsz;
        } else if (ph.p_type == PT_NOTE) {
            auto* p = reinterpret_cast<const unsigned char*>(bias + ph.p_vaddr);
            auto* end = p + ph.p_memsz;
            while (p + sizeof(ElfW(Nhdr)) <= end) {
                auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
                const auto* name = p + sizeof(ElfW(Nhdr));
                const auto* desc = name + ((note->n_namesz + 3) & ~3u);
                if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                    desc + note->n_descsz <= end)
                    uuid = formatBuildID(desc, note->n_descsz);
                p = desc + ((note->n_descsz + 3) & ~3u);
            }
        }
    }
    if (!uuid) return std::nullopt;
    return Image{path, reinterpret_cast<std::uintptr_t>(header), *uuid, textAddr, textSize};
}

StackCapture StackCapture::fromAddresses(const std::vector<void*>& addresses, const QString& appPrefix,
                                         const QString& home) {
    StackCapture result;
    std::map<std::uintptr_t, Image> images;
    for (void* address : addresses) {
        Frame frame;
        frame.address = reinterpret_cast<std::uintptr_t>(address);
        Dl_info info{};
        if (dladdr(address, &info) == 0 || !info.dli_fbase) {
            result.frames.push_back(frame);
            continue;
        }
        if (info.dli_fname && *info.dli_fname) {
            QString file = QFile::decodeName(info.dli_fname);
            // The main program is named as it was started ("./tests", a bare name from PATH): use the
            // file the process runs, so that the result does not depend on how it was started.
            if (!file.startsWith(u'/')) file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            QString shown = file;
            if (!home.isEmpty()) shown.replace(home, QStringLiteral("~"));
            frame.image = shown;
            frame.inApp = !appPrefix.isEmpty() && file.startsWith(appPrefix);
        }
        if (info.dli_sname && std::strcmp(info.dli_sname, "<redacted>") != 0)
            frame.symbol = QString::fromLatin1(info.dli_sname);
        result.frames.push_back(frame);
        const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        if (frame.image && !images.contains(base))
            if (auto image = readImage(info.dli_fbase, *frame.image)) images.emplace(base, *image);
    }
    std::reverse(result.frames.begin(), result.frames.end());
    for (auto& [base, image] : images) result.images.push_back(image);
    return result;
}

StackCapture StackCapture::capture(int skip) {
    void* buffer[kMaxFrames + 64];
    const int count = backtrace(buffer, static_cast<int>(std::size(buffer)));
    std::vector<void*> kept;
    for (int i = skip + 1; i < count && static_cast<int>(kept.size()) < kMaxFrames; ++i) kept.push_back(buffer[i]);
    return fromAddresses(kept, appFolder(), QDir::homePath());
}

} // namespace tessaline
