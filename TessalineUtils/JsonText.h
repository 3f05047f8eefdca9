#pragma once

#include <QByteArray>
#include <QString>

namespace tessaline {

// Appends `text` as a JSON string literal the way our stored files write it: '/' escaped as "\/",
// control characters escaped, other text left as UTF-8.
void appendJsonString(QByteArray& out, const QString& text);

} // namespace tessaline
