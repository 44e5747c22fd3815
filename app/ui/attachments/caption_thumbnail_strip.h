#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QScrollArea>

#include "platform/clipboard/picked_file.h"

class CaptionThumbnailRow;

// The strip of all files under the caption screen's preview: 60 by 60 thumbnails (the
// image itself, or an icon by kind), the shown one with a brighter border, each with a
// small remove button in its corner. Scrolls sideways.
class CaptionThumbnailStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit CaptionThumbnailStrip(QWidget *parent = nullptr);

    void setFiles(const QList<PickedFile> &files, int shown);
    // Where thumbnail `index` and its remove button lie, in the row's coordinates.
    static QRect thumbRect(int index);
    static QRect removeRect(int index);
    QWidget *row() const;

    static constexpr int kHeight = 72;

Q_SIGNALS:
    void selected(int index);
    void removeRequested(int index);
};

class CaptionThumbnailRow : public QWidget {
    Q_OBJECT
public:
    explicit CaptionThumbnailRow(CaptionThumbnailStrip *strip);
    void setFiles(const QList<PickedFile> &files, int shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void decode(const QString &path);

    CaptionThumbnailStrip *strip_;
    QList<PickedFile> files_;
    int shown_ = 0;
    QHash<QString, QImage> images_;  // path -> thumbnail (null: not an image or undecodable)
};
