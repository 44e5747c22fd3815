#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <optional>
#include <vector>

#include "models/chat/message_id.h"

class MessageListModel;
class MessageBubblePainter;
class GetChatMessagesItem;

// The thread, painted: rows come from the list model (oldest first) and are drawn by
// the bubble painter, newest at the bottom; no widget per message. Row heights are
// measured only for rows that come into view and cached, so a long thread opens at once.
//
// The scroll position is an anchor: a row and the pixel offset of its top from the top
// of the viewport. Rows inserted above it (an older page) move the anchor's index, not
// what the user sees. A footer (the typing row) sits below the newest message.
class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kEdgePadding = 10;
    static constexpr int kPrefetchPixels = 900;  // laid out beyond the viewport, each side

    MessageListView(MessageBubblePainter &painter, QWidget *parent = nullptr);

    void setModel(MessageListModel *model);
    MessageListModel *model() const { return model_; }

    // The row shown under the footer; empty hides it.
    void setFooterText(const QString &text);
    QString footerText() const { return footer_; }

    // Whether the newest row (or the footer) is on screen.
    bool isAtBottom() const { return atBottom_; }
    // The anchor: the row at the top of the viewport and its top's offset (<= 0).
    struct Anchor {
        int row = -1;
        int offset = 0;
    };
    Anchor anchor() const { return {anchorRow_, anchorOffset_}; }
    std::optional<MessageId> anchorMessageId() const;

    // Shows a row in the middle of the viewport (jumps by index of the model).
    void scrollToRow(int row);
    // Shows the newest message; animated over 100 ms unless told otherwise.
    void scrollToBottom(bool animated = true);
    // Scrolls by pixels (positive: towards newer messages).
    void scrollByPixels(int delta);

    // The rows laid out in the last pass, top to bottom.
    QList<int> visibleRows() const;
    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint &point) const;
    QRect rowRect(int row) const;  // empty when the row is not laid out
    MessageBubblePainter &bubblePainter() const { return painter_; }

    // The message the keyboard is on (framed while the list has focus), or -1: the arrow
    // keys move it from message to message, the Menu key and Shift+F10 open its menu.
    int currentRow() const;
    void setCurrentRow(int row);

    // Invalidates the measured heights and layouts of every row (theme or context change).
    void relayoutAll();
    void relayoutRow(int row);

    // How many paint passes ran (tests and the benchmark).
    int paintCount() const { return paintCount_; }

Q_SIGNALS:
    // The oldest loaded message is on screen: time for an older page.
    void oldestRowVisible();
    void atBottomChanged(bool atBottom);
    // The sum of scroll deltas moved by this much (the background follows it).
    void scrolledBy(int delta);
    void rowClicked(int row, const QPoint &viewportPos);
    void rowDoubleClicked(int row, const QPoint &globalPos);
    void rowContextMenuRequested(int row, const QPoint &globalPos);
    void rowHovered(int row);  // -1 when the pointer leaves the rows
    // The message menu asked for from the keyboard, for the current row.
    void rowMenuRequested(int row, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Placed {
        int row;
        int top;
        int height;
    };

    int rowCount() const;
    int heightOf(int row);
    int footerHeight() const;
    void normalise();   // moves the anchor to the row at the top and clamps at both ends
    void layoutPass();  // places the visible rows from the anchor
    void scheduleUpdate();
    void prefetch();
    void syncScrollBar();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(int first, int last);
    void onReset();
    int lastVisibleRow() const;
    void ensureRowVisible(int row);
    void requestMenuForCurrentRow();

    MessageBubblePainter &painter_;
    QPointer<MessageListModel> model_;
    std::vector<int> heights_;  // -1: not measured at the current width
    qint64 measuredSum_ = 0;
    int measuredCount_ = 0;
    int measuredWidth_ = -1;
    int anchorRow_ = -1;
    int anchorOffset_ = 0;
    bool pinnedToBottom_ = true;  // the anchor follows the newest row until the user scrolls
    std::vector<Placed> placed_;
    bool atBottom_ = true;
    bool updatePending_ = false;
    bool syncingScrollBar_ = false;
    QString footer_;
    int hoveredRow_ = -1;
    int pressedRow_ = -1;
    std::optional<MessageId> current_;  // by id: an older page above moves its row
    // What a press grabbed: an attachment's control (the voice-note thumb) or a code block
    // that scrolls sideways; its moves and release go there, and the release is no click.
    enum class Grab { none, attachment, code };
    Grab grab_ = Grab::none;
    QPoint grabPress_;
    QPoint grabLast_;
    bool grabMoved_ = false;
    // The reaction pill under the pointer, and its tooltip's short wait.
    void pointAtPill(int row, const QPoint &point, bool pressed);
    QTimer *pillTooltip_ = nullptr;
    QString pillTooltipText_;  // who reacted with the pointed pill
    int paintCount_ = 0;
    int oldestSignalledCount_ = -1;
    bool prefetchPending_ = false;  // the row count when the oldest row was last reported
    QVariantAnimation scrollAnimation_;
    int animatedSoFar_ = 0;
};
