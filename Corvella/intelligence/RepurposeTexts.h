#pragma once

#include "Corvella/notes/RepurposeTarget.h"

#include <QList>
#include <QString>

namespace corvella {

// What each kind of piece is called, what the model is told, and how long it may be.
QString repurposeTitle(RepurposeTarget target);
QString repurposeSubtitle(RepurposeTarget target);
QString repurposeInstruction(RepurposeTarget target);
int repurposeMaxTokens(RepurposeTarget target);
// The first two kinds are short enough for the fast model.
bool repurposeIsDeep(RepurposeTarget target);
// Every kind in order.
const QList<RepurposeTarget>& allRepurposeTargets();
// The kinds offered for an idea: all but the follow-up email.
const QList<RepurposeTarget>& repurposeIdeaTargets();

}  // namespace corvella
