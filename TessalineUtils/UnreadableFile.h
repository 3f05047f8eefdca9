#pragma once

#include <QString>
#include <optional>

namespace tessaline {

// What a file that cannot be read held is kept before anything is written over it: the file is copied to a
// free name beside it, "<name> (unreadable <yyyyMMdd-HHmmss>).<suffix>", and the user is told where.
namespace UnreadableFile {

struct Kept {
    // False when no copy could be made: the file must then be left as it is.
    bool mayReplace = false;
    // What to tell the user: where the copy is, or that the file was not replaced.
    QString notice;
};

// Copies the unreadable file at `path` aside before it is replaced.
Kept keepBeforeReplacing(const QString& path);

}  // namespace UnreadableFile

}  // namespace tessaline
