#pragma once

#include <QLabel>

// A line of text that ends in a link-styled part, tappable as a whole (mouse, or Return
// and Space when focused). Both parts are translation keys; their texts are escaped, so a
// translation never renders as markup.
class LinkText : public QLabel {
    Q_OBJECT
public:
    // One look for every link of the sign-in pages: the link part in the accent colour,
    // weight 600, underlined while the pointer is over it; the leading text a little
    // quieter. A space always separates the two parts.
    struct Style {
        bool underline = false;  // always, not only on hover
        int linkWeight = 600;
        int linkPixelSize = 14;
        double leadOpacity = 0.7;  // of the leading text
        int gap = 0;               // extra pixels between the two parts
    };

    LinkText(const QString &leadKey, const QString &linkKey, Style style, QWidget *parent = nullptr);

    bool isHovered() const { return hovered_; }

Q_SIGNALS:
    void activated();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    QString leadKey_;
    QString linkKey_;
    Style style_;
    bool hovered_ = false;
};
