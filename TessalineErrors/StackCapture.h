#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaline {

// Where an error was reported, in a form a symbolication service can resolve later:
// return addresses with their image and nearest exported symbol, plus each image's build id
// and load address. On Linux an image is an ELF object; its build identifier is the GNU build-id note.
struct StackCapture {
    struct Frame {
        std::uintptr_t address = 0;
        std::optional<QString> image;   // home folder written as "~"
        std::optional<QString> symbol;
        bool inApp = false;
        bool operator==(const Frame&) const = default;
    };
    struct Image {
        QString path;
        std::uintptr_t loadAddress = 0;
        QString uuid;  // upper-case 8-4-4-4-12 form of the build id's first 16 bytes
        std::optional<std::uint64_t> vmAddress;
        std::optional<std::uint64_t> size;
        bool operator==(const Image&) const = default;

        // The image's entry of an event's "debug_meta".
        QJsonObject debugImage() const;
    };

    std::vector<Frame> frames;  // outermost caller first
    std::vector<Image> images;

    // The calling thread's stack, leaving out this call and `skip` further callers; at most 50 frames.
    static StackCapture capture(int skip = 0);
    // Builds a capture from given return addresses (nearest frame first), as `capture` does after
    // it has read the stack. `appPrefix` is the application's install folder, `home` the home folder.
    static StackCapture fromAddresses(const std::vector<void*>& addresses, const QString& appPrefix,
                                      const QString& home);
    // The upper-case 8-4-4-4-12 form of a build id's first 16 bytes (zero-padded when shorter).
    static QString buildIDText(const QByteArray& buildID);
    // Reads the ELF image whose header lies at `header`; none without a build id.
    static std::optional<Image> readImage(const void* header, const QString& path);
};

} // namespace tessaline
