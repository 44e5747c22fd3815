/*
 * Builds the conversation view (an app bar or search bar on top, a stacked thread area, and the
 * composer slot beneath) and keeps it in step with the chat cubit. Changes the RepaintScheduler
 * picks up run applyState, which compares the new state with the last one it showed (shown_) to
 * decide whether the bubble context, read receipts or auto-scroll must act. The first time the
 * screen is visible inside a visible, non-minimized window, init runs once to activate the
 * conversation, load the first page and report the open. Clicks, hovers and menu requests on rows
 * are hit-tested by the bubble painter and routed to links, reactions, text viewers, reply jumps,
 * attachments or MessageActions. Files from the picker, the file dialog or a drop leave through
 * filesChosen with the composer's reply target.
 */
#include "screens/conversation/conversation_screen.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/link_preview.h"
#include "blocs/chat/message_list_model.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "platform/desktop/file_dialog_folders.h"
#include "platform/voice_notes/voice_note_cache.h"
#include "screens/conversation/thread_paging.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/attachments/attachment_send_flow.h"
#include "ui/common/load_failed_notice.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/common/window_visibility_watch.h"
#include "ui/conversation/attachment_picker_dialog.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/conversation/chat_background.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/drop_overlay.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"
#include "ui/conversation/participants_dialog.h"
#include "ui/conversation_search/conversation_search_bar.h"
#include "ui/conversation_search/message_jumper.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/media_viewers/unified_file_viewer.h"
#include "ui/message_actions/message_actions.h"
#include "ui/voice_notes/voice_note_cell.h"

// Order matters here: buildList must run before anything that touches list_ (the file viewer's
// repaint connections, the theme), and paging_ and composer_ must exist before the applyState call
// at the end.
ConversationScreen::ConversationScreen(ConversationServices services, quint64 pageKey, QWidget *parent)
    : QWidget(parent),
      services_(std::move(services)),
      pageKey_(pageKey),
      chat_(services_.chat),
      bubbles_(std::make_unique<MessageBubblePainter>()) {
    setObjectName(QStringLiteral("conversationScreen"));
    // Tracks the top-level window as well, so updateOpenFlag also runs when the window is
    // minimized or restored, not only on this widget's own show and hide.
    windowWatch_ = new WindowVisibilityWatch(this);
    connect(windowWatch_, &WindowVisibilityWatch::changed, this, &ConversationScreen::updateOpenFlag);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    appBar_ = new ConversationAppBar(this);
    layout->addWidget(appBar_);
    connect(appBar_, &ConversationAppBar::closeRequested, this, [this] {
        if (chat_) {
            chat_->clearSelectedConversation();
        }
    });
    connect(appBar_, &ConversationAppBar::searchRequested, this, [this] {
        // Opening the search keeps the thread from jumping to the bottom for the next half second.
        suppressAutoScrollBriefly();
        if (chat_) {
            chat_->openMessageSearch();
        }
        Q_EMIT searchRequested();
    });
    // The search bar starts hidden. applyState swaps it with the app bar whenever the cubit's
    // messageSearchActive disagrees with the bar's visibility.
    searchBar_ = new ConversationSearchBar(chat_, this);
    searchBar_->hide();
    layout->addWidget(searchBar_);
    connect(searchBar_, &ConversationSearchBar::closed, this, &ConversationScreen::suppressAutoScrollBriefly);
    // The search field is about to hide: typing goes on in the composer rather than nowhere.
    connect(searchBar_, &ConversationSearchBar::closed, this, [this] { composer_->focusComposer(); });
    // searchRequested has two receivers: the lambda above opens the search in the cubit, and this
    // one clears the field.
    connect(appBar_, &ConversationAppBar::searchRequested, searchBar_, [this] { searchBar_->reset(); });
    connect(appBar_, &ConversationAppBar::participantsRequested, this, &ConversationScreen::showParticipants);
    connect(appBar_, &ConversationAppBar::titleClicked, this, [this] {
        // The title opens the profile only while a conversation is selected. profileRequested also
        // reaches MessageActions::showProfile further down.
        if (chat_ && chat_->state().selectedConversation) {
            Q_EMIT profileRequested();
        }
    });

    paging_ = new ThreadPaging(chat_, services_.logger, this);
    // A change in the first-page failure re-runs applyState, so the failure notice can take the
    // place of the spinner or the list.
    connect(paging_, &ThreadPaging::firstPageFailedChanged, this, &ConversationScreen::applyState);

    auto *thread = new QWidget(this);
    // Page 0 is the spinner and page 1 is the list's background. applyState chooses between them
    // by index, and showLoadFailure appends a third page later, so these two must keep this order.
    threadStack_ = new QStackedLayout(thread);
    threadStack_->setStackingMode(QStackedLayout::StackOne);
    auto *loading = new QWidget(thread);
    auto *loadingLayout = new QVBoxLayout(loading);
    threadSpinner_ = new LoadingSpinner(loading);
    loadingLayout->addWidget(threadSpinner_, 0, Qt::AlignCenter);
    threadStack_->addWidget(loading);

    buildList(thread);
    threadStack_->addWidget(background_);
    threadStack_->setCurrentWidget(background_);
    layout->addWidget(thread, 1);

    // Floats over the thread and sits outside any layout. positionOverlays keeps it 12 px in from
    // the viewport's bottom-right corner. Example: viewport spanning x 0..799 and y 56..655 gives
    // x = 799 − 12 − 38 = 749 and y = 655 − 12 − 38 = 605.
    toBottom_ = new QToolButton(this);
    toBottom_->setObjectName(QStringLiteral("scrollToBottomButton"));
    toBottom_->setFixedSize(38, 38);
    toBottom_->setIconSize(QSize(22, 22));
    toBottom_->setAccessibleName(t(this, QStringLiteral("scrollToNewestMessage")));
    toBottom_->hide();
    // Shown or hidden by atBottomChanged in buildList. The click scrolls the list directly, so the
    // rules in scrollToBottom do not apply to it.
    connect(toBottom_, &QToolButton::clicked, this, [this] { list_->scrollToBottom(); });

    auto *composerHost = new QWidget(this);
    composerHost->setObjectName(QStringLiteral("composerSlot"));
    auto *composerSlot = new QVBoxLayout(composerHost);
    composerSlot->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(composerHost);
    // The composer's post-send scroll goes through scrollToBottom, so it is skipped during a
    // reply, a search or the short suppression window.
    composer_ = new ComposerController(
        chat_, services_.logger, composerSlot, [this] { scrollToBottom(); }, this);
    connect(composer_, &ComposerController::targetChanged, this, &ConversationScreen::composerTargetChanged);
    connect(composer_, &ComposerController::textRequested, this, &ConversationScreen::composerTextRequested);
    connect(composer_, &ComposerController::unsentTextReturned, this, &ConversationScreen::unsentTextReturned);

    // Dropped files take the same route as picked ones: handleFiles, then filesChosen.
    dropOverlay_ = new DropOverlay(this);
    connect(dropOverlay_, &DropOverlay::filesDropped, this, &ConversationScreen::handleFiles);

    // The preview callback it installs uses model_ and list_ when a preview arrives, so it comes
    // after buildList.
    buildLinkPreviews();

    // Search hits and reply quotes both reach rows through jumpToMessage, so they share the same
    // row lookup and flash.
    jumper_ =
        new MessageJumper([this](const MessageId &id) { return jumpToMessage(id); }, chat_, services_.logger, this);
    connect(searchBar_, &ConversationSearchBar::navigateRequested, jumper_, &MessageJumper::goToCurrentSearchHit);
    // Receives the hover target from placeRowActionBar, and the menu, info and profile requests
    // that the row handlers emit.
    actions_ = new MessageActions(this, chat_, services_.clientId, services_.logger);
    connect(this, &ConversationScreen::rowActionTarget, actions_, &MessageActions::followHoverTarget);
    connect(this, &ConversationScreen::messageMenuRequested, actions_,
            [this](const GetChatMessagesItem &message, const QPoint &at) { actions_->showContextMenu(message, at); });
    connect(this, &ConversationScreen::reactionDetailsRequested, actions_,
            [this](const GetChatMessagesItem &message) { actions_->showMessageInfo(message); });
    connect(this, &ConversationScreen::profileRequested, actions_, [this] { actions_->showProfile(); });
    fileViewer_ = new UnifiedFileViewer(
        UnifiedFileViewerServices{chat_, services_.media, services_.opener, services_.logger}, this);
    connect(fileViewer_, &UnifiedFileViewer::repaintNeeded, list_->viewport(), qOverload<>(&QWidget::update));
    auto *voiceNotes = new VoiceNoteCell(VoiceNoteCache::instance(), this);
    fileViewer_->setVoiceNoteCell(voiceNotes);
    connect(voiceNotes, &VoiceNoteCell::repaintNeeded, list_->viewport(), qOverload<>(&QWidget::update));
    {
        // BubbleContext is read, changed and written back whole. Each edit in this file follows
        // that pattern, so the fields set elsewhere (theme colours, previews, group and search
        // state) survive.
        BubbleContext context = bubbles_->context();
        context.attachments = fileViewer_;
        bubbles_->setContext(context);
    }
    // Chosen files go through the caption screen, then to the chat engine.
    connect(this, &ConversationScreen::filesChosen, this,
            [this](const QStringList &paths, std::optional<qint64> replyTo) {
                // The reply target arrives by value, taken in handleFiles before cancelReply
                // cleared it. The caption-and-send coroutine runs detached.
                Detached::run(reviewAndSendFiles(this, chat_, paths, replyTo, services_.maxAttachmentBytes),
                              QStringLiteral("Send files"));
            });

    // Receipts depend on isShownToUser, so a thread inside a minimized window is not treated as
    // read. updateOpenFlag and applyState keep the policy informed.
    readReceipts_ = new ReadReceiptPolicy(
        chat_, services_.logger, [this] { return isShownToUser(); }, services_.readRest, this);

    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &ConversationScreen::applyTheme);
    // The bubbles' own words ("Show more", "forwarded") follow the language.
    connect(&Localizations::instance(), &Localizations::changed, list_, &MessageListView::relayoutAll);
    // Both calls below run once here, so the first paint already has the theme and the current
    // state.
    stateView_ = new RepaintScheduler(this, [this] { applyState(); });
    stateView_->follow(chat_);
    applyTheme();
    applyState();
}

void ConversationScreen::buildList(QWidget *thread) {
    // background_ is the stack's list page and hosts list_ with no margins. Its scroll offset
    // follows the list through scrolledBy.
    background_ = new ChatBackground(thread);
    auto *backgroundLayout = new QVBoxLayout(background_);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    list_ = new MessageListView(*bubbles_, background_);
    backgroundLayout->addWidget(list_);

    // The filter only watches for resize and move, so the floating button can be placed again.
    list_->installEventFilter(this);
    model_ = new MessageListModel(this);
    list_->setModel(model_);
    connect(list_, &MessageListView::scrolledBy, background_, [this](int delta) { background_->addScroll(delta); });
    // Each time the oldest row comes into view, an older page is requested from paging_ without
    // waiting for it.
    connect(list_, &MessageListView::oldestRowVisible, this,
            [this] { Detached::run(paging_->loadOlderPage(), QStringLiteral("Older messages")); });
    connect(list_, &MessageListView::atBottomChanged, this,
            [this](bool atBottom) { toBottom_->setVisible(!atBottom); });
    connect(list_, &MessageListView::rowClicked, this, &ConversationScreen::onRowClicked);
    // A double-click opens the menu at the centre of the window rather than at the pointer.
    connect(list_, &MessageListView::rowDoubleClicked, this, [this](int row, const QPoint &) {
        Q_EMIT messageMenuRequested(model_->messageAt(row), window()->mapToGlobal(window()->rect().center()));
    });
    connect(list_, &MessageListView::rowMenuRequested, this,
            [this](int row, const QPoint &global) { Q_EMIT messageMenuRequested(model_->messageAt(row), global); });
    connect(list_, &MessageListView::rowContextMenuRequested, this, [this](int row, const QPoint &global) {
        const GetChatMessagesItem &message = model_->messageAt(row);
        // A secondary click on a reaction pill shows who reacted; elsewhere, the menu.
        const BubbleHit hit = bubbles_->hitTest(message, list_->rowRect(row), list_->viewport()->mapFromGlobal(global));
        if (hit.kind == BubbleHit::Kind::reaction) {
            Q_EMIT reactionDetailsRequested(message);
            return;
        }
        Q_EMIT messageMenuRequested(message, global);
    });
    connect(list_, &MessageListView::rowHovered, this, &ConversationScreen::placeRowActionBar);
}

void ConversationScreen::buildLinkPreviews() {
    if (services_.linkPreviews) {
        previews_ = new LinkPreviewStore(services_.linkPreviews, this);
        connect(previews_, &LinkPreviewStore::previewArrived, this, [this](const QString &messageId) {
            // Link previews are keyed by the text form of the id. The painter's cache is cleared
            // under that text id and then under the row's own id, which may be the numeric form.
            bubbles_->invalidate(MessageId::fromText(messageId));
            bool isNumber = false;
            // If the text parses as a number, the row is looked up by the numeric id. For example,
            // "42" finds the row whose id is MessageId::fromNumber(42). Otherwise the text id is
            // used.
            const qint64 number = messageId.toLongLong(&isNumber);
            if (const std::optional<int> row =
                    model_->rowOf(isNumber ? MessageId::fromNumber(number) : MessageId::fromText(messageId))) {
                bubbles_->invalidate(model_->messageAt(*row)->id);
                list_->relayoutRow(*row);
            }
        });
    }

    // Without a fetcher, previews_ stays null and the context keeps its current linkPreview.
    if (previews_) {
        BubbleContext context = bubbles_->context();
        // The store is held through a QPointer, so a callback that outlives the store returns
        // nullptr instead of using it.
        context.linkPreview = [store = QPointer<LinkPreviewStore>(previews_)](
                                  const GetChatMessagesItem &message, const QString &url) -> const LinkPreviewData * {
            // Previews only for messages the server has numbered.
            if (!store || !message->id.number()) {
                return nullptr;
            }
            return store->previewFor(message->id.text(), url);
        };
        bubbles_->setContext(context);
    }
}

ConversationScreen::~ConversationScreen() {
    // Once the screen is gone, the cubit no longer treats a chat screen as open.
    if (chat_) {
        chat_->isChatScreenOpen = false;
    }
}

bool ConversationScreen::isShownToUser() const {
    // The widget must be visible and its window must be visible and not minimized. A screen in a
    // hidden or minimized window counts as not shown.
    const QWidget *top = window();
    return isVisible() && top && top->isVisible() && !top->isMinimized();
}

// Runs on show, on hide and on window changes. Each call also tells the read-receipt policy.
void ConversationScreen::updateOpenFlag() {
    const bool shown = isShownToUser();
    if (chat_) {
        chat_->isChatScreenOpen = shown;
    }
    readReceipts_->visibilityChanged();
    // initStarted_ keeps init to once per screen, even when the screen is shown again. The
    // zero-delay timer starts it after the current event has finished.
    if (shown && !initStarted_) {
        initStarted_ = true;
        QTimer::singleShot(0, this, [this] { Detached::run(init(), QStringLiteral("Conversation open")); });
    }
}

void ConversationScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // follow runs before updateOpenFlag reads the window's state.
    windowWatch_->follow();
    updateOpenFlag();
    positionOverlays();
}

void ConversationScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    updateOpenFlag();
}

void ConversationScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Palette and style changes only repaint the list. Theme changes go through applyTheme, which
    // also relays out every row.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        list_->update();
    }
}

bool ConversationScreen::eventFilter(QObject *watched, QEvent *event) {
    // Only a resize or move of the list matters here. Other watched events pass through unchanged.
    if (watched == list_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // After the list has laid out its viewport, which happens past this filter.
        QTimer::singleShot(0, this, [this] { positionOverlays(); });
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    positionOverlays();
}

void ConversationScreen::positionOverlays() {
    // The viewport's rectangle in this widget's coordinates, which is where the floating button is
    // placed.
    const QRect listArea(list_->viewport()->mapTo(this, QPoint(0, 0)), list_->viewport()->size());
    toBottom_->move(listArea.right() - 12 - toBottom_->width(), listArea.bottom() - 12 - toBottom_->height());
    toBottom_->raise();
}

void ConversationScreen::suppressAutoScrollBriefly() {
    // A second call inside the 500 ms window starts a second timer, and the first timer to fire
    // clears the flag. The window is therefore not extended.
    suppressAutoScroll_ = true;
    QTimer::singleShot(500, this, [this] { suppressAutoScroll_ = false; });
}

void ConversationScreen::placeRowActionBar(int row) {
    // With no bar set, hovering does nothing.
    if (!rowActionBar_) {
        return;
    }
    // A negative row means the pointer is over no row.
    if (row < 0) {
        // The pointer went over the bar itself: it stays until the pointer leaves it.
        if (rowActionBar_->isVisible() && rowActionBar_->geometry().contains(mapFromGlobal(QCursor::pos()))) {
            return;
        }
        rowActionBar_->hide();
        Q_EMIT rowActionTarget(std::nullopt);
        return;
    }
    const GetChatMessagesItem &message = model_->messageAt(row);
    const QRect bubble = bubbles_->bubbleRect(message, list_->rowRect(row));
    rowActionBar_->adjustSize();
    const QSize size = rowActionBar_->sizeHint();
    // The bar goes 8 px to the left of the user's own bubbles and 8 px to the right of others'
    // bubbles. Example: own bubble with left edge 300 and a bar 96 wide gives x = 300 − 8 − 96 =
    // 196. Centring with bubble top 40, height 60 and bar height 32 gives y = 40 + 14 = 54.
    const int x = isMsgOwner(message) ? bubble.left() - 8 - size.width() : bubble.right() + 8;
    // The point is computed in viewport coordinates, and the bar is a child of this screen, so it
    // is mapped across.
    const QPoint at = list_->viewport()->mapTo(this, QPoint(x, bubble.top() + (bubble.height() - size.height()) / 2));
    rowActionBar_->setGeometry(QRect(at, size));
    rowActionBar_->show();
    rowActionBar_->raise();
    Q_EMIT rowActionTarget(message);
}

void ConversationScreen::applyTheme() {
    const AppTheme &theme = currentTheme(this);
    background_->setDark(theme.isDark());
    appBar_->applyTheme();
    searchBar_->applyTheme();
    BubbleContext context = bubbles_->context();
    context.isDark = theme.isDark();
    context.primary = theme.colorScheme.primary;
    context.secondary = theme.colorScheme.secondary;
    context.tertiary = theme.colorScheme.tertiary;
    context.tertiaryContainer = theme.colorScheme.tertiaryContainer();
    context.surfaceContainerHighest = theme.colorScheme.surfaceContainerHighest();
    context.onSurface = theme.colorScheme.onSurface;
    context.outlineVariant = theme.colorScheme.outlineVariant();
    context.divider = theme.appColors().divider;
    bubbles_->setContext(context);
    // The list's palette takes two theme colours. relayoutAll at the end rebuilds every row with
    // the new context.
    QPalette palette = list_->palette();
    palette.setColor(QPalette::AlternateBase, theme.colorScheme.surfaceContainer());
    palette.setColor(QPalette::PlaceholderText, theme.colorScheme.onSurfaceVariant());
    list_->setPalette(palette);
    toBottom_->setIcon(MaterialIcons::icon(QStringLiteral("arrow_downward"), theme.colorScheme.onSurface, 22));
    toBottom_->setStyleSheet(QStringLiteral("QToolButton{border-radius:19px;background:%1;border:1px solid %2;}")
                                 .arg(theme.colorScheme.surface.name(), theme.colorScheme.outlineVariant().name()));
    list_->relayoutAll();
}

void ConversationScreen::applyState() {
    if (!chat_) {
        return;
    }
    const ChatState &state = chat_->state();
    // before is a copy of the last state shown. On the first call, first is true and the
    // comparisons with before further down are skipped.
    const ChatState before = shown_;
    const bool first = !hasShown_;
    shown_ = state;
    hasShown_ = true;

    BubbleContext context = bubbles_->context();
    const bool isGroup = state.selectedConversation && (*state.selectedConversation)->isGroup;
    // When there is no clientId function, or it returns nothing, 0 is used.
    const qint64 clientId = services_.clientId ? services_.clientId().value_or(0) : 0;
    const std::optional<qint64> hit = state.currentSearchHighlightId();
    // The context is rewritten and the list repainted only when one of these four values changed,
    // not on every state change.
    if (context.isGroup != isGroup || context.currentClientId != clientId || context.searchHitId != hit ||
        context.flashedIds != flashed_) {
        context.isGroup = isGroup;
        context.currentClientId = clientId;
        context.searchHitId = hit;
        context.flashedIds = flashed_;
        bubbles_->setContext(context);
        list_->update();
    }

    // This holds only on a mismatch: search active while the bar is hidden, or inactive while it
    // is shown. So reset and focus happen only when a search starts.
    if (state.messageSearchActive == searchBar_->isHidden()) {
        appBar_->setVisible(!state.messageSearchActive);
        searchBar_->setVisible(state.messageSearchActive);
        if (state.messageSearchActive) {
            searchBar_->reset();  // a new search starts from an empty field
            searchBar_->field()->setFocus();
        }
    }
    searchBar_->applyState(state);

    model_->setThread(state.selectedConversationMessages);
    // The notice appears only when the first page failed, no messages are held and no load is
    // running. Otherwise the spinner shows during a load and the list shows after it.
    if (paging_->firstPageFailed() && state.selectedConversationMessages.isEmpty() && !state.loadingMessages) {
        showLoadFailure();
    } else {
        threadStack_->setCurrentIndex(state.loadingMessages ? 0 : 1);
    }

    const std::optional<qint64> selected = state.selectedId();
    appBar_->setConversation(ChatCubit::getChatName(state.selectedConversation),
                             state.currentChatUserActivity([](const QString &key) { return ::tr(key); }, clientId),
                             isGroup);
    appBar_->setPictureUrl(
        state.selectedConversation ? state.selectedConversation->profilePictureUrl().value_or(QString()) : QString());
    appBar_->setLoadingConversation(state.loadingSelectedConversation);
    appBar_->setLoadingMore(state.loadingMoreMessages);

    QString typing;
    // In a group the typer's name is prefixed. In a one-to-one chat the text is plain. With no
    // entry, the footer is cleared.
    if (selected && state.typingMap.contains(*selected)) {
        typing = isGroup ? state.typingMap.value(*selected).name + QStringLiteral(" is typing...")
                         : QStringLiteral("typing...");
    }
    list_->setFooterText(typing);

    // Messages are compared by value with the last state shown. Any change, or the first call,
    // logs the count and tells the read receipts.
    if (first || !(state.selectedConversationMessages == before.selectedConversationMessages)) {
        if (services_.logger) {
            services_.logger->info(QStringLiteral("Messages loaded: ") +
                                   QString::number(state.selectedConversationMessages.size()));
        }
        readReceipts_->threadChanged();
    }
    // A new message from someone else brings the thread to the bottom, but only one of
    // this conversation: another conversation's message leaves the open thread alone.
    if (!first && !(state.newMessage == before.newMessage) && state.newMessage &&
        !state.selectedConversationMessages.isEmpty() && selected && (*state.newMessage)->conversationId == *selected) {
        // This goes through scrollToBottom, so the suppression window, a reply in progress or an
        // active search still stop it.
        scrollToBottom();
    }
}

QCoro::Task<void> ConversationScreen::init() {
    // The screen and the cubit may be destroyed during the awaits, so both are checked through
    // QPointer after each one.
    QPointer<ConversationScreen> self(this);
    QPointer<ChatCubit> chat = chat_;
    if (!chat) {
        co_return;
    }
    if (const std::optional<qint64> selected = chat->state().selectedId()) {
        // Activation runs detached and is not awaited, so the first-page load below starts without
        // waiting for it.
        Detached::run(chat->activateConversation(*selected, true), QStringLiteral("activateConversation"));
    }
    if (chat->state().selectedConversationMessages.isEmpty()) {
        // The first page is loaded only when the cubit holds no messages for the selection.
        co_await paging_->loadFirstPage();
    }
    if (!self || !chat) {
        co_return;
    }
    co_await readReceipts_->opened();
    if (self && services_.logger) {
        services_.logger->info(QStringLiteral("init called should be once"));
    }
}

void ConversationScreen::showLoadFailure() {
    // The notice is created once and added as a further page of the stack. Later calls only switch
    // to it, and Retry goes to paging_.
    if (!loadFailure_) {
        loadFailure_ = new LoadFailedNotice(QStringLiteral("messagesLoadFailed"));
        loadFailure_->setObjectName(QStringLiteral("threadLoadFailed"));
        connect(loadFailure_, &LoadFailedNotice::retryRequested, paging_, &ThreadPaging::retryFirstPage);
        threadStack_->addWidget(loadFailure_);
    }
    threadStack_->setCurrentWidget(loadFailure_);
}

void ConversationScreen::scrollToBottom() {
    // No scroll happens during the suppression window, while a reply is being composed, or while
    // the message search is active.
    if (suppressAutoScroll_ || composer_->replyingTo() || (chat_ && chat_->state().messageSearchActive)) {
        return;
    }
    list_->scrollToBottom();
}

bool ConversationScreen::isMsgOwner(const GetChatMessagesItem &message) const {
    // Without a clientId function, or when it returns nothing, no message counts as the user's
    // own.
    const std::optional<qint64> client = services_.clientId ? services_.clientId() : std::nullopt;
    return client && message->senderClientId == client;
}

void ConversationScreen::setRowActionBar(QWidget *bar) {
    // The previous bar is deleted and the new one is parented to the screen, which then owns it.
    // Passing nullptr removes the bar, and hovering then does nothing.
    delete rowActionBar_;
    rowActionBar_ = bar;
    if (rowActionBar_) {
        rowActionBar_->setParent(this);
        rowActionBar_->hide();
    }
}

// Returns false when the id has no row in the loaded thread. Otherwise the row is scrolled to and
// flashed for kFlashMs. Jumping to the same message twice inside that time ends the flash early,
// because the first timer removes the shared key.
bool ConversationScreen::jumpToMessage(const MessageId &id) {
    const std::optional<int> row = model_->rowOf(id);
    if (!row) {
        return false;
    }
    list_->scrollToRow(*row);
    const QString key = id.text();
    flashed_.insert(key);
    applyState();
    QTimer::singleShot(kFlashMs, this, [this, key] {
        flashed_.remove(key);
        applyState();
    });
    return true;
}

bool ConversationScreen::jumpToMessageIndex(int indexFromNewest) {
    const int row = model_->rowFromNewest(indexFromNewest);
    // Any index that the model maps outside 0..rowCount−1 returns false without scrolling.
    if (row < 0 || row >= model_->rowCount()) {
        return false;
    }
    return jumpToMessage(model_->messageAt(row)->id);
}

void ConversationScreen::onRowClicked(int row, const QPoint &pos) {
    // pos is in viewport coordinates, matching rowRect, so the hit test needs no mapping.
    const GetChatMessagesItem message = model_->messageAt(row);
    const BubbleHit hit = bubbles_->hitTest(message, list_->rowRect(row), pos);
    switch (hit.kind) {
        case BubbleHit::Kind::link:
            // Listeners are told about the link before the system opens it.
            Q_EMIT linkActivated(hit.value);
            QDesktopServices::openUrl(QUrl(hit.value));
            break;
        case BubbleHit::Kind::reaction:
            // Only a message numbered by the server can take a reaction.
            if (const std::optional<qint64> id = message->id.number(); id && chat_) {
                Detached::run(chat_->reactToMessage(hit.value, *id), QStringLiteral("Reaction"));
            }
            break;
        case BubbleHit::Kind::showMore: {
            // For a message with media, the caption is shown, or empty text if there is none.
            // Otherwise the content is shown.
            const QString text =
                message->media && !message->media->isEmpty() ? message->caption.value_or(QString()) : message->content;
            // Up to kMaxFormattedCharacters the text opens with its formatting. Longer text opens
            // as plain text.
            if (text.size() <= MessageFold::kMaxFormattedCharacters) {
                FormattedTextViewer::open(text, bubbles_->context().isDark, this);
            } else {
                LongTextViewer::open(text, this);  // a text of megabytes: plain, filled piece by piece
            }
            break;
        }
        case BubbleHit::Kind::quote:
            if (message->replyToMessageId) {
                Detached::run(jumper_->jumpTo(*message->replyToMessageId), QStringLiteral("Reply jump"));
            }
            break;
        case BubbleHit::Kind::attachment:
            // The index is bounds-checked against the message's media list before the file viewer
            // is used.
            if (message->media && hit.attachmentIndex >= 0 && hit.attachmentIndex < message->media->size()) {
                fileViewer_->click(pos, hit.attachmentRect, message->media->at(hit.attachmentIndex), message,
                                   hit.attachmentIndex);
            }
            break;
        default:
            break;
    }
}

void ConversationScreen::showParticipants() {
    if (!chat_) {
        return;
    }
    // Listeners are told before the dialog opens. open() returns at once, and WA_DeleteOnClose
    // frees the dialog when it closes.
    Q_EMIT participantsRequested();
    // Window-modal and owned by the screen, not run in a nested loop: a screen deleted
    // while the dialog is up (another conversation picked, a sign-out) takes it along.
    auto *dialog = new ParticipantsDialog(chat_->state().allParticipants(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void ConversationScreen::toggleAttachmentModal() {
    // The picker and the file dialog are the screen's, as the participants dialog is.
    auto *picker = new AttachmentPickerDialog(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] {
        // Accepting with nothing chosen does nothing.
        if (const std::optional<AttachmentPickerDialog::Kind> kind = picker->chosen()) {
            pickFiles(*kind);
        }
    });
    picker->open();
}

void ConversationScreen::pickFiles(AttachmentPickerDialog::Kind kind) {
    if (services_.logger) {
        services_.logger->info(QStringLiteral("Sending file of type: ") + AttachmentPickerDialog::typeName(kind) +
                               QStringLiteral(" with extensions: [") +
                               AttachmentPickerDialog::loggedExtensions(kind).join(QStringLiteral(", ")) + u']');
    }
    auto *files = new QFileDialog(this, t(this, QStringLiteral("selectFiles")),
                                  AttachmentPickerDialog::startFolder(kind), AttachmentPickerDialog::nameFilter(kind));
    files->setObjectName(QStringLiteral("attachmentFileDialog"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFiles);
    connect(files, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        // The folder of the first picked file is remembered. On an empty list, paths.value(0)
        // gives an empty string.
        FileDialogFolders::rememberPick(paths.value(0));
        handleFiles(paths);
    });
    files->open();
}

void ConversationScreen::handleFiles(const QStringList &paths) {
    // With no paths, no cubit or no selected conversation, the files are dropped without a
    // message.
    if (paths.isEmpty() || !chat_ || !chat_->state().selectedConversation) {
        return;
    }
    // The reply target is read before cancelReply clears it. A target still waiting for its server
    // id gives no reply id, and the reply still ends.
    const std::optional<qint64> replyTo = composer_->replyTargetId();
    Q_EMIT filesChosen(paths, replyTo);
    composer_->cancelReply();
}
