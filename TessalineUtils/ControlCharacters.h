#pragma once

#include <QByteArray>
#include <QString>

namespace tessaline {

// The C0 and C1 controls and DEL: what a terminal takes as commands (ESC sequences, CSI as U+009B, BEL,
// OSC 52's clipboard writes) rather than as text to show.
bool isControlCharacter(char32_t c);

// `text` as a terminal may show it: each control character but line feed and tab written out as
// "\xHH" (C0, DEL) or "\uHHHH" (C1).
QString escapedForTerminal(const QString& text);
// Bytes that may not be text at all (a file name): printable ASCII as it is, every other byte as "\xHH".
QString escapedBytesForTerminal(const QByteArray& bytes);

}  // namespace tessaline
