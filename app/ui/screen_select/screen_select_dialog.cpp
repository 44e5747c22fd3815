/*
 * Lets the user pick a screen or a window to share. The dialog has two tabs, each a stack of a
 * loading view, an empty view and a scrolling grid of thumbnail tiles. refreshSources loads the
 * current tab's type from the DesktopCapturer, and the capturer's added, removed and changed
 * signals edit sources_ and order_. rebuild() then pushes each type's sorted list into its grid
 * and picks which view shows, while a timer asks the capturer to update the last loaded type.
 * confirm and cancel stop all of this before closing, and choose() turns one dialog into a
 * coroutine that yields the picked source or nothing.
 */
#include "ui/screen_select/screen_select_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "completion/signal_wait.h"
#include "core/detached.h"
#include "core/time_cap.h"
#include "localization/localizations.h"
#include "platform/screen_capture/screen_source_picker.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/dismiss_barrier.h"
#include "ui/common/rounded_window.h"
#include "ui/common/window_fade.h"
#include "ui/screen_select/screen_select_thumbnail.h"

namespace {

// Passed through RoundedWindow::radius in paintEvent for the rounded background.
constexpr int kCornerRadius = 16;
constexpr std::chrono::milliseconds kRefreshInterval{3000};
// The first load starts 100 ms after construction, from the event loop rather than inside the
// constructor.
constexpr std::chrono::milliseconds kFirstLoadDelay{100};

// HexArgb keeps the alpha, which the tab border colour with alpha 50 needs; a plain name() would
// drop it.
QString styleSheetColor(const QColor &color) {
    return color.name(QColor::HexArgb);
}

// A small spinner: an arc that turns while the loading view shows.
class LoadingSpinner : public QWidget {
public:
    // Makes one turn per 1000 ms and loops without end (loop count -1); each new angle repaints
    // the spinner.
    explicit LoadingSpinner(QWidget *parent) : QWidget(parent) {
        setFixedSize(28, 28);
        turn_.setStartValue(0);
        turn_.setEndValue(360);
        turn_.setDuration(1000);
        turn_.setLoopCount(-1);
        connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    // The animation runs only while the spinner is visible.
    void showEvent(QShowEvent *) override { turn_.start(); }
    void hideEvent(QHideEvent *) override { turn_.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentTheme(this).colorScheme.primary, 3, Qt::SolidLine, Qt::RoundCap));
        const int angle = turn_.currentValue().toInt();
        // Qt arc angles are in sixteenths of a degree and positive angles turn anticlockwise, so
        // the negated start turns the 270-degree arc clockwise; at angle 90 the start is -1440.
        // The 2-pixel inset keeps the 3-pixel pen inside the 28x28 widget.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle * 16, 270 * 16);
    }

private:
    QVariantAnimation turn_;
};

}  // namespace

// Mixes these nine style fields with the seed, so styles that are equal in them hash equal.
size_t qHash(const ScreenSelectDialogStyle &s, size_t seed) {
    return qHashMulti(seed, s.preferredWidth, s.preferredHeight, s.elevation, s.padding, s.contentPaddingHorizontal,
                      s.contentPaddingVertical, s.gridSpacing, s.thumbnailAspectRatio, s.selectedBorderWidth);
}

// ---------------------------------------------------------------------------------------
// Grid

ScreenSelectGrid::ScreenSelectGrid(int columns, int spacing, QWidget *parent)
    : QWidget(parent), columns_(columns), spacing_(spacing) {}

// Reuses tiles by position: surplus tiles are deleted from the end, existing ones are refilled,
// missing ones are created, and then all of them are laid out.
void ScreenSelectGrid::setSources(const QList<DesktopCapturer::Source> &sources,
                                  const std::optional<QString> &selectedId,
                                  const std::function<void(const DesktopCapturer::Source &)> &onTap) {
    // Replaced on each call; the tile lambdas read it at tap time, so every tile uses the latest
    // handler.
    tapHandler_ = onTap;
    // Tiles are kept by position and refilled, so a refresh neither flickers nor loses focus.
    while (tiles_.size() > sources.size()) {
        delete tiles_.takeLast();
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // A tile is selected when its source id equals the selected id; with no selection, no tile
        // is selected.
        const bool selected = selectedId && *selectedId == sources[i].id;
        if (i < tiles_.size()) {
            tiles_[i]->setSource(sources[i]);
            tiles_[i]->setSelected(selected);
            continue;
        }
        // The tap lambda captures the tile rather than the source, so a refilled tile reports its
        // new source.
        auto *tile = new ScreenSelectThumbnail(sources[i], selected, {}, this);
        // The tap names whatever the tile shows at that moment.
        tile->setOnTap([this, tile] {
            if (tapHandler_) {
                tapHandler_(tile->source());
            }
        });
        tiles_.append(tile);
        tile->show();
    }
    place();
    // Tells the layout that the height for a given width has changed along with the tile count.
    updateGeometry();
}

// Example with width 400, 2 columns, spacing 12 and 3 tiles: the cell width is (400-12)/2 = 194
// and the cell height 194*181/200 = 175.57. That makes 2 rows and a height of 2*175.57+12,
// truncated to 363.
int ScreenSelectGrid::heightForWidth(int width) const {
    if (tiles_.isEmpty()) {
        return 0;
    }
    const double cellWidth = (width - (columns_ - 1) * spacing_) / static_cast<double>(columns_);
    // Cells keep a 200:181 width-to-height ratio.
    const double cellHeight = cellWidth * 181.0 / 200.0;
    // Rounds up, so a partial last row still counts.
    const qsizetype rows = (tiles_.size() + columns_ - 1) / columns_;
    return static_cast<int>(rows * cellHeight + (rows - 1) * spacing_);
}

QSize ScreenSelectGrid::sizeHint() const {
    // Gives the hint at a nominal width of 400 with the matching height.
    return QSize(400, heightForWidth(400));
}

void ScreenSelectGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The cell width follows the grid's width, so each resize lays out every tile again.
    place();
}

void ScreenSelectGrid::place() {
    const double cellWidth = (width() - (columns_ - 1) * spacing_) / static_cast<double>(columns_);
    const double cellHeight = cellWidth * 181.0 / 200.0;
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        const qsizetype row = i / columns_;
        const qsizetype column = i % columns_;
        // Each cell's origin is its column and row times the cell size plus the spacing, truncated
        // to int.
        tiles_[i]->setGeometry(static_cast<int>(column * (cellWidth + spacing_)),
                               static_cast<int>(row * (cellHeight + spacing_)), static_cast<int>(cellWidth),
                               static_cast<int>(cellHeight));
    }
    // The minimum height makes the scroll holder grow to fit every row.
    setMinimumHeight(heightForWidth(width()));
}

// ---------------------------------------------------------------------------------------
// Dialog

QSize ScreenSelectDialog::sizeFor(QSize available, const ScreenSelectDialogStyle &style) {
    // Bounds the preferred size by the available space less 48 pixels, never going below 280x240;
    // the max keeps the upper bound at or above the lower one, which std::clamp requires. For
    // example, an available 1000x700 and a preferred 900x800 give 900x652. On a 300-pixel-wide
    // area the upper bound is max(280, 252) = 280.
    const int width = std::clamp(style.preferredWidth, 280, std::max(280, available.width() - 48));
    const int height = std::clamp(style.preferredHeight, 240, std::max(240, available.height() - 48));
    return QSize(width, height);
}

ScreenSelectDialog::ScreenSelectDialog(DesktopCapturer &capturer, QWidget *parent)
    : ScreenSelectDialog(capturer, Texts{}, parent) {}

ScreenSelectDialog::ScreenSelectDialog(DesktopCapturer &capturer, Texts texts, QWidget *parent)
    : QDialog(parent), capturer_(capturer), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("screenSelectDialog"));
    // Frameless, so paintEvent draws the rounded background itself.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    RoundedWindow::prepare(this);
    setWindowTitle(texts_.title);
    setModal(true);
    // Sized for the parent's screen, else the primary screen, else an assumed 1280x800.
    const QScreen *screen =
        parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    setFixedSize(sizeFor(screen != nullptr ? screen->availableGeometry().size() : QSize(1280, 800), style_));

    const AppTheme &theme = currentTheme(this);
    const AppColorScheme &scheme = theme.colorScheme;

    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(style_.padding, style_.padding, style_.padding, style_.padding);
    body->setSpacing(0);

    // Header: the title and a close button.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(texts_.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTheme::font(TextRole::titleLarge, font()));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(scheme.onSurface)));
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("screenSelectClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), scheme.onSurfaceVariant(), 20));
    close->setAutoRaise(true);
    close->setToolTip(plainToolTip(t(this, QStringLiteral("close"))));
    connect(close, &QToolButton::clicked, this, &ScreenSelectDialog::cancel);
    header->addWidget(close);
    body->addLayout(header);
    body->addSpacing(12);

    // Content: the tab bar and the two pages.
    auto *content = new QVBoxLayout;
    content->setContentsMargins(style_.contentPaddingHorizontal, style_.contentPaddingVertical,
                                style_.contentPaddingHorizontal, style_.contentPaddingVertical);
    content->setSpacing(0);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("screenSelectTabs"));
    tabs_->addTab(texts_.screenTabLabel);
    tabs_->addTab(texts_.windowTabLabel);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setFont(AppTheme::font(TextRole::titleSmall, font()));
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { color: %1; background: transparent; padding: 10px 16px;"
                                        " border: none; border-bottom: 1px solid %3; }"
                                        "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
                             .arg(styleSheetColor(scheme.onSurfaceVariant()), styleSheetColor(scheme.primary),
                                  styleSheetColor(QColor(scheme.outlineVariant().red(), scheme.outlineVariant().green(),
                                                         scheme.outlineVariant().blue(), 50))));
    content->addWidget(tabs_);
    content->addSpacing(10);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildPage(SourceType::Screen));
    pages_->addWidget(buildPage(SourceType::Window));
    content->addWidget(pages_, 1);
    body->addLayout(content, 1);
    body->addSpacing(10);

    // Actions, at the end.
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancelButton = new QPushButton(texts_.cancelLabel, this);
    cancelButton->setObjectName(QStringLiteral("screenSelectCancel"));
    cancelButton->setFlat(true);
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setProperty("variant", QStringLiteral("text"));
    connect(cancelButton, &QPushButton::clicked, this, &ScreenSelectDialog::cancel);
    actions->addWidget(cancelButton);
    actions->addSpacing(8);
    share_ = new QPushButton(MaterialIcons::icon(QStringLiteral("screen_share"), scheme.onPrimary, 18),
                             texts_.shareLabel, this);
    share_->setObjectName(QStringLiteral("screenSelectShare"));
    share_->setCursor(Qt::PointingHandCursor);
    share_->setDefault(true);
    // Stays disabled until rebuild() sees a selected source.
    share_->setEnabled(false);
    connect(share_, &QPushButton::clicked, this, &ScreenSelectDialog::confirm);
    actions->addWidget(share_);
    body->addLayout(actions);

    // Opening: the tab handler, the capturer's notices, then the first load.
    lastTabIndex_ = tabs_->currentIndex();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        onTabIndexSettled();
    });
    const QPointer<ScreenSelectDialog> self(this);
    // New ids go to the end of order_, so the first-seen order is kept; for a known id only the
    // data is replaced.
    captureSubscriptions_ << connect(&capturer_, &DesktopCapturer::sourceAdded, this, [this](const Source &source) {
        if (!sources_.contains(source.id)) {
            order_.append(source.id);
        }
        sources_.insert(source.id, source);
        rebuild();
    });
    captureSubscriptions_ << connect(&capturer_, &DesktopCapturer::sourceRemoved, this, [this](const Source &source) {
        sources_.remove(source.id);
        order_.removeAll(source.id);
        rebuild();
    });
    // Changes to ids not yet listed are ignored, although the grids are still rebuilt.
    captureSubscriptions_ << connect(&capturer_, &DesktopCapturer::sourceChanged, this, [this](const Source &source) {
        if (sources_.contains(source.id)) {
            sources_.insert(source.id, source);
        }
        rebuild();
    });
    refreshTimer_.setInterval(kRefreshInterval);
    QTimer::singleShot(kFirstLoadDelay, this,
                       [this] { Detached::run(refreshSources(), QStringLiteral("[ScreenSelectDialog] refresh")); });
    rebuild();
}

ScreenSelectDialog::~ScreenSelectDialog() {
    // Disposal is idempotent, so a dialog that was already confirmed or cancelled is not disposed
    // twice.
    disposeCaptureSideEffects();
}

// Children are added as loading (0), empty (1) and scroll (2); rebuild() selects the grid view by
// index 2.
QWidget *ScreenSelectDialog::buildPage(SourceType type) {
    const AppColorScheme &scheme = currentTheme(this).colorScheme;
    Page page;
    page.stack = new QStackedWidget(this);

    page.loading = new QWidget(page.stack);
    auto *loading = new QVBoxLayout(page.loading);
    loading->addStretch(1);
    loading->addWidget(new LoadingSpinner(page.loading), 0, Qt::AlignHCenter);
    loading->addSpacing(12);
    auto *loadingText = new QLabel(kLoadingText, page.loading);
    loadingText->setFont(AppTheme::font(TextRole::bodyMedium, font()));
    loadingText->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(scheme.onSurfaceVariant())));
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);

    page.empty = new QWidget(page.stack);
    auto *empty = new QVBoxLayout(page.empty);
    empty->addStretch(1);
    auto *icon = new QLabel(page.empty);
    icon->setPixmap(
        MaterialIcons::icon(type == SourceType::Screen ? QStringLiteral("desktop_windows") : QStringLiteral("window"),
                            scheme.outline(), 48)
            .pixmap(48, 48));
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addSpacing(12);
    auto *emptyText =
        new QLabel(type == SourceType::Screen ? texts_.emptyScreensText : texts_.emptyWindowsText, page.empty);
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setFont(AppTheme::font(TextRole::bodyLarge, font()));
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(scheme.onSurfaceVariant())));
    empty->addWidget(emptyText, 0, Qt::AlignHCenter);
    empty->addStretch(1);

    auto *scroll = new QScrollArea(page.stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area, and the widget inside its viewport, transparent over the dialog
    // background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    page.grid = new ScreenSelectGrid(columnsFor(type), style_.gridSpacing, holder);
    page.grid->setObjectName(type == SourceType::Screen ? QStringLiteral("screenGrid") : QStringLiteral("windowGrid"));
    holderLayout->addWidget(page.grid);
    holderLayout->addStretch(1);
    scroll->setWidget(holder);

    page.stack->addWidget(page.loading);
    page.stack->addWidget(page.empty);
    page.stack->addWidget(scroll);
    // Stored by type, so that grid() and rebuild() can find the page's widgets.
    pageOf_.insert(type, page);
    return page.stack;
}

ScreenSelectGrid *ScreenSelectDialog::grid(SourceType type) const {
    return pageOf_.value(type).grid;
}

ScreenSelectDialog::SourceType ScreenSelectDialog::currentTabType() const {
    // Tab 1 is windows and any other index is screens, matching the order in which the tabs were
    // added.
    return tabs_->currentIndex() == 1 ? SourceType::Window : SourceType::Screen;
}

void ScreenSelectDialog::setCurrentTab(int index) {
    tabs_->setCurrentIndex(index);
}

// Walks order_ for the type, then sorts case-insensitively; the stable sort keeps first-seen order
// among equal names. For example, an order_ of Zoom, alpha, Alpha gives alpha, Alpha, Zoom.
QList<ScreenSelectDialog::Source> ScreenSelectDialog::sourcesOfType(SourceType type) const {
    QList<Source> out;
    for (const QString &id : order_) {
        const auto it = sources_.constFind(id);
        if (it != sources_.constEnd() && it->type == type) {
            out.append(*it);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Source &a, const Source &b) { return a.name.toLower() < b.name.toLower(); });
    return out;
}

// The loading view shows before the first load finishes and for any type never loaded. While a
// type reloads, it shows only if that type has no sources; otherwise it never shows.
bool ScreenSelectDialog::shouldShowLoadingForType(SourceType type) const {
    if (initialLoading_ || !loadedTypes_.contains(type)) {
        return true;
    }
    if (loading_ && loadingType_ == type) {
        return sourcesOfType(type).isEmpty();
    }
    return false;
}

void ScreenSelectDialog::removeSourcesOfType(SourceType type) {
    // Erasing through the returned iterator keeps the walk valid while entries are removed; each
    // removed id also leaves order_.
    for (auto it = sources_.begin(); it != sources_.end();) {
        if (it->type == type) {
            order_.removeAll(it.key());
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }
}

QCoro::Task<void> ScreenSelectDialog::refreshSources() {
    // Checked after the await, because the dialog may be destroyed while the capturer works.
    QPointer<ScreenSelectDialog> self(this);
    if (sideEffectsDisposed_) {
        co_return;
    }
    const SourceType type = currentTabType();
    loading_ = true;
    loadingType_ = type;
    // The reload starts from nothing for this type, so stale tiles do not mix with the new list.
    removeSourcesOfType(type);
    rebuild();
    DesktopCapturer *capturer = &capturer_;
    std::exception_ptr failure;
    QList<Source> found;
    QList<SourceType> types;  // no braced list here: GCC 12 miscompiles them in coroutines
    types.append(type);
    // The failure is held rather than thrown at once, so the loading state below is reset before
    // the error is rethrown to Detached::run.
    try {
        found = co_await capturer->getSources(types);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing more is done once the dialog is gone or has been confirmed or cancelled.
    if (!self || sideEffectsDisposed_) {
        co_return;
    }
    if (!failure) {
        // The periodic update covers the type of the last successful load.
        refreshTimer_.disconnect();
        // disconnect() drops the earlier timeout handler, so only one type is polled at a time.
        connect(&refreshTimer_, &QTimer::timeout, this, [this, type] { capturer_.updateSources({type}); });
        refreshTimer_.start();
        // Merged the same way as sourceAdded: new ids are appended to order_ and known ones are
        // replaced.
        for (const Source &s : found) {
            if (!sources_.contains(s.id)) {
                order_.append(s.id);
            }
            sources_.insert(s.id, s);
        }
    }
    // Marked as loaded even after a failure, so the page leaves the loading view for the empty
    // one.
    loadedTypes_.insert(type);
    loading_ = false;
    loadingType_.reset();
    initialLoading_ = false;
    rebuild();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// On a real tab change, the new type's sources are cleared and its page is put on loading at once;
// in every case a refresh of the current type then starts.
void ScreenSelectDialog::onTabIndexSettled() {
    const int index = tabs_->currentIndex();
    if (index != lastTabIndex_) {
        lastTabIndex_ = index;
        loading_ = true;
        loadingType_ = index == 1 ? SourceType::Window : SourceType::Screen;
        removeSourcesOfType(*loadingType_);
        rebuild();
    }
    Detached::run(refreshSources(), QStringLiteral("[ScreenSelectDialog] refresh"));
}

// Rebuilds so that the tile highlights and share becomes enabled.
void ScreenSelectDialog::selectSource(const Source &source) {
    selectedSource_ = source;
    rebuild();
}

void ScreenSelectDialog::rebuild() {
    if (sideEffectsDisposed_) {
        return;
    }
    const std::optional<QString> selectedId =
        selectedSource_ ? std::optional(selectedSource_->id) : std::optional<QString>();
    // Both grids are refilled each time, including the hidden tab's.
    for (const SourceType type : {SourceType::Screen, SourceType::Window}) {
        const Page &page = pageOf_[type];
        const QList<Source> list = sourcesOfType(type);
        if (shouldShowLoadingForType(type)) {
            page.stack->setCurrentWidget(page.loading);
        } else if (list.isEmpty()) {
            page.stack->setCurrentWidget(page.empty);
        } else {
            page.stack->setCurrentIndex(2);
        }
        page.grid->setSources(list, selectedId, [this](const Source &s) { selectSource(s); });
    }
    share_->setEnabled(selectedSource_.has_value());
    // Keyboard users start on the first source: Space picks it, Enter shares.
    if (!firstTileFocused_) {
        // Happens once only: focus moves the first time the current tab has a tile, not on later
        // rebuilds.
        const Page &page = pageOf_[lastTabIndex_ == 0 ? SourceType::Screen : SourceType::Window];
        if (!page.grid->tiles().isEmpty()) {
            page.grid->tiles().first()->setFocus(Qt::OtherFocusReason);
            firstTileFocused_ = true;
        }
    }
}

// Runs once: it stops the poll and drops the capturer connections, after which rebuild() and
// refreshSources() return at once.
void ScreenSelectDialog::disposeCaptureSideEffects() {
    if (sideEffectsDisposed_) {
        return;
    }
    sideEffectsDisposed_ = true;
    refreshTimer_.stop();
    for (const QMetaObject::Connection &c : captureSubscriptions_) {
        disconnect(c);
    }
    captureSubscriptions_.clear();
}

void ScreenSelectDialog::confirm() {
    if (!selectedSource_) {
        return;
    }
    disposeCaptureSideEffects();
    // The result is set before accept, so the finished handler in choose() can read it.
    result_ = relvane::DesktopSource{selectedSource_->id, selectedSource_->name};
    QDialog::accept();
}

void ScreenSelectDialog::cancel() {
    disposeCaptureSideEffects();
    // Cleared so that choose() yields nothing.
    result_.reset();
    QDialog::reject();
}

void ScreenSelectDialog::reject() {
    cancel();  // Escape and the window manager's close
}

void ScreenSelectDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = RoundedWindow::radius(this, kCornerRadius);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    const AppTheme &theme = currentTheme(this);
    // Uses the theme's dialog background when it is valid, else the surface colour.
    painter.fillPath(shape, theme.dialogBackground.isValid() ? theme.dialogBackground : theme.colorScheme.surface);
}

void ScreenSelectDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    fadeInWindow(this);
}

namespace {

// Set by install(); the QPointer becomes null if the cubit is destroyed, and choose() then skips
// watching the call.
QPointer<Cubit<CallState>> &pickerCalls() {
    static QPointer<Cubit<CallState>> calls;
    return calls;
}

// The call counts as over when there is none, or when its status is neither connected nor
// connecting.
bool callIsOver(const CallState &state) {
    return !state.ongoingCall || (state.ongoingCall->callStatus != CallStatus::connected &&
                                  state.ongoingCall->callStatus != CallStatus::connecting);
}

}  // namespace

QCoro::Task<std::optional<relvane::DesktopSource>> ScreenSelectDialog::choose(QObject *context) {
    // A context that is not a widget casts to null, so the active window is used instead.
    return choose(qobject_cast<QWidget *>(context), DesktopCapturer::instance(), pickerCalls());
}

QCoro::Task<std::optional<relvane::DesktopSource>> ScreenSelectDialog::choose(QWidget *window,
                                                                              DesktopCapturer &capturer,
                                                                              QPointer<Cubit<CallState>> calls) {
    if (window == nullptr) {
        window = QApplication::activeWindow();
    }
    // Always the top-level window of whatever was found, or null.
    window = window != nullptr ? window->window() : nullptr;
    QPointer<ScreenSelectDialog> dialog = new ScreenSelectDialog(capturer, window);
    // Deleted once closed, so every later use goes through the QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Settles on the answer, or when the dialog goes away with its window.
    auto settled = std::make_shared<TimeCap::Settled>();
    // Shared pointers keep the wait object and the answer alive for both the lambdas and this
    // coroutine.
    auto result = std::make_shared<std::optional<relvane::DesktopSource>>();
    // The result is read while the dialog still exists, before the delete-on-close deletion.
    QObject::connect(dialog.data(), &QDialog::finished, settled.get(), [dialog, settled, result] {
        if (dialog) {
            *result = dialog->result();
        }
        Q_EMIT settled->settled();
    });
    // Also settles when the dialog is destroyed with its window before finishing; the result then
    // stays empty.
    QObject::connect(dialog.data(), &QObject::destroyed, settled.get(), &TimeCap::Settled::settled);
    QPointer<DismissBarrier> barrier;
    if (window != nullptr) {
        // The barrier keeps the window underneath out of reach instead of the dialog's
        // modality, which would swallow the press that dismisses it.
        dialog->setModal(false);
        barrier = new DismissBarrier(window, [dialog] {
            if (dialog) {
                dialog->cancel();
            }
        });
        // The barrier is removed when the dialog is destroyed.
        QObject::connect(dialog.data(), &QObject::destroyed, barrier.data(), &QObject::deleteLater);
    }
    if (calls) {
        // Cancels only a visible dialog whose cubit still exists and reports the call as over.
        const auto closeWhenOver = [dialog, calls] {
            if (dialog && calls && dialog->isVisible() && callIsOver(calls->state())) {
                dialog->cancel();
            }
        };
        QObject::connect(calls.data(), &CubitBase::stateChanged, dialog.data(), closeWhenOver);
        QTimer::singleShot(0, dialog.data(), closeWhenOver);  // the call may be over already
    }
    // With a barrier the dialog is shown non-modal; without one, open() shows it modal.
    if (barrier) {
        dialog->show();
        dialog->activateWindow();
    } else {
        dialog->open();
    }
    co_await nextSignal(settled.get(), &TimeCap::Settled::settled);
    if (barrier) {
        barrier->deleteLater();  // its own press may be what ended the wait
    }
    std::optional<relvane::DesktopSource> chosen = *result;
    co_return chosen;
}

// Stores the cubit for choose(context) and registers that overload as the screen source picker.
void ScreenSelectDialog::install(Cubit<CallState> *calls) {
    pickerCalls() = calls;
    ScreenSourcePicker::install([](QObject *context) { return choose(context); });
}
