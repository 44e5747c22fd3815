#pragma once

#include <QWidget>

class QMimeData;

// The tint and card shown while files are dragged over the conversation; it takes no
// pointer input.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *parent = nullptr);

    // Whether a drag carries files (file URLs) or an image.
    static bool acceptsDrop(const QMimeData *mime);
    // The local files a drop carries (an image without a file is written to a temporary file).
    static QStringList filesFrom(const QMimeData *mime);

protected:
    void paintEvent(QPaintEvent *event) override;
};
