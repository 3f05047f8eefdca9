#pragma once

#include "TessalineDictation/postprocessing/TypedKey.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace corvella {

using TypedKey = tessaline::TypedKey;

// The correction watcher's classifier: (key code, event flags, the key's text). Runs on the
// key tap's thread, so it must be pure.
using TypedKeyClassifier = std::function<TypedKey(std::uint16_t keyCode, std::uint64_t flags, const QString& text)>;

}  // namespace corvella
