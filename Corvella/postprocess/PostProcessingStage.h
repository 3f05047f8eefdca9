#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "Corvella/postprocess/VoiceTextProcessingOptions.h"

namespace corvella {

// One step of post-processing: text in, text out, switched by the options.
class PostProcessingStage {
public:
    virtual ~PostProcessingStage() = default;
    virtual QString label() const = 0;
    virtual bool isEnabled(const VoiceTextProcessingOptions& options) const = 0;
    virtual QString apply(const QString& text, const VoiceTextProcessingOptions& options) const = 0;
};

using PostProcessingStages = QList<std::shared_ptr<const PostProcessingStage>>;

}  // namespace corvella
