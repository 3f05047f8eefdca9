#pragma once

#include <QString>
#include <cstdint>
#include <unordered_map>

namespace tessaline {

// Token id → piece text; U+2581 marks the start of a word.
using Vocabulary = std::unordered_map<int64_t, QString>;

inline constexpr char16_t kWordMark = u'\u2581';

}  // namespace tessaline
