/*
 * Builds a two-column chat screen: a fixed-width column with a search header over a stack of list
 * pages, a painted one-pixel divider, and a right pane holding either a conversation screen or a
 * placeholder. Each state change of the chat cubit reaches applyState through the repaint
 * scheduler. applyState updates the delegate's row context and the rows model, picks the list
 * page, repaints only the affected rows, and rebuilds the right pane when the selection changes.
 * The first show starts activateList on a later event-loop turn. After that, scrolling near the
 * end, or a list too short to scroll, asks the cubit for more pages. Conversation screens get a
 * message input bar whose callbacks reach the screen through QPointers, so a deleted screen is
 * skipped.
 */
#include "screens/chats/chats_desktop_pane.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "platform/voice_notes/voice_note_recorder.h"
#include "platform/voice_notes/voice_note_recording.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/chat_list_header.h"
#include "ui/chats/chat_list_view.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/conversation_rows_model.h"
#include "ui/chats/empty_conversation_placeholder.h"
#include "ui/chats/message_input_bar.h"
#include "ui/chats/reply_preview.h"
#include "ui/common/elided_label.h"
#include "ui/common/layout_paint.h"
#include "ui/common/load_failed_notice.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/conversation/conversation_warm_up.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/voice_notes/voice_note_recorder_button.h"

namespace {

// Returns a new page whose stretches above and below keep the children in the vertical middle,
// inside 24-pixel margins. Each child is reparented to the page, so the page owns it from then on.
QWidget *centred(QWidget *parent, std::initializer_list<QWidget *> children) {
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    for (QWidget *child : children) {
        child->setParent(page);
        // A wrapping text takes the page's width and centres its own lines: a layout only
        // asks a widget placed by alignment for one line's height.
        const auto *text = qobject_cast<QLabel *>(child);
        column->addWidget(child, 0, text != nullptr && text->wordWrap() ? Qt::Alignment() : Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

// A coroutine of its own, so what it needs lives in its frame, not in a lambda's captures.
QCoro::Task<void> notifyTyping(QPointer<ChatCubit> chat, qint64 conversationId, bool isTyping) {
    // The cubit may be gone by the time the task runs; then no typing notice is sent.
    if (chat) {
        co_await chat->notifyTyping(isTyping, conversationId);
    }
}

// Plain-text format shows any markup in the string literally. The label wraps and centres each
// line at a 14-pixel font.
QLabel *plainLabel() {
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    return label;
}

// A line that quotes what was searched for: each emoji one picture, a long query cut.
QLabel *searchedLabel() {
    // Three lines at most; ElidedLabel cuts what does not fit.
    auto *label = new ElidedLabel;
    label->setMaximumLines(3);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    return label;
}

}  // namespace

// chat_ can be read from services_ after the move because members initialise in declaration order,
// and services_ is declared before chat_.
ChatsDesktopPane::ChatsDesktopPane(ConversationServices services, QWidget *parent)
    : QWidget(parent), services_(std::move(services)), chat_(services_.chat) {
    setObjectName(QStringLiteral("chatsDesktopPane"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *left = new QWidget(this);
    left->setObjectName(QStringLiteral("chatListPanel"));
    // The column must stay exactly listWidth wide: paintEvent draws the divider at x = listWidth,
    // inside the 1-pixel spacing added after this column.
    left->setFixedWidth(listWidth);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ChatListHeader(left);
    column->addWidget(header_);
    connect(header_, &ChatListHeader::searchChanged, this, &ChatsDesktopPane::setQuery);

    listStack_ = new QStackedWidget(left);
    column->addWidget(listStack_, 1);

    auto *listPage = new QWidget(listStack_);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    model_ = new ConversationRowsModel(this);
    // The view shows the filter model, not the rows model, so every row index that comes from the
    // view is a filter row. selectRow and openContextMenu look rows up through filter_, and
    // applyState maps source rows with mapFromSource.
    filter_ = new ConversationFilterModel(model_, this);
    delegate_ = new ChatListDelegate(filter_, this);
    list_ = new ChatListView(listPage);
    list_->setObjectName(QStringLiteral("conversationList"));
    list_->setModel(filter_);
    list_->setItemDelegate(delegate_);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view keeps no selection of its own: the selected conversation comes from the cubit's
    // state and is drawn through the delegate's context.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport paints no background, so the background the pane paints in paintEvent shows
    // through.
    list_->viewport()->setAutoFillBackground(false);
    listColumn->addWidget(list_, 1);
    // A spinner under the rows while a further page loads; applyState sets its visibility.
    pageLoader_ = new LoadingSpinner(listPage);
    pageLoader_->setVisible(false);
    auto *loaderRow = new QHBoxLayout;
    loaderRow->setContentsMargins(12, 12, 12, 12);
    loaderRow->addWidget(pageLoader_, 0, Qt::AlignHCenter);
    listColumn->addLayout(loaderRow);
    listStack_->addWidget(listPage);
    // Out of a closed search, the keyboard goes on in the list it narrowed.
    connect(header_, &ChatListHeader::focusReleased, list_, [this] { list_->setFocus(Qt::OtherFocusReason); });

    row->addWidget(left);

    row->addSpacing(1);  // the divider, painted
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("chatsRightPane"));
    rightLayout_ = new QVBoxLayout(right_);
    rightLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(right_, 1);

    // The loading, empty and no-match pages are built when first shown.
    pages_[int(ListPage::list)] = listPage;
    // Colours what exists now; the lazily built pages are coloured when pageWidget creates them.
    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &ChatsDesktopPane::restyle);

    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    // activated also fires from the keyboard, so Enter on the current row opens it just as a click
    // does.
    connect(list_, &QListView::activated, this, [this](const QModelIndex &index) { selectRow(index.row()); });
    connect(list_, &QListView::customContextMenuRequested, this, &ChatsDesktopPane::openContextMenu);
    // Scrolling near the end pages in more rows. A change of range (rows added or removed, a
    // resize) rechecks whether the list can scroll at all.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatsDesktopPane::onScroll);
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreIfNotScrollable(); });

    // Every 30 seconds the viewport repaints so the rows' relative times advance even with no
    // state change.
    clock_.setInterval(30000);
    connect(&clock_, &QTimer::timeout, list_->viewport(), qOverload<>(&QWidget::update));
    clock_.start();

    // Many emits in one turn of the event loop make one update of the widgets.
    repaint_ = new RepaintScheduler(this, [this] { applyState(); });
    repaint_->follow(chat_);
    // Run once now so the pane shows the cubit's current state before any emit arrives.
    applyState();
}

ChatsDesktopPane::~ChatsDesktopPane() = default;

ChatsDesktopPane::ListPage ChatsDesktopPane::listPage() const {
    return page_;
}

// Returns the page, building it on the first call. The reference into pages_ stores the new
// widget, so later calls return it. The list case never builds anything because the constructor
// already filled its slot.
QWidget *ChatsDesktopPane::pageWidget(ListPage page) {
    QWidget *&widget = pages_[int(page)];
    if (widget != nullptr) {
        return widget;
    }
    switch (page) {
        case ListPage::list:
            break;
        case ListPage::loading:
            firstLoader_ = new LoadingSpinner;
            widget = centred(listStack_, {firstLoader_});
            break;
        case ListPage::empty:
            emptyLabel_ = plainLabel();
            bindText(emptyLabel_, QStringLiteral("noConversationsFound"));
            widget = centred(listStack_, {emptyLabel_});
            break;
        case ListPage::emptySearch: {
            searchOffIcon_ = new QLabel;
            searchOffIcon_->setFixedSize(48, 48);
            emptySearchLabel_ = searchedLabel();
            emptySearchLabel_->setObjectName(QStringLiteral("noMatchText"));
            // The query shown is the filter's at each change of language or query.
            retranslate(emptySearchLabel_, [this] { showNoMatchText(); });
            clearSearch_ = new QPushButton;
            clearSearch_->setObjectName(QStringLiteral("clearSearchButton"));
            clearSearch_->setProperty("variant", QStringLiteral("text"));  // no fill under the app's style sheet
            clearSearch_->setFlat(true);
            clearSearch_->setCursor(Qt::PointingHandCursor);
            bindText(clearSearch_, QStringLiteral("clearSearch"));
            connect(clearSearch_, &QPushButton::clicked, header_, &ChatListHeader::closeSearch);
            widget = centred(listStack_, {searchOffIcon_, emptySearchLabel_, clearSearch_});
            break;
        }
        case ListPage::failed: {
            auto *notice = new LoadFailedNotice(QStringLiteral("conversationsLoadFailed"), listStack_);
            notice->setObjectName(QStringLiteral("listLoadFailed"));
            connect(notice, &LoadFailedNotice::retryRequested, this,
                    [this] { Detached::run(activateList(), QStringLiteral("Activating conversations")); });
            widget = notice;
            break;
        }
    }
    // restyle runs again so the new page's label, icon or spinner takes the theme colours at once.
    listStack_->addWidget(widget);
    restyle();
    return widget;
}

// Only pages already built are styled; the null checks skip the rest. emptySearchLabel_ being set
// means clearSearch_ and searchOffIcon_ are set too, since pageWidget creates all three together.
void ChatsDesktopPane::restyle() {
    const AppColorsExtension &colours = appColors(this);
    const QString muted = LayoutPaint::css(colours.textMuted);
    if (emptyLabel_ != nullptr) {
        emptyLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textPrimary)));
    }
    if (emptySearchLabel_ != nullptr) {
        emptySearchLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        clearSearch_->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; font-size: 14px; }")
                .arg(LayoutPaint::css(colours.accent)));
        searchOffIcon_->setPixmap(
            MaterialIcons::pixmap(QStringLiteral("search_off"), 48, LayoutPaint::withOpacity(colours.textMuted, 0.45)));
    }
    if (firstLoader_ != nullptr) {
        firstLoader_->setColour(colours.accent);
    }
    pageLoader_->setColour(colours.accent);
    list_->viewport()->update();
    update();
}

ConversationScreen *ChatsDesktopPane::conversationScreen() const {
    // Null while the placeholder shows, or once the old content has been deleted, since
    // rightContent_ is a QPointer.
    return qobject_cast<ConversationScreen *>(rightContent_.data());
}

void ChatsDesktopPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Activation happens once per pane; later shows only show.
    if (started_) {
        return;
    }
    started_ = true;
    // After the first frame, as the list opens: load the first page and go live.
    QTimer::singleShot(0, this, [this] { Detached::run(activateList(), QStringLiteral("Activating conversations")); });
}

void ChatsDesktopPane::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // With the placeholder on the right, the cast gives null and the focus stays on the pane.
    if (ConversationScreen *screen = conversationScreen(); screen != nullptr && screen->composer() != nullptr) {
        screen->composer()->setFocus(event->reason());
    }
}

// Both the pane and the cubit may be destroyed across the await, so each is held in a QPointer and
// checked afterwards. The exception is kept rather than let through, so the flag and the page can
// be updated before it is rethrown to the caller.
QCoro::Task<void> ChatsDesktopPane::activateList() {
    QPointer<ChatsDesktopPane> self(this);
    QPointer<ChatCubit> chat = chat_;
    if (!chat) {
        co_return;
    }
    // Cleared up front so that, while this load runs, the failed page is not chosen.
    listLoadFailed_ = false;
    std::exception_ptr failure;
    try {
        co_await chat->activateConversations(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // With no rows, a failure leads applyState to the failed page with its retry; otherwise the
    // empty page is shown.
    listLoadFailed_ = failure != nullptr;
    applyState();
    if (failure) {
        std::rethrow_exception(failure);  // logged as before
    }
}

void ChatsDesktopPane::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const AppColorsExtension &colours = appColors(this);
    painter.fillRect(rect(), colours.pageBackground);
    // A 1-pixel divider at 90% of the divider colour's opacity, at the left edge of the right
    // pane.
    painter.fillRect(QRect(listWidth, 0, 1, height()), LayoutPaint::withOpacity(colours.divider, 0.9));
    // With the list on screen, the conversation's fonts load before one is opened.
    ConversationWarmUp::runSoon(this);
}

// Brings every widget in line with the cubit's state. It first compares the delegate's old context
// with the new state to find the rows to repaint, then writes the new context and conversations.
void ChatsDesktopPane::applyState() {
    if (!chat_) {
        // Without a cubit, only the right pane is updated, to the placeholder.
        showRightPane(std::nullopt);
        return;
    }
    const ChatState &state = chat_->state();
    // Rows whose look depends on more than their conversation: the selection and typing.
    // Only those are repainted here; the model names the rows whose conversation changed.
    QSet<qint64> restyled;
    const ChatListRowContext &before = delegate_->context();
    // Example: a selection moving from 7 to 9 restyles rows 7 and 9. A selection cleared from 7
    // restyles 7 only, because the empty optional is skipped.
    if (before.selectedId != state.selectedId()) {
        for (const std::optional<qint64> &id : {before.selectedId, state.selectedId()}) {
            if (id) {
                restyled.insert(*id);
            }
        }
    }
    // Keys are compared in both directions. Before {3:a, 5:b} and now {5:c, 8:d} gives 3 (dropped)
    // and 5 (changed) from the first loop, and 8 (new) from the second; a key in both with an
    // equal value is left out.
    if (!(before.typing == state.typingMap)) {
        for (auto it = before.typing.begin(); it != before.typing.end(); ++it) {
            if (!state.typingMap.contains(it.key()) || !(state.typingMap.value(it.key()) == *it)) {
                restyled.insert(it.key());
            }
        }
        for (auto it = state.typingMap.begin(); it != state.typingMap.end(); ++it) {
            if (!before.typing.contains(it.key())) {
                restyled.insert(it.key());
            }
        }
    }
    // A missing clientId function, or one that returns no value, counts as 0. A changed client id
    // can alter every row, so the whole viewport repaints instead of single rows.
    const qint64 clientId = services_.clientId ? services_.clientId().value_or(0) : 0;
    const bool repaintAll = before.clientId != clientId;
    ChatListRowContext context;
    context.selectedId = state.selectedId();
    context.typing = state.typingMap;
    context.clientId = clientId;
    // now is carried over from the old context; this method does not advance it.
    context.now = delegate_->context().now;
    delegate_->setContext(std::move(context));
    model_->setConversations(state.conversations);
    header_->setUnreadCount(state.totalUnreadCount());

    // The order of the tests decides ties. A running first load wins over an empty model, and an
    // empty model wins over a search. For example, 12 conversations with a query matching none
    // gives emptySearch, while 0 conversations after a failed load gives failed.
    ListPage page = ListPage::list;
    if (state.isConversationsLoading) {
        listLoadFailed_ = false;  // another load runs; its own outcome counts
        page = ListPage::loading;
    } else if (model_->rowCount() == 0) {
        page = listLoadFailed_ ? ListPage::failed : ListPage::empty;
    } else if (filter_->rowCount() == 0 && !filter_->query().isEmpty()) {
        page = ListPage::emptySearch;
    }
    // The stack switches only on a change of page, or when that page's widget has not been built
    // yet.
    if (page != page_ || pages_[int(page)] == nullptr) {
        page_ = page;
        listStack_->setCurrentWidget(pageWidget(page));
    }
    if (page == ListPage::emptySearch) {
        // Refreshed on every pass, so the quoted query follows the filter while the page stays the
        // same.
        showNoMatchText();
    }
    // The bottom spinner shows only while another page loads and no query is set.
    pageLoader_->setVisible(state.isLoadingMoreConversations && filter_->query().isEmpty());
    if (repaintAll) {
        list_->viewport()->update();
    } else {
        // Each id goes from a rows-model row to a source index and then to a filter index. A row
        // hidden by the search maps to an invalid index and is skipped. Only the rect of each
        // remaining row is repainted.
        for (const qint64 id : restyled) {
            if (const std::optional<int> row = model_->rowOf(id)) {
                const QModelIndex index = filter_->mapFromSource(model_->index(*row));
                if (index.isValid()) {
                    list_->viewport()->update(list_->visualRect(index));
                }
            }
        }
    }

    showRightPane(state.selectedId());
    // Only the list page has rows that might fail to fill the view.
    if (page == ListPage::list) {
        loadMoreIfNotScrollable();
    }
}

// rightBuilt_ lets the first call build even with no selection. Without it, shownSelection_ starts
// as nullopt and would match, so nothing would be built.
void ChatsDesktopPane::showRightPane(std::optional<qint64> selectedId) {
    if (rightBuilt_ && selectedId == shownSelection_) {
        return;
    }
    rightBuilt_ = true;
    shownSelection_ = selectedId;
    // The old content leaves the layout and is hidden at once, but deleteLater waits for the event
    // loop, so any of its code still on the stack returns before it is freed.
    if (rightContent_) {
        rightLayout_->removeWidget(rightContent_);
        rightContent_->hide();
        rightContent_->deleteLater();
    }
    // Each selection gets a fresh screen, which does its own opening work.
    QWidget *content = nullptr;
    if (selectedId) {
        auto *screen = new ConversationScreen(services_, 0, right_);
        attachComposer(screen, chat_, *selectedId);
        content = screen;
    } else {
        content = new EmptyConversationPlaceholder(right_);
    }
    rightContent_ = content;
    rightLayout_->addWidget(content);
}

// Each screen callback holds a QPointer and does nothing once the screen is deleted. onTyping is
// guarded by notifyTyping's own check of the cubit instead.
void ChatsDesktopPane::attachComposer(ConversationScreen *screen, QPointer<ChatCubit> chat, qint64 conversationId) {
    QPointer<ConversationScreen> target(screen);
    MessageInputBar::Callbacks callbacks;
    callbacks.onSend = [target](const QString &text) {
        if (target) {
            Detached::run(target->handlePostText(text), QStringLiteral("Send"));
        }
    };
    // Bound to the conversation the composer was opened for.
    callbacks.onTyping = [chat, conversationId](bool isTyping) { return notifyTyping(chat, conversationId, isTyping); };
    callbacks.onAttach = [target] {
        if (target) {
            target->toggleAttachmentModal();
        }
    };
    callbacks.onCancelReply = [target] {
        if (target) {
            target->cancelReply();
        }
    };
    callbacks.onCancelEdit = [target] {
        if (target) {
            target->cancelEdit();
        }
    };
    // Pasted files join picked and dropped ones on their way to the caption screen.
    callbacks.onPasteFiles = [target](const QList<PickedFile> &files) {
        if (!target) {
            return;
        }
        // handleFiles takes paths, so only each picked file's path is passed on.
        QStringList paths;
        for (const PickedFile &file : files) {
            paths.append(file.path);
        }
        target->handleFiles(paths);
    };
    auto *bar = new MessageInputBar(std::move(callbacks));
    screen->setComposer(bar);
    // Voice notes are added after the bar is the screen's composer.
    attachVoiceNotes(screen, bar, chat, conversationId);
    // A conversation the user picked takes what they type next.
    QTimer::singleShot(0, bar, [bar] { bar->field()->setFocus(Qt::OtherFocusReason); });
    connect(screen, &ConversationScreen::composerTextRequested, bar, [bar](const QString &text) {
        // An empty request clears the bar instead of setting empty text.
        if (text.isEmpty()) {
            bar->clear();
        } else {
            bar->setText(text);
        }
    });
    connect(screen, &ConversationScreen::unsentTextReturned, bar, [bar](const QString &text) {
        // Returned text fills only an empty bar, so words typed since sending are kept.
        if (bar->text().isEmpty()) {
            bar->setText(text);
        }
    });
    // When a media message is being edited, the bar shows its caption (empty if none) under the
    // caption hint; any other edit shows the message content. With no reply target, the preview is
    // cleared.
    connect(screen, &ConversationScreen::composerTargetChanged, bar, [screen, bar] {
        const std::optional<GetChatMessagesItem> editing = screen->editingMessage();
        const bool media = editing && (*editing)->messageType == u"media";
        const QString original = !editing ? QString()
                                 : media  ? (*editing)->caption.value_or(QString())
                                          : (*editing)->content;
        bar->setEditing(editing.has_value(), original);
        bar->setHintKey(media ? QStringLiteral("editCaption") : QStringLiteral("typeAMessage"));
        const std::optional<GetChatMessagesItem> reply = screen->replyingTo();
        if (!reply) {
            bar->setReplyPreview(std::nullopt);
            return;
        }
        bar->setReplyPreview(
            ReplyPreview::of(*reply, screen->isMsgOwner(*reply), [](const QString &key) { return ::tr(key); }));
    });
}

// The registry's ports get two functions. The first sends a finished recording through the screen
// and is skipped once the screen is gone. The second tells the cubit that typing has stopped in
// this conversation.
void ChatsDesktopPane::attachVoiceNotes(ConversationScreen *screen, MessageInputBar *bar, QPointer<ChatCubit> chat,
                                        qint64 conversationId) {
    QPointer<ConversationScreen> target(screen);
    VoiceNoteRecordingPorts ports = VoiceNoteRecordingPorts::fromRegistry(
        [target](QString path, std::chrono::milliseconds duration) -> QCoro::Task<void> {
            if (target) {
                co_await target->handleVoiceNote(std::move(path), duration);
            }
        },
        [chat, conversationId] { Detached::run(notifyTyping(chat, conversationId, false), QStringLiteral("Typing")); });
    // Owned by the composer: a recording ends with the conversation it was made for.
    auto *recording = new VoiceNoteRecording(std::make_unique<VoiceNoteRecorder>(), std::move(ports), bar);
    auto *button = new VoiceNoteRecorderButton(*recording);
    bar->setVoiceNoteButton(button);
    // The bar follows the button's recording state.
    connect(button, &VoiceNoteRecorderButton::recordingChanged, bar, &MessageInputBar::setRecording);
    connect(button, &VoiceNoteRecorderButton::focusFieldRequested, bar,
            [bar] { bar->field()->setFocus(Qt::OtherFocusReason); });
}

// Does nothing before the no-match page exists. The query is read from the filter, so it matches
// what the list was narrowed by.
void ChatsDesktopPane::showNoMatchText() {
    if (emptySearchLabel_ != nullptr) {
        emptySearchLabel_->setText(
            t(this, QStringLiteral("noSearchResultsFor"), {{QStringLiteral("query"), filter_->query()}}));
    }
}

void ChatsDesktopPane::setQuery(const QString &text) {
    // The filter changes first, so that applyState's page choice counts the rows that match the
    // new query.
    filter_->setQuery(text);
    applyState();
}

void ChatsDesktopPane::onScroll() {
    const QScrollBar *bar = list_->verticalScrollBar();
    // A hidden list, or one with nothing to scroll (maximum 0), is handled by
    // loadMoreIfNotScrollable instead.
    if (!list_->isVisible() || bar->maximum() <= 0) {
        return;
    }
    // Example: with a maximum of 1500 and loadMoreDistance 200, any value from 1300 up asks for a
    // page.
    if (bar->value() >= bar->maximum() - loadMoreDistance) {
        loadMore();  // the engine ignores calls while a page loads or when none is left
    }
}

// fitCheckPending_ folds the calls of one turn into one check; retries (attempt above 0) pass
// through it. A hidden list is looked at again on up to three more turns (attempts 1 to 3), after
// which the check stops.
void ChatsDesktopPane::loadMoreIfNotScrollable(int attempt) {
    if (fitCheckPending_ && attempt == 0) {
        return;
    }
    fitCheckPending_ = true;
    // After the list has laid out its rows: a first page that fits keeps pulling pages.
    QTimer::singleShot(0, this, [this, attempt] {
        fitCheckPending_ = false;
        if (!chat_) {
            return;
        }
        if (!list_->isVisible()) {
            if (attempt < 3) {
                loadMoreIfNotScrollable(attempt + 1);
            }
            return;
        }
        const ChatState &state = chat_->state();
        // No page is asked for while one is loading, when none is left, or during the first load.
        if (state.isLoadingMoreConversations || !state.hasMoreConversations || state.isConversationsLoading) {
            return;
        }
        // A scroll maximum of 0 means all rows fit in the viewport, so no scroll can reach
        // onScroll's trigger; the next page is asked for here instead.
        if (listPage() == ListPage::list && list_->verticalScrollBar()->maximum() <= 0) {
            loadMore();
        }
    });
}

void ChatsDesktopPane::loadMore() {
    if (chat_) {
        Detached::run(chat_->loadMoreConversations(), QStringLiteral("Loading more conversations"));
    }
}

void ChatsDesktopPane::selectRow(int row) {
    // The row is a filter row, so it is bounds-checked against the filter's count before being
    // looked up.
    if (chat_ && row >= 0 && row < filter_->rowCount()) {
        chat_->selectConversation(filter_->conversationAt(row));
    }
}

// Each label reflects the conversation's current pin and mute state. The id is captured by value,
// so the choice applies to the conversation that was right-clicked even if the list changes while
// the menu is open.
QMenu *ChatsDesktopPane::contextMenuFor(const GetChatItem &conversation, QWidget *parent) {
    auto *menu = new QMenu(parent);
    const QColor colour = appColors(this).textPrimary;
    QAction *pin = menu->addAction(MaterialIcons::icon(QStringLiteral("push_pin"), colour, 18),
                                   conversation->isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setData(QStringLiteral("pin"));
    QAction *mute = menu->addAction(
        MaterialIcons::icon(
            conversation->isMuted ? QStringLiteral("notifications") : QStringLiteral("notifications_off"), colour, 18),
        conversation->isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    mute->setData(QStringLiteral("mute"));
    const qint64 id = conversation->id;
    connect(menu, &QMenu::triggered, this,
            [this, id](QAction *action) { applyMenuChoice(id, action->data().toString()); });
    return menu;
}

// A choice other than "pin" or "mute" is ignored.
void ChatsDesktopPane::applyMenuChoice(qint64 conversationId, const QString &choice) {
    if (!chat_) {
        return;
    }
    if (choice == QLatin1String("pin")) {
        Detached::run(chat_->togglePin(conversationId), QStringLiteral("Pinning a conversation"));
    } else if (choice == QLatin1String("mute")) {
        Detached::run(chat_->toggleMute(conversationId), QStringLiteral("Muting a conversation"));
    }
}

void ChatsDesktopPane::openContextMenu(const QPoint &pos) {
    const QModelIndex index = list_->indexAt(pos);
    // A right-click below the last row or between rows hits no index and opens nothing.
    if (!index.isValid()) {
        return;
    }
    QMenu *menu = contextMenuFor(filter_->conversationAt(index.row()), this);
    // The menu frees itself when closed. pos is in viewport coordinates, so it is mapped from the
    // viewport to the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(pos));
}
