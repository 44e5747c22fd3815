#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "ui/emoji/emoji_catalog.h"
#include "ui/emoji/emoji_recents.h"

class EmojiCategoryBar;
class EmojiGrid;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

// The emoji panel under the composer, 300 high: a search bar, a grid of ten columns of
// 28-pixel emoji and the category tabs (recents first, then the catalog's categories, and
// a backspace tab). It writes into its target field itself: a pick is inserted at the
// caret, backspace removes the character before it. Picks are remembered as recents;
// emoji with skin tones offer them on a right-click or a held press.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelHeight = 300;
    static constexpr int columns = 10;
    static constexpr int emojiSize = 28;

    EmojiPicker(const EmojiCatalog &catalog, std::shared_ptr<EmojiRecents> recents, QWidget *parent = nullptr);

    void setTarget(QPlainTextEdit *field);
    void setBackground(const QColor &color);

    // Tab 0 is the recents; tab i is category i - 1.
    void showTab(int tab);
    int currentTab() const;
    void setSearch(const QString &query);
    // Inserts the emoji into the target and remembers it.
    void pick(const QString &emoji);

    EmojiGrid *grid() const { return grid_; }
    EmojiCategoryBar *categoryBar() const { return bar_; }
    QLineEdit *searchField() const { return search_; }
    QLabel *noRecentsLabel() const { return noRecents_; }
    EmojiRecents &recents() const { return *recents_; }

Q_SIGNALS:
    void emojiSelected(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Text typed while the panel holds the focus searches it, so no typed letter is lost.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showEntries(const QList<EmojiEntry> &entries, bool isRecents);
    void showSkinTones(const EmojiEntry &entry, const QRect &globalCell);
    void backspace();
    void restyle();

    const EmojiCatalog &catalog_;
    std::shared_ptr<EmojiRecents> recents_;
    QPointer<QPlainTextEdit> target_;
    QColor background_;
    QLineEdit *search_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    EmojiGrid *grid_ = nullptr;
    QLabel *noRecents_ = nullptr;
    EmojiCategoryBar *bar_ = nullptr;
};
