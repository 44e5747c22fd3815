#pragma once

#include <QWidget>

#include <functional>

#include "platform/screen_capture/desktop_capturer.h"
#include "ui/emoji/whole_emoji.h"

// How a selected tile is marked.
enum class ScreenSelectionStyle { ring };
QString toString(ScreenSelectionStyle style);

// One source in the picker's grid: its thumbnail (or a placeholder until there is one) in a
// 1.6 box with rounded corners, its name below in at most two lines. Hovering lifts an
// unselected tile; a selected one wears a ring in the primary colour. Keyboard focus that
// came by Tab shows as a thin grey dashed line, never like the selection: the dialog
// focuses its first tile by itself, and that tile is not chosen until the user picks it.
class ScreenSelectThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspectRatio = 1.6;
    static constexpr int kRadius = 10;
    static constexpr double kSelectedBorderWidth = 2.5;
    static constexpr int kHoverElevation = 2;

    ScreenSelectThumbnail(DesktopCapturer::Source source, bool selected, std::function<void()> onTap,
                          QWidget *parent = nullptr);

    const DesktopCapturer::Source &source() const { return source_; }
    void setSource(const DesktopCapturer::Source &source);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }
    // The elevation the picture is drawn at.
    int elevation() const { return hovered_ && !selected_ ? kHoverElevation : 0; }
    ScreenSelectionStyle selectionStyle() const { return ScreenSelectionStyle::ring; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF pictureRect() const;

    DesktopCapturer::Source source_;
    WholeEmoji::FittedText name_;
    bool selected_ = false;
    bool hovered_ = false;
    bool keyboardFocus_ = false;  // focused by Tab or Backtab: the focus line shows
    std::function<void()> onTap_;
};
