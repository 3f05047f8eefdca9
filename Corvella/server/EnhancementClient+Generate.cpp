#include "Corvella/notes/NoteSource.h"
#include "Corvella/server/EnhancementClient.h"

namespace corvella {

QCoro::Task<QString> EnhancementClient::generate(QString prompt, QString transcript, bool deep, Purpose purpose,
                                                 int maxTokens, tessaline::CancellationToken token) const {
    // Characters first; `enhance` then caps UTF-16 units.
    auto request = enhance(leadingGraphemes(prompt, 4000), leadingGraphemes(transcript, 36000), deep, purpose,
                           std::min(maxTokens, 8192), token);
    co_return co_await std::move(request);
}

}  // namespace corvella
