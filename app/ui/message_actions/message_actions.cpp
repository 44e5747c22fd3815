/*
 * Carries out the user's commands on one message of the open conversation. The hover bar's three
 * signals and the context menu both lead to perform or the picker methods. Those check the server
 * id and send the work to the host (reply, edit), the chat engine (react, forward, delete) or the
 * copier. The host widget is held through a QPointer and checked again before each step, because
 * menus, timers, dialogs and coroutines can finish after the screen is gone. hoverTarget_ is the
 * state that followHoverTarget and the bar's handlers share.
 */
#include "ui/message_actions/message_actions.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/snack_bar_host.h"
#include "ui/message_actions/forward_dialog.h"
#include "ui/message_actions/hover_action_bar.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/message_actions/message_copier.h"
#include "ui/message_actions/reaction_picker.h"
#include "ui/message_details/chat_profile_dialog.h"
#include "ui/message_details/message_info_sheet.h"

MessageActions::MessageActions(MessageActionsHost *host, ChatCubit *chat,
                               std::function<std::optional<qint64>()> clientId, LoggerRepository *logger)
    : QObject(host->hostWidget()),
      host_(host),
      screen_(host->hostWidget()),
      chat_(chat),
      clientId_(std::move(clientId)),
      logger_(logger),
      copier_(new MessageCopier(logger, this)) {
    // The bar is created as a child of the screen, then handed to the host, which owns it from
    // here.
    hoverBar_ = new HoverActionBar(screen_);
    host->setRowActionBar(hoverBar_);
    // Each handler acts on the last hover target; until followHoverTarget has been given a
    // message, a click on the bar does nothing.
    connect(hoverBar_, &HoverActionBar::replyRequested, this, [this] {
        if (hoverTarget_ && screen_) {
            perform(MessageAction::reply, *hoverTarget_, {});
        }
    });
    connect(hoverBar_, &HoverActionBar::reactRequested, this, [this](const QPoint &at) {
        if (hoverTarget_) {
            showReactionPicker(*hoverTarget_, at);
        }
    });
    connect(hoverBar_, &HoverActionBar::moreRequested, this, [this](const QPoint &at) {
        if (hoverTarget_) {
            showContextMenu(*hoverTarget_, at);
        }
    });
}

MessageActions::~MessageActions() = default;

void MessageActions::followHoverTarget(const std::optional<GetChatMessagesItem> &message) {
    if (message) {
        // An empty optional leaves the previous target in place, so the bar keeps its last message
        // when the hover ends.
        hoverTarget_ = message;
    }
}

bool MessageActions::isOwn(const GetChatMessagesItem &message) const {
    // Once the screen is gone host_ may no longer be usable, so no message counts as own.
    return screen_ && host_->isMsgOwner(message);
}

void MessageActions::notify(const QString &text) {
    // An empty text, such as the copier's notCopied outcome, shows no snack bar and emits nothing.
    if (text.isEmpty() || !screen_) {
        return;
    }
    if (SnackBarHost *host = SnackBarHost::of(screen_)) {
        host->showSnackBar(appSnackBar(text));
    }
    Q_EMIT notified(text);
}

MessageContextMenu *MessageActions::showContextMenu(const GetChatMessagesItem &message, const QPoint &globalPos) {
    if (!screen_) {
        return nullptr;
    }
    // actionsFor is empty only for an unnumbered message that cannot be copied; in that case no
    // menu opens.
    const QList<MessageActionTable::Entry> entries = MessageActionTable::actionsFor(message, isOwn(message));
    if (entries.isEmpty()) {
        return nullptr;
    }
    auto *menu = new MessageContextMenu(entries, screen_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // message and globalPos are captured by value, so the deferred action still has them after the
    // menu has deleted itself.
    connect(menu, &QMenu::aboutToHide, this, [this, menu, message, globalPos] {
        const std::optional<MessageAction> chosen = menu->chosen();  // the menu deletes itself once closed
        if (!chosen) {
            return;  // dismissed
        }
        // After the menu has gone: a dialog opened from here must not fight its close.
        QTimer::singleShot(0, this, [this, action = *chosen, message, globalPos] {
            // screen_ is checked again because the zero-delay timer runs later, when the screen
            // may already have closed.
            if (screen_) {
                perform(action, message, globalPos);
            }
        });
    });
    menu->popup(globalPos);
    return menu;
}

void MessageActions::perform(MessageAction action, const GetChatMessagesItem &message, const QPoint &globalPos) {
    if (!screen_) {
        return;
    }
    // Every command but copy names the message to the backend by its server id.
    if (action != MessageAction::copy && !MessageActionTable::serverId(message)) {
        // An unnumbered message can therefore only reach copy here, which matches the one entry
        // the table offers it.
        return;
    }
    switch (action) {
        case MessageAction::reply:
            host_->startReply(message);
            break;
        case MessageAction::react:
            // React chosen from the menu opens the picker at the point where the menu was opened.
            showReactionPicker(message, globalPos);
            break;
        case MessageAction::forward:
            showForwardPicker(message);
            break;
        case MessageAction::copy:
            copy(message);
            break;
        case MessageAction::info:
            showMessageInfo(message);
            break;
        case MessageAction::edit:
            host_->startEdit(message);
            break;
        case MessageAction::remove:
            confirmDelete(message);
            break;
    }
}

QSet<QString> MessageActions::ownReactions(const GetChatMessagesItem &message) const {
    QSet<QString> own;
    // When there is no callback, or it has no id, no emoji counts as the client's own.
    const std::optional<qint64> me = clientId_ ? clientId_() : std::nullopt;
    if (!me) {
        return own;
    }
    for (auto it = message->reactionsMap.begin(); it != message->reactionsMap.end(); ++it) {
        for (const MessageReactor &reactor : it.value().reactors) {
            // An emoji is stored once however many of its reactors match, since the result is a
            // set.
            if (reactor.clientId == me) {
                own.insert(it.key());
            }
        }
    }
    return own;
}

ReactionPicker *MessageActions::showReactionPicker(const GetChatMessagesItem &message, const QPoint &globalPos) {
    if (!screen_) {
        return nullptr;
    }
    auto *picker = new ReactionPicker(ownReactions(message), screen_);
    // A pick goes through react, which checks the server id and the engine again before sending.
    connect(picker, &ReactionPicker::picked, this, [this, message](const QString &emoji) { react(message, emoji); });
    picker->popupAt(globalPos, screen_->window());
    return picker;
}

void MessageActions::react(const GetChatMessagesItem &message, const QString &emoji) {
    const std::optional<qint64> id = MessageActionTable::serverId(message);
    if (!id || !chat_) {
        return;  // not confirmed by the server yet
    }
    // The task is handed to Detached::run with a label instead of being awaited, so react returns
    // at once.
    Detached::run(chat_->reactToMessage(emoji, *id), QStringLiteral("Reaction"));
}

ForwardDialog *MessageActions::showForwardPicker(const GetChatMessagesItem &message) {
    if (!screen_ || !chat_ || !MessageActionTable::serverId(message)) {
        return nullptr;
    }
    // The forward callback keeps its own QPointer to the engine. A forward sent after the engine
    // is destroyed then throws, instead of calling through a deleted object.
    QPointer<ChatCubit> chat = chat_;
    auto *dialog = new ForwardDialog(
        ForwardDialog::candidatesFrom(chat_->state()), message,
        [chat](qint64 id, QList<qint64> targets) -> QCoro::Task<void> {
            if (!chat) {
                throw std::runtime_error("the chat engine is gone");
            }
            return chat->forwardMessage(id, std::move(targets));
        },
        screen_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ForwardDialog::forwarded, this, [this](int count) {
        const QString text = t(screen_, QStringLiteral("messageForwarded"));
        // One target shows the plain translated text; three targets show the same text followed by
        // " (3)".
        notify(count == 1 ? text : text + QStringLiteral(" (") + QString::number(count) + u')');
    });
    dialog->open();
    return dialog;
}

void MessageActions::copy(const GetChatMessagesItem &message) {
    Detached::run(copyAndNotify(message), QStringLiteral("Copy"));
}

QCoro::Task<void> MessageActions::copyAndNotify(GetChatMessagesItem message) {
    QPointer<MessageActions> self(this);
    // self is taken before the await because this object may be destroyed while the copier
    // downloads. notify runs only if both this object and the screen still exist.
    const MessageCopier::Outcome outcome = co_await copier_->copy(std::move(message));
    if (self && screen_) {
        notify(MessageCopier::outcomeText(outcome, screen_));
    }
}

QDialog *MessageActions::showMessageInfo(const GetChatMessagesItem &message) {
    if (!screen_ || !chat_ || !chat_->state().selectedConversation) {
        return nullptr;
    }
    // A missing callback or a missing id passes 0 as the client id.
    const qint64 me = clientId_ ? clientId_().value_or(0) : 0;
    QDialog *dialog = MessageInfoSheet::openDialog(message, *chat_->state().selectedConversation, me, screen_);
    return dialog;
}

QDialog *MessageActions::showProfile() {
    if (!screen_ || !chat_ || !chat_->state().selectedConversation) {
        return nullptr;
    }
    // The conversation is copied out of the engine's state before the preview dialog is built.
    const GetChatItem conversation = *chat_->state().selectedConversation;
    return showChatProfilePreview(screen_, conversation, ChatCubit::getChatName(conversation));
}

QDialog *MessageActions::confirmDelete(const GetChatMessagesItem &message) {
    if (!screen_ || !chat_ || !MessageActionTable::serverId(message)) {
        return nullptr;
    }
    // The box is parented to the screen with no standard buttons; the two buttons below are the
    // only ones it shows.
    auto *box = new QMessageBox(QMessageBox::Question, t(screen_, QStringLiteral("deleteMessageTitle")),
                                t(screen_, QStringLiteral("deleteMessageConfirm")), QMessageBox::NoButton, screen_);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = box->addButton(t(screen_, QStringLiteral("delete")), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton *cancel = box->addButton(t(screen_, QStringLiteral("cancelButton")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDelete"));
    // Enter keeps the message (the box lists its buttons by role, not in the order added).
    box->setDefaultButton(cancel);
    QPointer<ChatCubit> chat = chat_;
    // The delete is sent only from the remove button; cancel, Escape or closing the box sends
    // nothing. A click that comes after the engine is gone does nothing.
    connect(remove, &QPushButton::clicked, this, [chat, message] {
        if (chat) {
            Detached::run(chat->deleteMessage(message), QStringLiteral("Delete message"));
        }
    });
    // open() shows the box without blocking, and WA_DeleteOnClose frees it once it closes.
    box->open();
    return box;
}
