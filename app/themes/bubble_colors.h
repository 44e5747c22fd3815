#pragma once

#include <QColor>

// The colours of message bubbles, which keep their own look in each theme.
struct BubbleColors {
    QColor ownFill;
    QColor otherFill;
    QColor text;
    // Links in message text: the link blue in the shade that reads on both fills and on
    // a search hit's fill.
    QColor link;
};

inline const BubbleColors &bubbleColors(bool dark) {
    static const BubbleColors light{QColor(0xD9, 0xFD, 0xD3), QColor(0xFF, 0xFF, 0xFF), QColor(0x11, 0x1B, 0x21),
                                    QColor(0x15, 0x57, 0xB0)};
    static const BubbleColors darkColors{QColor(0x00, 0x5C, 0x4B), QColor(0x20, 0x2C, 0x33), QColor(0xE9, 0xED, 0xEF),
                                         QColor(0x90, 0xCA, 0xF9)};
    return dark ? darkColors : light;
}
