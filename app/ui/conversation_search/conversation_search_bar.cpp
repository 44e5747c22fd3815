/*
 * Runs the search bar: edits go through a single-shot pause timer before the query reaches the
 * chat engine, and the engine's search state comes back through applyState. A blank field skips
 * the pause and sends an empty query at once. refreshControls derives the spinner, the "n of m"
 * counter and the arrows' enabled state from the last state shown and from whether a query is
 * still waiting. step moves the engine's current hit and emits navigateRequested. close clears the
 * field without triggering a new search, ends the engine's search and emits closed.
 */
#include "ui/conversation_search/conversation_search_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/loading/desktop_loading_screen.h"

ConversationSearchBar::ConversationSearchBar(ChatCubit *chat, QWidget *parent) : QWidget(parent), chat_(chat) {
    setObjectName(QStringLiteral("conversationSearchBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    // Builds the icon-only, flat round buttons; the tooltip comes from a localization key and is
    // copied into the accessible name so screen readers have a label.
    const auto button = [this](const QString &name, const QString &tooltipKey) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFixedSize(36, 36);
        b->setIconSize(QSize(22, 22));
        b->setToolTip(t(this, tooltipKey));
        b->setAccessibleName(b->toolTip());  // the button shows only an icon
        return b;
    };
    back_ = button(QStringLiteral("searchBack"), QStringLiteral("close"));
    row->addWidget(back_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(t(this, QStringLiteral("searchMessages")));
    field_->setFrame(false);
    row->addWidget(field_, 1);
    spinner_ = new LoadingSpinner(this);
    spinner_->setFixedSize(18, 18);
    spinner_->hide();
    row->addSpacing(8);
    row->addWidget(spinner_);
    row->addSpacing(8);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("searchCounter"));
    counter_->setTextFormat(Qt::PlainText);
    counter_->setContentsMargins(4, 0, 4, 0);
    row->addWidget(counter_);
    previous_ = button(QStringLiteral("searchPrevious"), QStringLiteral("searchMessages"));
    next_ = button(QStringLiteral("searchNext"), QStringLiteral("searchMessages"));
    // The arrows keep no tooltip; their accessible names are set from their own keys, replacing
    // the name the factory copied from the tooltip.
    previous_->setToolTip(QString());
    next_->setToolTip(QString());
    previous_->setAccessibleName(t(this, QStringLiteral("searchPreviousResult")));
    next_->setAccessibleName(t(this, QStringLiteral("searchNextResult")));
    row->addWidget(previous_);
    row->addWidget(next_);

    // Single-shot, so each edit restarts the pause rather than queueing another search; on timeout
    // the field's text at that moment is sent, not the text of the edit that started the timer.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounce);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (chat_) {
            Detached::run(chat_->searchMessages(field_->text()), QStringLiteral("Message search"));
        }
        // The timer is no longer active here, so this stops hiding the counter and arrows.
        refreshControls();
    });
    connect(field_, &QLineEdit::textChanged, this, &ConversationSearchBar::onEdited);
    // Enter acts as the "next" arrow, but only once no query waits for its pause and there are
    // hits to step through.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!debounce_.isActive() && !shown_.messageSearchResults.isEmpty()) {
            step(true);
        }
    });
    connect(previous_, &QToolButton::clicked, this, [this] { step(false); });
    connect(next_, &QToolButton::clicked, this, [this] { step(true); });
    connect(back_, &QToolButton::clicked, this, &ConversationSearchBar::close);
    applyTheme();
    refreshControls();
}

// The background falls back to the primary colour when the scheme has no valid primaryContainer.
// The hint, counter, hover and disabled colours are the foreground at 60%, 70%, 10% and 35%
// opacity. The counter and hover colours are named as HexArgb so their alpha reaches the
// stylesheet.
void ConversationSearchBar::applyTheme() {
    const AppTheme &theme = currentTheme(this);
    const QColor background =
        theme.colorScheme.primaryContainer.isValid() ? theme.colorScheme.primaryContainer : theme.colorScheme.primary;
    const QColor foreground = theme.colorScheme.onPrimary;
    QColor hint = foreground;
    hint.setAlphaF(0.6);
    QColor counter = foreground;
    counter.setAlphaF(0.7);
    QColor hover = foreground;
    hover.setAlphaF(0.1);
    QColor disabled = foreground;
    disabled.setAlphaF(0.35);
    setStyleSheet(QStringLiteral("QWidget#conversationSearchBar{background:%1;border-bottom:1px solid %5;}"
                                 "QLineEdit#searchField{background:transparent;color:%2;font-size:16px;border:none;}"
                                 "QLabel#searchCounter{color:%3;font-size:12px;}"
                                 "QToolButton{border:none;border-radius:18px;}"
                                 "QToolButton:hover{background:%4;}")
                      .arg(background.name(), foreground.name(), counter.name(QColor::HexArgb),
                           hover.name(QColor::HexArgb), theme.appColors().divider.name()));
    // The placeholder colour is set through the palette, not the stylesheet.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, hint);
    field_->setPalette(palette);
    // Each icon gets a Normal and a Disabled pixmap, so the arrows fade when there are no hits.
    const auto icon = [&](const QString &name) {
        QIcon result;
        result.addPixmap(MaterialIcons::pixmap(name, 22, foreground, devicePixelRatioF()), QIcon::Normal);
        result.addPixmap(MaterialIcons::pixmap(name, 22, disabled, devicePixelRatioF()), QIcon::Disabled);
        return result;
    };
    back_->setIcon(icon(QStringLiteral("arrow_back")));
    previous_->setIcon(icon(QStringLiteral("keyboard_arrow_up")));
    next_->setIcon(icon(QStringLiteral("keyboard_arrow_down")));
    spinner_->setColour(foreground);
}

// The timer stops first so a waiting query cannot fire after the reset. The signal blocker keeps
// clear() from reaching onEdited, which would send an empty search to the engine.
void ConversationSearchBar::reset() {
    debounce_.stop();
    const QSignalBlocker quiet(field_);
    field_->clear();
    refreshControls();
}

// Any edit cancels the waiting query. Text that is blank after trimming (for example "   ") clears
// the search at once. Other text waits kDebounce (350 ms) or the interval given to setDebounce.
void ConversationSearchBar::onEdited(const QString &text) {
    debounce_.stop();
    if (text.trimmed().isEmpty()) {
        if (chat_) {
            Detached::run(chat_->searchMessages(QString()), QStringLiteral("Message search"));
        }
    } else {
        debounce_.start();  // the text as typed goes when the pause ends
    }
    refreshControls();
}

// Does nothing without an engine, while a newer query waits, or when the last state shown has no
// hits.
void ConversationSearchBar::step(bool forward) {
    if (!chat_ || debounce_.isActive() || shown_.messageSearchResults.isEmpty()) {
        return;
    }
    if (forward) {
        chat_->searchNavigateNext();
    } else {
        chat_->searchNavigatePrev();
    }
    Q_EMIT navigateRequested();
}

void ConversationSearchBar::close() {
    // Same order as reset: the waiting query is cancelled and the field is cleared silently, so
    // the engine gets only closeMessageSearch and no empty search.
    debounce_.stop();
    {
        const QSignalBlocker quiet(field_);
        field_->clear();
    }
    if (chat_) {
        chat_->closeMessageSearch();
    }
    Q_EMIT closed();
}

void ConversationSearchBar::keyPressEvent(QKeyEvent *event) {
    // The field and the buttons leave Escape to their parent, so it lands here from any of them.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConversationSearchBar::applyState(const ChatState &state) {
    // This copy of the state is what step and the Enter handler check for hits.
    shown_ = state;
    refreshControls();
}

QString ConversationSearchBar::counterText() const {
    return counter_->text();
}

// The current index is zero-based: index 2 with 5 hits reads "3 of 5". With no hits, or while a
// query waits, the counter is empty and both arrows are disabled. The spinner follows the engine's
// loading flag whether or not a query waits.
void ConversationSearchBar::refreshControls() {
    // While a newer query waits for its pause, the hits on screen are an older query's.
    const bool current = !debounce_.isActive();
    const qsizetype count = current ? shown_.messageSearchResults.size() : 0;
    spinner_->setVisible(shown_.messageSearchLoading);
    counter_->setText(count == 0 ? QString()
                                 : QString::number(shown_.messageSearchCurrentIndex + 1) + u' ' +
                                       t(this, QStringLiteral("of")) + u' ' + QString::number(count));
    previous_->setEnabled(count > 0);
    next_->setEnabled(count > 0);
}
