#include "TessalineVoice/VoiceBeamValues.h"

#include <QColor>

namespace tessaline::voice {

namespace {
void number(const QVariantMap& map, const char* key, double& field) {
    const auto it = map.find(QLatin1StringView(key));
    if (it == map.end()) return;
    bool ok = false;
    const double v = it->toDouble(&ok);
    if (ok) field = v;
}

std::optional<VoiceRGB> color(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QColor) {
        const QColor c = value.value<QColor>();
        return VoiceRGB{double(c.red()), double(c.green()), double(c.blue())};
    }
    return VoiceRGB::fromCss(value.toString());
}
}  // namespace

VoiceSurfaceStyle VoiceBeamValues::surfaceStyle(const QVariantMap& map) {
    VoiceSurfaceStyle s;
    for (const auto& [key, field] : {std::pair{"height", &s.height},
                                     {"curve", &s.curve},
                                     {"tail", &s.tail},
                                     {"tailPosition", &s.tailPosition},
                                     {"tailCurve", &s.tailCurve},
                                     {"fade", &s.fade},
                                     {"dotSize", &s.dotSize},
                                     {"dotGap", &s.dotGap},
                                     {"lineWidth", &s.lineWidth},
                                     {"lineGap", &s.lineGap},
                                     {"texture", &s.texture},
                                     {"gravity", &s.gravity}})
        number(map, key, *field);
    if (map.contains(u"seeThrough"_qs)) s.seeThrough = map.value(u"seeThrough"_qs).toBool();
    if (const auto shape = dotShapeFromString(map.value(u"dotShape"_qs).toString())) s.dotShape = *shape;
    if (const auto pattern = linePatternFromString(map.value(u"linePattern"_qs).toString())) s.linePattern = *pattern;
    return s;
}

VoiceGeometry VoiceBeamValues::tuned(VoiceGeometry geometry, const QVariantMap& tuning) {
    for (auto it = tuning.begin(); it != tuning.end(); ++it) {
        bool ok = false;
        const double v = it->toDouble(&ok);
        if (ok) geometry.set(it.key(), v);
    }
    return geometry;
}

std::optional<VoiceMood> VoiceBeamValues::mood(const QVariantMap& map) {
    if (map.isEmpty()) return std::nullopt;
    VoiceMood m;
    number(map, "valence", m.valence);
    number(map, "arousal", m.arousal);
    number(map, "confidence", m.confidence);
    return VoiceMood::make(m.valence, m.arousal, m.confidence);
}

std::vector<VoiceRGB> VoiceBeamValues::colors(const QVariantList& list) {
    std::vector<VoiceRGB> out;
    for (const auto& v : list)
        if (const auto c = color(v)) out.push_back(*c);
    return out;
}

VoiceBandColors VoiceBeamValues::bandColors(const QVariantMap& map) {
    VoiceBandColors out;
    for (const auto& [key, field] :
         {std::pair{"core", &out.core}, {"above", &out.above}, {"mid", &out.mid}, {"below", &out.below}}) {
        const auto it = map.find(QLatin1StringView(key));
        if (it != map.end()) *field = color(*it);
    }
    return out;
}

}  // namespace tessaline::voice
