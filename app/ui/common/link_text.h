#pragma once

#include <QLabel>

// A line of text that ends in a link-styled part, tappable as a whole (mouse, or Return
// and Space when focused). Both parts are translation keys; their texts are escaped, so a
// translation never renders as markup.
class LinkText : public QLabel {
    Q_OBJECT
public:
    struct Style {
        bool underline = true;
        int linkWeight = 400;
        int linkPixelSize = 16;
        double leadOpacity = 1.0;  // of the leading text
        int gap = 0;               // pixels between the two parts
    };

    LinkText(const QString &leadKey, const QString &linkKey, Style style, QWidget *parent = nullptr);

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    QString leadKey_;
    QString linkKey_;
    Style style_;
};
