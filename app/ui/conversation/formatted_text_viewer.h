#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "ui/conversation/formatting/formatted_message.h"

// The whole text of a folded message, formatted as in its bubble (code blocks with their
// header and highlighting, markup, links), in a view that scrolls. What is in sight is laid
// out at once and the rest a slice per event-loop turn (the scroll bar grows as it goes),
// and only what is in sight is painted: a text of some hundred thousand characters dense
// with markup or emoji opens, scrolls and resizes without holding the window up.
class FormattedTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    FormattedTextView(const QString &text, bool isDark, QWidget *parent = nullptr);
    ~FormattedTextView() override;

    const FormattedMessageLayout &content() const { return *content_; }
    // Where the text's origin is in the viewport.
    QPointF origin() const;
    // Whether all of the text is laid out for the current width.
    bool isLaidOut() const;

    static constexpr int kMargin = 16;
    // How long one turn of the event loop lays out the rest of the text at most.
    static constexpr int kSliceMilliseconds = 12;

Q_SIGNALS:
    void linkActivated(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // The keys of a text viewer: arrows a line, Page Up/Down a page, Home/End and
    // Ctrl+Home/Ctrl+End the start and the end of the text.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows the end of the text, laying out what it takes to know where that is.
    void scrollToEnd();
    void relayout();
    void layOutMore();
    // Lays out what is in sight, keeping the text at the top of the view there.
    void showInSight();
    // The scroll range for the height there is now, and the value that keeps `top_` at the top.
    void placeScrollBar();

    std::unique_ptr<FormattedMessageLayout> content_;
    bool isDark_ = false;
    // The text at the top of the view, kept exactly (a scroll value is whole pixels) while
    // the heights above it change; set when the reader scrolls. Until then the view shows
    // the very top, whatever the first block's header and margins come to.
    std::optional<FormattedMessageLayout::Anchor> top_;
    bool placing_ = false;  // the scroll bar is being set from the layout
    QTimer filler_;
};

// "Show more" of a message up to MessageFold::kMaxFormattedCharacters long.
class FormattedTextViewer : public QDialog {
    Q_OBJECT
public:
    FormattedTextViewer(const QString &text, bool isDark, QWidget *parent = nullptr);

    // Opens a viewer over `parent` that deletes itself when closed.
    static FormattedTextViewer *open(const QString &text, bool isDark, QWidget *parent);

    FormattedTextView *view() const { return view_; }

private:
    FormattedTextView *view_ = nullptr;
};
