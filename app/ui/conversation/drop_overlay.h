#pragma once

#include <QStringList>
#include <QWidget>

class QMimeData;

// Takes files dragged onto the widget it covers: while a drag of files or an image is
// over it, the tint and card show (taking no pointer input); a drop hands the files on.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers `target` and takes its drags.
    explicit DropOverlay(QWidget *target);

    // Whether a drag carries files (file URLs) or an image.
    static bool acceptsDrop(const QMimeData *mime);

Q_SIGNALS:
    // The local files of a drop, in the order they were offered.
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setDragOver(bool over);
};
