#pragma once

#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoiceSurface.h"

#include <QVariant>

namespace tessaline::voice {

// The beam's structured inputs as QML gives them: maps and lists of plain values. Unknown keys and
// values that do not parse are left out, so the rest keeps its default.
namespace VoiceBeamValues {
// {"height": 1.4, "dotShape": "square", "seeThrough": true, …}: the style's field names.
VoiceSurfaceStyle surfaceStyle(const QVariantMap& map);
// {"glowWidth": 1.2, …}: geometry fields to replace after the type and theme are resolved.
VoiceGeometry tuned(VoiceGeometry geometry, const QVariantMap& tuning);
// {"valence": …, "arousal": …, "confidence": …}; an empty map is no mood.
std::optional<VoiceMood> mood(const QVariantMap& map);
// CSS colour texts ("#ff8040", "rgb(…)") or QML colours.
std::vector<VoiceRGB> colors(const QVariantList& list);
// {"core": …, "above": …, "mid": …, "below": …}, each a colour as above.
VoiceBandColors bandColors(const QVariantMap& map);
}  // namespace VoiceBeamValues

}  // namespace tessaline::voice
