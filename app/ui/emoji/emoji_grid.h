#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include "ui/emoji/emoji_catalog.h"

// A painted grid of emoji, a fixed number of columns across its width (square cells).
// A click picks an emoji; a right-click or a press held on an emoji that has skin tones
// asks for its tones instead.
class EmojiGrid : public QWidget {
    Q_OBJECT
public:
    explicit EmojiGrid(QWidget *parent = nullptr);

    void setEntries(QList<EmojiEntry> entries);
    const QList<EmojiEntry> &entries() const { return entries_; }
    void setColumns(int columns);
    void setEmojiSize(int size);
    void setHoverColor(const QColor &color);

    int cellSize() const;
    int rowHeight(int width) const;
    // The cell of an entry, in the grid's coordinates.
    QRect cellRect(int index) const;
    int indexAt(const QPoint &pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &emoji);
    void skinTonesRequested(const EmojiEntry &entry, const QRect &globalCell);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestTones(int index);
    void setHovered(int index);

    QList<EmojiEntry> entries_;
    int columns_ = 10;
    int emojiSize_ = 28;
    QColor hoverColor_;
    int hovered_ = -1;
    int pressed_ = -1;
    bool pressConsumed_ = false;
    QTimer holdTimer_;
};
