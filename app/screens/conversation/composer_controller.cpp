/*
 * Keeps the composer's reply and edit targets and sends the composer's text and voice notes
 * through the chat cubit. A QLineEdit fallback is built and placed in the slot until setComposer
 * swaps in another widget. While the fallback is in use, the controller writes to it directly.
 * Otherwise it emits textRequested and unsentTextReturned for the outside composer to apply, and
 * targetChanged whenever the reply or edit target changes.
 */
#include "screens/conversation/composer_controller.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"

ComposerController::ComposerController(ChatCubit *chat, LoggerRepository *logger, QVBoxLayout *slot,
                                       std::function<void()> scrollToBottom, QObject *parent)
    : QObject(parent), chat_(chat), logger_(logger), slot_(slot), scrollToBottom_(std::move(scrollToBottom)) {
    fallback_ = new QLineEdit(slot_->parentWidget());
    fallback_->setObjectName(QStringLiteral("composerField"));
    fallback_->setPlaceholderText(t(fallback_, QStringLiteral("typeAMessage")));
    // The field clears before the send starts, so it is free at once; postText trims the text and
    // drops it if empty.
    connect(fallback_, &QLineEdit::returnPressed, this, [this] {
        const QString text = fallback_->text();
        fallback_->clear();
        Detached::run(postText(text), QStringLiteral("Send"));
    });
    setComposer(fallback_);
}

bool ComposerController::usesFallback() const {
    return fallback_ && composer_ == fallback_;
}

void ComposerController::focusComposer() {
    if (composer_) {
        composer_->setFocus();
    }
}

std::optional<qint64> ComposerController::replyTargetId() const {
    // Only a server id names a message to the backend; a message still waiting for its
    // id (even one whose temporary id is all digits) is no reply target.
    return replyingTo_ ? (*replyingTo_)->id.number() : std::nullopt;
}

// The trimmed text is sent, but on failure the untrimmed text goes back to the composer. An edit
// in progress takes priority over sending a new message.
QCoro::Task<void> ComposerController::postText(QString text) {
    QPointer<ComposerController> self(this);
    QPointer<ChatCubit> chat = chat_;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !chat) {
        co_return;
    }
    if (editingMessage_) {
        const GetChatMessagesItem message = *editingMessage_;
        const std::optional<QString> caption = editingCaption_;
        const std::optional<qint64> id = message->id.number();
        focusComposer();
        // Without a server id, nothing is sent, but the edit state is still cleared below as after
        // a real edit.
        if (!id) {
            if (logger_) {
                logger_->warning(QStringLiteral("Edit skipped: the message has no server id yet"));
            }
        } else if (message->messageType == u"media") {
            co_await chat->editMessage(trimmed, *id, message->content);
        } else {
            co_await chat->editMessage(caption, *id, trimmed);
        }
        // The controller may be deleted during the await; its members are not touched after that.
        if (!self) {
            co_return;
        }
        editingMessage_.reset();
        editingCaption_.reset();
        replyingTo_.reset();
        if (usesFallback()) {
            fallback_->clear();
        }
        Q_EMIT textRequested(QString());
        Q_EMIT targetChanged();
        focusComposer();
        co_return;
    }
    const std::optional<qint64> selected = chat->state().selectedId();
    if (!selected) {
        co_return;
    }
    // The reply id is read before the target is reset, so the message still carries it while the
    // preview closes before the send awaits.
    const std::optional<qint64> replyTo = replyTargetId();
    if (replyingTo_) {
        replyingTo_.reset();
        Q_EMIT targetChanged();
    }
    const bool sent = co_await chat->sendChatMessage(trimmed, *selected, std::nullopt, replyTo);
    if (!self) {
        co_return;
    }
    // The text goes back only while the same conversation is still selected, so it never lands in
    // another conversation's composer.
    if (!sent && chat && chat->state().selectedId() == selected) {
        // The engine took the message back out of the thread; the words go back to the
        // composer unless something was typed there since.
        if (usesFallback()) {
            if (fallback_->text().isEmpty()) {
                fallback_->setText(text);
            }
        } else {
            Q_EMIT unsentTextReturned(text);
        }
    }
    // Runs after a failed send as well.
    scrollToBottom_();
    focusComposer();
}

QCoro::Task<void> ComposerController::sendVoiceNote(QString path, std::chrono::milliseconds duration) {
    QPointer<ComposerController> self(this);
    QPointer<ChatCubit> chat = chat_;
    if (!chat) {
        co_return;
    }
    const std::optional<qint64> selected = chat->state().selectedId();
    const std::optional<qint64> replyTo = replyTargetId();
    const QFileInfo file(path);
    // The file is checked before the selection, so a missing recording is logged even with no
    // conversation selected.
    if (!file.isFile()) {
        if (logger_) {
            logger_->warning(QStringLiteral("Voice note file missing at ") + path);
        }
        co_return;
    }
    if (!selected) {
        co_return;
    }
    if (logger_) {
        logger_->info(QStringLiteral("Sending voice note: %1 (%2 ms)").arg(file.fileName()).arg(duration.count()));
    }
    // Built outside the co_await: g++ 12 cannot take a braced list inside one.
    QList<OutgoingChatFile> files;
    files.append(OutgoingChatFile{path, file.fileName()});
    // A failure reaches the recorder, which tells the user the voice note was not sent.
    co_await chat->sendChatMessage(QString(), *selected, std::move(files), replyTo, std::nullopt,
                                   SendFailureReport::rethrow);
    // With rethrow, a failed send leaves at the await, so the reply target stays set and nothing
    // below runs.
    if (!self) {
        co_return;
    }
    scrollToBottom_();
    if (replyingTo_) {
        replyingTo_.reset();
        Q_EMIT targetChanged();
    }
}

// A reply replaces any edit in progress.
void ComposerController::startReply(const GetChatMessagesItem &message) {
    replyingTo_ = message;
    editingMessage_.reset();
    focusComposer();
    Q_EMIT targetChanged();
}

void ComposerController::cancelReply() {
    replyingTo_.reset();
    Q_EMIT targetChanged();
}

void ComposerController::startEdit(const GetChatMessagesItem &message) {
    editingMessage_ = message;
    const bool media = message->messageType == u"media";
    // A caption is kept only for media messages; a text message's edit sends no caption.
    editingCaption_ = media ? message->caption : std::nullopt;
    const QString text = media ? message->caption.value_or(QString()) : message->content;
    if (usesFallback()) {
        fallback_->setText(text);
        // Moves the cursor to the end without selecting.
        fallback_->end(false);
    }
    Q_EMIT targetChanged();
    Q_EMIT textRequested(text);
    if (composer_) {
        composer_->setFocus(Qt::OtherFocusReason);  // the edit continues from the keyboard
    }
}

void ComposerController::cancelEdit() {
    // With no edit in progress, nothing changes and no signal is sent.
    if (!editingMessage_) {
        return;
    }
    editingMessage_.reset();
    editingCaption_.reset();
    if (usesFallback()) {
        fallback_->clear();
    }
    Q_EMIT targetChanged();
    Q_EMIT textRequested(QString());  // the edit's text goes with it
}

// The fallback is only hidden, so it can be put back later; any other replaced composer is deleted
// on the next event-loop pass. A null composer leaves the slot empty.
void ComposerController::setComposer(QWidget *composer) {
    if (composer_ == composer) {
        return;
    }
    if (composer_) {
        slot_->removeWidget(composer_);
        if (composer_ != fallback_) {
            composer_->deleteLater();
        } else {
            composer_->hide();
        }
    }
    composer_ = composer;
    if (composer_) {
        slot_->addWidget(composer_);
        composer_->show();
    }
}
