#pragma once

#include <QString>

// What the scripted agent answers next: a word from the client picks a kind ("call me",
// "picture", "document", "voice", "long code", "code"); otherwise the kinds take turns, so a short
// chat shows every kind of message the client can display.
struct AgentReply {
    enum class Kind { text, markup, code, longCode, reply, image, document, voiceNote, call };
    Kind kind = Kind::text;
    QString text;   // the message's words: its content, or the caption of its file
    QString asset;  // the file under the demo assets folder, for image, document and voice note
};

class AgentReplyScript {
public:
    AgentReply next(const QString &clientText);
    static AgentReply reply(AgentReply::Kind kind, int turn);

private:
    int turn_ = 0;
};
