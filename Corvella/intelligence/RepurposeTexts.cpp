#include "Corvella/intelligence/RepurposeTexts.h"

#include "Corvella/intelligence/AskContext.h"

#include <QObject>

namespace corvella {

QString repurposeTitle(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::summaryEmail:
            return QObject::tr("Follow-up email");
        case RepurposeTarget::socialPost:
            return QObject::tr("Short post");
        case RepurposeTarget::thread:
            return QObject::tr("Thread");
        case RepurposeTarget::linkedInPost:
            return QObject::tr("LinkedIn post");
        case RepurposeTarget::newsletter:
            return QObject::tr("Newsletter section");
        case RepurposeTarget::articleOutline:
            return QObject::tr("Article outline");
        case RepurposeTarget::article:
            return QObject::tr("Article");
    }
    return {};
}

QString repurposeSubtitle(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::summaryEmail:
            return QObject::tr("What was agreed, and who is doing what");
        case RepurposeTarget::socialPost:
            return QObject::tr("One idea, short enough to post anywhere");
        case RepurposeTarget::thread:
            return QObject::tr("The same idea broken into numbered posts");
        case RepurposeTarget::linkedInPost:
            return QObject::tr("Longer, written for a working audience");
        case RepurposeTarget::newsletter:
            return QObject::tr("A few paragraphs that could go in an issue");
        case RepurposeTarget::articleOutline:
            return QObject::tr("Headings and what goes under each");
        case RepurposeTarget::article:
            return QObject::tr("The whole piece, written out");
    }
    return {};
}

QString repurposeInstruction(RepurposeTarget target) {
    QString sentence;
    switch (target) {
        case RepurposeTarget::summaryEmail:
            sentence = QStringLiteral(
                "Write a short follow-up email covering what was decided and what each person agreed to do. Start "
                "with a one-line subject on its own first line. Keep it under 200 words.");
            break;
        case RepurposeTarget::socialPost:
            sentence = QStringLiteral(
                "Write one short post carrying the single most interesting idea in these notes. Under 280 "
                "characters. No hashtags, no emoji, no opening hook that promises something the post does not "
                "deliver.");
            break;
        case RepurposeTarget::thread:
            sentence = QStringLiteral(
                "Write a numbered series of short posts, between five and nine of them, that together make the "
                "argument in these notes. Number each one. The first must stand on its own. No hashtags and no "
                "emoji.");
            break;
        case RepurposeTarget::linkedInPost:
            sentence = QStringLiteral(
                "Write a post for a working audience, between 150 and 300 words, making one argument drawn from "
                "these notes. Plain paragraphs. No hashtags, no emoji, and do not open with a one-line hook followed "
                "by a line break.");
            break;
        case RepurposeTarget::newsletter:
            sentence = QStringLiteral(
                "Write a section for a newsletter, between 300 and 500 words, on the most useful thing in these "
                "notes. Give it a heading. Written to be read by somebody who was not there.");
            break;
        case RepurposeTarget::articleOutline:
            sentence = QStringLiteral(
                "Write an outline for an article drawn from these notes. A working title, then each heading with two "
                "or three bullets under it saying what that section covers and which point from the notes it rests "
                "on.");
            break;
        case RepurposeTarget::article:
            sentence = QStringLiteral(
                "Write the article these notes are the raw material for. Between 800 and 1,500 words. A title, then "
                "sections with headings. Written for somebody who was not there and does not know the context, so "
                "explain what needs explaining.");
            break;
    }
    return sentence +
           QStringLiteral(
               " Work only from what the notes say. Do not invent facts, names, numbers or outcomes that are not in "
               "them. If the notes do not support a claim, leave it out. ") +
           returnRule;
}

int repurposeMaxTokens(RepurposeTarget target) {
    switch (target) {
        case RepurposeTarget::socialPost:
        case RepurposeTarget::thread:
            return 1024;
        case RepurposeTarget::summaryEmail:
        case RepurposeTarget::linkedInPost:
            return 2048;
        case RepurposeTarget::newsletter:
        case RepurposeTarget::articleOutline:
            return 3072;
        case RepurposeTarget::article:
            return 8192;
    }
    return 1024;
}

bool repurposeIsDeep(RepurposeTarget target) {
    return target != RepurposeTarget::summaryEmail && target != RepurposeTarget::socialPost;
}

const QList<RepurposeTarget>& allRepurposeTargets() {
    static const QList<RepurposeTarget> all{RepurposeTarget::summaryEmail, RepurposeTarget::socialPost,
                                            RepurposeTarget::thread,       RepurposeTarget::linkedInPost,
                                            RepurposeTarget::newsletter,   RepurposeTarget::articleOutline,
                                            RepurposeTarget::article};
    return all;
}

const QList<RepurposeTarget>& repurposeIdeaTargets() {
    static const QList<RepurposeTarget> targets = allRepurposeTargets().mid(1);
    return targets;
}

}  // namespace corvella
