#pragma once

#include "Corvella/notes/EnumNames.h"

namespace corvella {

// The kind of piece written from a note.
enum class RepurposeTarget { summaryEmail, socialPost, thread, linkedInPost, newsletter, articleOutline, article };

inline constexpr EnumNameTable<RepurposeTarget, 7> repurposeTargetNames{{
    {RepurposeTarget::summaryEmail, "summaryEmail"},
    {RepurposeTarget::socialPost, "socialPost"},
    {RepurposeTarget::thread, "thread"},
    {RepurposeTarget::linkedInPost, "linkedInPost"},
    {RepurposeTarget::newsletter, "newsletter"},
    {RepurposeTarget::articleOutline, "articleOutline"},
    {RepurposeTarget::article, "article"},
}};
inline QString toString(RepurposeTarget t) {
    return enumName(repurposeTargetNames, t);
}
inline std::optional<RepurposeTarget> repurposeTargetFromString(const QString& s) {
    return enumFromName(repurposeTargetNames, s);
}

}  // namespace corvella
