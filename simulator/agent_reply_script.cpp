#include "agent_reply_script.h"

#include <QList>
#include <QRegularExpression>

namespace {

using Kind = AgentReply::Kind;

const QList<Kind> kTurns = {Kind::text,  Kind::markup,   Kind::code,     Kind::reply,
                            Kind::image, Kind::document, Kind::voiceNote};

const QStringList kTexts = {
    QStringLiteral("Thanks for your message! Let me check that for you."),
    QStringLiteral("Got it. I have looked into it and everything is in order."),
    QStringLiteral("Sure, happy to help with that."),
    QStringLiteral("Understood. Is there anything else I can do?"),
};

// Whole words only: "recall menu" is no call.
bool mentions(const QString &text, const QString &pattern) {
    return QRegularExpression(QStringLiteral("\\b(") + pattern + QStringLiteral(")\\b"),
                              QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

}  // namespace

AgentReply AgentReplyScript::reply(Kind kind, int turn) {
    switch (kind) {
        case Kind::text:
            return {kind, kTexts.at(turn % kTexts.size()), {}};
        case Kind::markup:
            return {kind,
                    QStringLiteral("Here is what I found: your plan is *active*, the next invoice is _on the 1st_, "
                                   "and the setting is called `auto-renew`. Details: https://velmora.test/help"),
                    {}};
        case Kind::code:
            return {
                kind,
                QStringLiteral("Paste this into the settings file and restart:\n```json\n{\n  \"autoRenew\": true,\n"
                               "  \"reminderDays\": 3\n}\n```"),
                {}};
        case Kind::reply:
            return {kind, QStringLiteral("About this one: I have noted it and will come back to you today."), {}};
        case Kind::image:
            return {kind, QStringLiteral("This picture shows where to find it."), QStringLiteral("agent-picture.png")};
        case Kind::document:
            return {kind, QStringLiteral("The guide for your first steps."), QStringLiteral("getting-started.pdf")};
        case Kind::voiceNote:
            return {kind, QString(), QStringLiteral("voice-note.m4a")};
        case Kind::call:
            return {kind, QStringLiteral("Sure, I am calling you now."), {}};
    }
    return {};
}

AgentReply AgentReplyScript::next(const QString &clientText) {
    const int turn = turn_++;
    if (mentions(clientText, QStringLiteral("call me|call now|give me a call"))) {
        return reply(Kind::call, turn);
    }
    if (mentions(clientText, QStringLiteral("picture|image|photo|screenshot"))) {
        return reply(Kind::image, turn);
    }
    if (mentions(clientText, QStringLiteral("document|pdf|guide"))) {
        return reply(Kind::document, turn);
    }
    if (mentions(clientText, QStringLiteral("voice|voice note|audio"))) {
        return reply(Kind::voiceNote, turn);
    }
    if (mentions(clientText, QStringLiteral("code|snippet"))) {
        return reply(Kind::code, turn);
    }
    return reply(kTurns.at(turn % kTurns.size()), turn);
}
