/*
 * Builds the emoji panel: a search field over a scrolling EmojiGrid (or a "No Recents" label in
 * its place), with the category bar below. Tabs, searches and recents refreshes all end in
 * showEntries, which swaps the grid's entries and scrolls back to the top. A pick, from the grid
 * or from a skin-tone popup, goes through pick, which records it in the recents, inserts it at the
 * target's caret, emits emojiSelected and redraws the recents tab when that tab is showing. Theme
 * changes rerun restyle.
 */
#include "ui/emoji/emoji_picker.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"
#include "ui/common/rounded_window.h"
#include "ui/emoji/emoji_category_bar.h"
#include "ui/emoji/emoji_grid.h"

namespace {

QString iconFor(const QString &category) {
    static const QHash<QString, QString> icons{
        {QStringLiteral("Smileys & Emotion"), QStringLiteral("emoji_emotions")},
        {QStringLiteral("People & Body"), QStringLiteral("emoji_people")},
        {QStringLiteral("Animals & Nature"), QStringLiteral("emoji_nature")},
        {QStringLiteral("Food & Drink"), QStringLiteral("emoji_food_beverage")},
        {QStringLiteral("Travel & Places"), QStringLiteral("emoji_transportation")},
        {QStringLiteral("Activities"), QStringLiteral("emoji_events")},
        {QStringLiteral("Objects"), QStringLiteral("emoji_objects")},
        {QStringLiteral("Symbols"), QStringLiteral("emoji_symbols")},
        {QStringLiteral("Flags"), QStringLiteral("emoji_flags")}};
    // A category name missing from the table gets the generic "category" icon.
    return icons.value(category, QStringLiteral("category"));
}

// The row of an emoji and its five skin tones, shown above the emoji; a pick closes it.
class SkinTonePopup : public QWidget {
public:
    SkinTonePopup(const EmojiEntry &entry, const QColor &background, QWidget *parent)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), background_(background) {
        setObjectName(QStringLiteral("emojiSkinTones"));
        // Each request builds a new popup, and closing it deletes it.
        setAttribute(Qt::WA_DeleteOnClose);
        RoundedWindow::prepare(this);
        grid_ = new EmojiGrid(this);
        // The base emoji comes first, then each tone in the entry's order, all in one row because
        // the column count equals the number of variants.
        QList<EmojiEntry> variants{EmojiEntry{entry.text, entry.name, {}}};
        for (const QString &tone : entry.skinTones) {
            variants.append(EmojiEntry{tone, entry.name, {}});
        }
        grid_->setColumns(int(variants.size()));
        grid_->setEmojiSize(EmojiPicker::emojiSize);
        grid_->setEntries(variants);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(grid_);
        const int cell = EmojiPicker::emojiSize + 14;
        // With five tones at 28 px this gives six 42 px cells, so the grid is 252 by 42, and
        // adjustSize adds the 6 px margins to make the popup 264 by 54.
        grid_->setFixedSize(cell * int(variants.size()), cell);
        adjustSize();
    }
    EmojiGrid *grid() const { return grid_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.setBrush(background_);
        const qreal radius = RoundedWindow::radius(this, 12);
        // The half-pixel inset keeps the 1 px antialiased border inside the widget's rect.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    QColor background_;
    EmojiGrid *grid_ = nullptr;
};

}  // namespace

EmojiPicker::EmojiPicker(const EmojiCatalog &catalog, std::shared_ptr<EmojiRecents> recents, QWidget *parent)
    : QWidget(parent), catalog_(catalog), recents_(std::move(recents)) {
    setObjectName(QStringLiteral("emojiPicker"));
    setFixedHeight(panelHeight);
    setFocusPolicy(Qt::StrongFocus);  // holds the keys while the field is left for the panel
    // A picker given no recents makes its own, so recents_ is never null once it is constructed.
    if (!recents_) {
        recents_ = std::make_shared<EmojiRecents>(nullptr);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("emojiSearch"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->setFixedHeight(36);
    column->addWidget(search_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("emojiScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid has no parent here; setWidget reparents it to the scroll area, and widgetResizable
    // makes its width follow the viewport.
    grid_ = new EmojiGrid;
    grid_->setColumns(columns);
    grid_->setEmojiSize(emojiSize);
    scroll_->setWidget(grid_);
    // Both are left unfilled so the rounded background painted by paintEvent shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    grid_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    noRecents_ = new QLabel(QStringLiteral("No Recents"), this);
    noRecents_->setObjectName(QStringLiteral("emojiNoRecents"));
    noRecents_->setAlignment(Qt::AlignCenter);
    QFont big = noRecents_->font();
    big.setPixelSize(20);
    noRecents_->setFont(big);
    column->addWidget(noRecents_, 1);

    bar_ = new EmojiCategoryBar(this);
    // Tab 0 is the recents, followed by one tab per category in catalog order, which matches
    // showTab's tab - 1 index.
    QStringList icons{QStringLiteral("access_time")};
    QStringList tips{QStringLiteral("Recents")};
    for (const EmojiCategory &category : catalog_.categories()) {
        icons << iconFor(category.name);
        tips << category.name;
    }
    bar_->setTabs(icons, tips);
    column->addWidget(bar_);

    connect(grid_, &EmojiGrid::picked, this, &EmojiPicker::pick);
    connect(grid_, &EmojiGrid::skinTonesRequested, this, &EmojiPicker::showSkinTones);
    // Clearing a non-empty search first comes back through setSearch, which shows the bar's
    // current tab; showTab then shows the chosen one.
    connect(bar_, &EmojiCategoryBar::tabChosen, this, [this](int tab) {
        search_->clear();
        showTab(tab);
    });
    connect(bar_, &EmojiCategoryBar::backspace, this, &EmojiPicker::backspace);
    connect(search_, &QLineEdit::textChanged, this, &EmojiPicker::setSearch);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &EmojiPicker::restyle);
    restyle();
    showTab(0);  // opens on the recents
}

void EmojiPicker::setTarget(QPlainTextEdit *field) {
    target_ = field;
}

void EmojiPicker::setBackground(const QColor &color) {
    background_ = color;
    update();
}

int EmojiPicker::currentTab() const {
    return bar_->current();
}

void EmojiPicker::showTab(int tab) {
    bar_->setCurrent(tab);
    // Recents carry only their text, with no name or tones, so they never offer skin tones.
    if (tab == 0) {
        QList<EmojiEntry> entries;
        for (const QString &emoji : recents_->emojis()) {
            entries.append(EmojiEntry{emoji, {}, {}});
        }
        showEntries(entries, true);
    } else if (tab - 1 < catalog_.categories().size()) {
        showEntries(catalog_.categories()[tab - 1].emojis, false);
    }
}

void EmojiPicker::setSearch(const QString &query) {
    // A call from outside sets the field's text, and textChanged brings the same query back here,
    // so the rest runs exactly once.
    if (search_->text() != query) {
        search_->setText(query);  // comes back here through textChanged
        return;
    }
    // A blank or whitespace-only query shows the current tab again instead of searching.
    if (query.trimmed().isEmpty()) {
        showTab(bar_->current());
        return;
    }
    showEntries(catalog_.search(query), false);
}

void EmojiPicker::showEntries(const QList<EmojiEntry> &entries, bool isRecents) {
    grid_->setEntries(entries);
    // Only an empty recents list shows the label; an empty search result or category shows an
    // empty grid.
    const bool empty = isRecents && entries.isEmpty();
    noRecents_->setVisible(empty);
    scroll_->setVisible(!empty);
    scroll_->verticalScrollBar()->setValue(0);
}

void EmojiPicker::pick(const QString &emoji) {
    if (emoji.isEmpty()) {
        return;
    }
    recents_->add(emoji);
    // target_ is a QPointer, so if the field has been deleted the insert is skipped, but the
    // recents and the signal still go ahead.
    if (target_) {
        QTextCursor cursor = target_->textCursor();
        cursor.insertText(emoji);
        // Setting the cursor back leaves the field's caret just after the inserted emoji.
        target_->setTextCursor(cursor);
    }
    Q_EMIT emojiSelected(emoji);
    if (bar_->current() == 0 && search_->text().trimmed().isEmpty()) {
        // The recents tab shows the new order at once.
        showTab(0);
    }
}

void EmojiPicker::backspace() {
    if (!target_) {
        return;
    }
    QTextCursor cursor = target_->textCursor();
    cursor.deletePreviousChar();  // a whole emoji: the cursor moves by grapheme
    target_->setTextCursor(cursor);
}

void EmojiPicker::showSkinTones(const EmojiEntry &entry, const QRect &globalCell) {
    // Without a background set, the popup takes the palette's window colour.
    auto *popup = new SkinTonePopup(entry, background_.isValid() ? background_ : palette().window().color(), this);
    popup->grid()->setHoverColor(LayoutPaint::withOpacity(appColors(this).textPrimary, 0.08));
    // The popup closes before pick runs, so it is gone even when pick redraws the recents.
    connect(popup->grid(), &EmojiGrid::picked, this, [this, popup](const QString &emoji) {
        popup->close();
        pick(emoji);
    });
    // Coordinates are global because the popup is a top-level window: for a cell centred at x 500
    // with its top at 300, a 264 by 54 popup lands at (368, 242), 4 px above the cell.
    const QPoint at(globalCell.center().x() - popup->width() / 2, globalCell.top() - popup->height() - 4);
    popup->move(at);
    popup->show();
}

void EmojiPicker::restyle() {
    const AppColorsExtension &colours = appColors(this);
    grid_->setHoverColor(LayoutPaint::withOpacity(colours.textPrimary, 0.08));
    bar_->setColors(LayoutPaint::withOpacity(colours.textPrimary, 0.55), colours.accent);
    noRecents_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textMuted)));
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; border-bottom: 1px solid %1;"
                       " color: %2; padding: 0 12px; }")
            .arg(LayoutPaint::css(LayoutPaint::withOpacity(colours.divider, 0.8)),
                 LayoutPaint::css(colours.textPrimary)));
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

void EmojiPicker::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    // Shift is allowed, so capitals and shifted symbols search, while shortcuts with Ctrl, Alt or
    // Meta go on to the base class.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable) {
        search_->setFocus(Qt::OtherFocusReason);
        // The same event is forwarded after the focus moves, so the key that started the search
        // lands in the field.
        QCoreApplication::sendEvent(search_, event);
        return;
    }
    QWidget::keyPressEvent(event);  // Enter and Escape go on to the composer
}

void EmojiPicker::paintEvent(QPaintEvent *) {
    // Without a background colour the panel paints nothing and stays transparent.
    if (!background_.isValid()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}
