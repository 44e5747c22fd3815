#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "platform/clipboard/clipboard_files.h"

class ComposerTextField;
class EmojiPicker;
class EmojiRecents;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVariantAnimation;
class TypingSessionController;

// The quoted message shown above the field while replying.
struct MessageInputBarReplyPreviewData {
    QString senderLabel;
    QString snippet;
    QColor accentColor;
    QString icon;  // the icon font's name of the message's kind; empty: none
};

// The composer under a conversation: a growing text field where Enter sends,
// Shift+Enter breaks the line and Control+V pastes files (images become files) or plain
// text; the emoji panel, the attach button (hidden while editing), the send button or
// the voice-note button in its place, and the reply and editing strips. Escape gives up
// the edit, else the reply. Focusing the composer focuses its field. It never talks to the chat engine: every action
// leaves through a callback, and typing notices go through a typing session at its bounded rate.
class MessageInputBar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &text)> onSend;  // the trimmed text
        std::function<QCoro::Task<void>(bool)> onTyping;  // typing notices
        std::function<void()> onAttach;
        std::function<void()> onCancelReply;
        std::function<void()> onCancelEdit;  // the editing strip's close button and Escape
        // Files read from a paste (or dropped on the field): images arrive as files.
        std::function<void(const QList<PickedFile> &files)> onPasteFiles;
    };

    explicit MessageInputBar(Callbacks callbacks, QWidget *parent = nullptr);
    ~MessageInputBar() override;

    // While editing, a strip above the field shows the message's original text with a
    // close button that gives up the edit.
    void setEditing(bool editing, const QString &original = QString());
    bool isEditing() const { return editing_; }
    // The translation key of the field's hint ("typeAMessage" unless told otherwise).
    void setHintKey(const QString &key);
    bool hasEditStrip() const;
    void setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview);
    bool hasReplyPreview() const;
    const std::optional<MessageInputBarReplyPreviewData> &replyPreview() const { return replyPreview_; }

    // The voice-note control, shown where the send button is while the field is empty
    // and no edit is in progress. The composer takes ownership.
    void setVoiceNoteButton(QWidget *button);
    QWidget *voiceNoteButton() const { return voiceNote_; }
    // While a voice note records, the recorder's control takes the row: the field, the
    // emoji toggle and the attach button step aside and the emoji panel closes.
    void setRecording(bool recording);
    bool isRecording() const { return recording_; }

    // Where picked emoji are remembered; by default the user's preferences.
    void setEmojiRecents(std::shared_ptr<EmojiRecents> recents);
    void toggleEmojiPanel();
    bool isEmojiPanelOpen() const { return emojiOpen_; }
    EmojiPicker *emojiPicker() const { return emojiPicker_; }
    QToolButton *emojiButton() const { return emojiToggle_; }

    // What Control+V does: files go to the paste callback, else the text is inserted.
    void handleDesktopPaste();

    QString text() const;
    void setText(const QString &text);
    void clear();

    QPlainTextEdit *field() const;
    QWidget *editStrip() const { return editStrip_; }
    QToolButton *sendButton() const { return send_; }
    QToolButton *attachButton() const { return attach_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void handleSend();
    QWidget *makeStrip(const QString &objectName, const QString &closeName, QLabel *&title, QLabel *&snippet,
                       std::function<void()> onClose);
    void onTextChanged();
    void updateButtons();
    void updateFieldHeight();
    void restyle();
    void insertTextAtCursor(const QString &text);
    void settleFieldWidth();
    void setEmojiPanelOpen(bool open);
    QColor pillColor() const;

    Callbacks callbacks_;
    std::unique_ptr<TypingSessionController> typing_;
    bool editing_ = false;
    bool hasText_ = false;
    bool recording_ = false;
    bool emojiOpen_ = false;
    QWidget *replyStrip_ = nullptr;
    std::optional<MessageInputBarReplyPreviewData> replyPreview_;
    QLabel *replyIcon_ = nullptr;
    QString replyIconName_;
    QString hintKey_ = QStringLiteral("typeAMessage");
    QLabel *replySender_ = nullptr;
    QLabel *replySnippet_ = nullptr;
    QWidget *editStrip_ = nullptr;
    QLabel *editTitle_ = nullptr;
    QLabel *editSnippet_ = nullptr;
    QColor replyAccent_;
    QToolButton *attach_ = nullptr;
    QWidget *pill_ = nullptr;
    QToolButton *emojiToggle_ = nullptr;
    ComposerTextField *field_ = nullptr;
    QToolButton *send_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    QWidget *voiceNote_ = nullptr;
    std::shared_ptr<EmojiRecents> recents_;
    EmojiPicker *emojiPicker_ = nullptr;  // made when first opened
    QGraphicsOpacityEffect *emojiFade_ = nullptr;
    QVariantAnimation *emojiAnimation_ = nullptr;
};
