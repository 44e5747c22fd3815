#include "ui/conversation/conversation_warm_up.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/message_bubble.h"

namespace {

bool started = false;

// The letters, digits and punctuation most messages are made of.
const QString kAlphabet = QStringLiteral(
    "The quick brown fox jumps over the lazy dog 0123456789. THE QUICK BROWN FOX JUMPS OVER "
    "THE LAZY DOG, \"quoted\" (and) [more] {braces}: a/b\\c|d @#$%^&+=<>?!;'");

GetChatMessagesItemFields sample(qint64 id, bool own, QString content) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(id);
    f.createdAt = QDateTime::currentDateTime();
    f.messageType = QStringLiteral("text");
    if (own) {
        f.senderClientId = 1;
        f.senderClientName = QStringLiteral("Me");
    } else {
        f.senderAgentId = 2;
        f.senderUserName = QStringLiteral("Agent");
    }
    f.content = std::move(content);
    f.isDelivered = true;
    f.isRead = id % 2 == 0;
    return f;
}

QList<GetChatMessagesItem> samples() {
    QList<GetChatMessagesItem> list;
    list.append(GetChatMessagesItem(sample(1, true, kAlphabet)));
    list.append(GetChatMessagesItem(
        sample(2, false, QStringLiteral("*%1* _%1_ ~%1~ `%1` https://example.test/").arg(kAlphabet))));
    list.append(GetChatMessagesItem(sample(
        3, false, QStringLiteral("```python\ndef main(): return 'ok'  # %1\n```\n```\n%1\n```").arg(kAlphabet))));
    GetChatMessagesItemFields reply = sample(4, true, kAlphabet);
    reply.replyToMessageId = 3;
    reply.replyToSenderUserName = QStringLiteral("Agent");
    reply.replyToMessageContent = kAlphabet;
    reply.isEdited = true;
    reply.isForwarded = true;
    reply.forwardedFromName = QStringLiteral("Agent");
    reply.reactionsMap.insert(QStringLiteral("👍"), MessageReactionData{1, {}});
    list.append(GetChatMessagesItem(std::move(reply)));
    return list;
}

// One piece of the work, small enough not to hold up input for long.
class Steps {
public:
    Steps() {
        const AppTheme &theme = currentTheme();
        BubbleContext context;
        context.isDark = theme.isDark();
        context.isGroup = true;  // sender names too
        context.currentClientId = 1;
        context.primary = theme.colorScheme.primary;
        context.onSurface = theme.colorScheme.onSurface;
        bubbles_.setContext(context);
        scratch_.fill(Qt::transparent);
    }

    // Does the next piece; false when nothing is left.
    bool next() {
        QPainter painter(&scratch_);
        if (index_ < messages_.size()) {
            const GetChatMessagesItem &message = messages_[index_++];
            const QRect row(0, 0, scratch_.width(), bubbles_.rowHeight(message, scratch_.width()));
            bubbles_.paint(painter, message, row);
            return true;
        }
        // The title bar: the name and presence lines and its icons at one and two times.
        for (const QFont &font : {ConversationAppBar::nameFont(QFont()), ConversationAppBar::presenceFont(QFont())}) {
            painter.setFont(font);
            painter.drawText(QPointF(0, 20), kAlphabet);
        }
        for (const int size : {ConversationAppBar::kIconSize, 2 * ConversationAppBar::kIconSize}) {
            MaterialIcons::paint(painter, QRectF(0, 0, size, size), QStringLiteral("search"), Qt::black);
        }
        return false;
    }

private:
    MessageBubblePainter bubbles_;
    QList<GetChatMessagesItem> messages_ = samples();
    qsizetype index_ = 0;
    QImage scratch_{720, 160, QImage::Format_ARGB32_Premultiplied};
};

void runSteps(std::shared_ptr<Steps> steps, QPointer<QObject> context) {
    if (context && steps->next()) {
        QTimer::singleShot(0, context, [steps, context] { runSteps(steps, context); });
    }
}

}  // namespace

namespace ConversationWarmUp {

void run() {
    if (started) {
        return;
    }
    started = true;
    Steps steps;
    while (steps.next()) {
    }
}

void runSoon(QObject *context) {
    if (started) {
        return;
    }
    started = true;
    // One piece per turn of the event loop: input that arrives meanwhile waits for one
    // piece at most. The steps' own set-up (sample messages, a scratch image) is the first
    // piece, so the caller's turn (a first paint) does none of it.
    QTimer::singleShot(0, context,
                       [guard = QPointer<QObject>(context)] { runSteps(std::make_shared<Steps>(), guard); });
}

}  // namespace ConversationWarmUp
