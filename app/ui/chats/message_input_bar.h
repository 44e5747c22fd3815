#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class TypingSessionController;

// The quoted message shown above the field while replying.
struct MessageInputBarReplyPreviewData {
    QString senderLabel;
    QString snippet;
    QColor accentColor;
};

// The composer under a conversation: a growing text field where Enter sends and
// Shift+Enter breaks the line, the attach button (hidden while editing), the send button
// and the reply strip. It never talks to the chat engine: every action leaves through a
// callback, and typing notices go through a typing session at its bounded rate.
class MessageInputBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &text)> onSend;        // the trimmed text
        std::function<QCoro::Task<void>(bool)> onTyping;          // typing notices
        std::function<void()> onAttach;
        std::function<void()> onCancelReply;
    };

    explicit MessageInputBar(Callbacks callbacks, QWidget *parent = nullptr);
    ~MessageInputBar() override;

    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    void setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview);
    bool hasReplyPreview() const;

    QString text() const;
    void setText(const QString &text);
    void clear();

    QPlainTextEdit *field() const { return field_; }
    QToolButton *sendButton() const { return send_; }
    QToolButton *attachButton() const { return attach_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void handleSend();
    void onTextChanged();
    void updateButtons();
    void updateFieldHeight();
    void restyle();

    Callbacks callbacks_;
    std::unique_ptr<TypingSessionController> typing_;
    bool editing_ = false;
    bool hasText_ = false;
    QWidget *replyStrip_ = nullptr;
    QLabel *replySender_ = nullptr;
    QLabel *replySnippet_ = nullptr;
    QColor replyAccent_;
    QToolButton *attach_ = nullptr;
    QPlainTextEdit *field_ = nullptr;
    QToolButton *send_ = nullptr;
};
