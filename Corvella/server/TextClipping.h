#pragma once

#include <QString>

namespace corvella {

// At most `limit` UTF-16 code units, never splitting a user-perceived character.
QString clippedToUTF16Count(const QString& text, qsizetype limit);
// The last `limit` user-perceived characters.
QString trailingGraphemes(const QString& text, qsizetype limit);

}  // namespace corvella
