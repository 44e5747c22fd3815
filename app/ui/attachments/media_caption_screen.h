#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "platform/clipboard/picked_file.h"

class CaptionFilePreview;
class CaptionThumbnailStrip;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// What the caption screen was closed with by Send.
struct MediaCaptionResult {
    QList<PickedFile> files;  // the files kept, in their order
    QString caption;          // trimmed; may be empty
};

// "1023 B", "1.0 KB", "1.0 MB" (no larger unit).
QString formatFileSize(qint64 bytes);

// The review before files are sent: the shown file large (image zoomable, video playing,
// audio and documents as cards), a strip of all files to page through and remove, a
// caption field and Send. Closing, removing the last file and Send are the only ways out.
class MediaCaptionScreen : public QWidget {
    Q_OBJECT
public:
    explicit MediaCaptionScreen(QList<PickedFile> files, QWidget *parent = nullptr);

    const QList<PickedFile> &files() const { return files_; }
    int shownIndex() const { return shown_; }
    void showFile(int index);
    void removeFile(int index);
    void send();
    void closeScreen();

    QString caption() const;
    void setCaption(const QString &text);
    QString title() const;

    CaptionFilePreview *preview() const { return preview_; }
    CaptionThumbnailStrip *strip() const { return strip_; }
    QPlainTextEdit *captionField() const { return caption_; }
    QToolButton *sendButton() const { return send_; }
    QToolButton *closeButton() const { return close_; }

Q_SIGNALS:
    // Exactly once: the result of Send, or none when closed or emptied.
    void finished(std::optional<MediaCaptionResult> result);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void finish(std::optional<MediaCaptionResult> result);

    QList<PickedFile> files_;
    int shown_ = 0;
    bool finished_ = false;
    QLabel *title_ = nullptr;
    QToolButton *close_ = nullptr;
    CaptionFilePreview *preview_ = nullptr;
    CaptionThumbnailStrip *strip_ = nullptr;
    QWidget *stripGap_ = nullptr;
    QPlainTextEdit *caption_ = nullptr;
    QToolButton *send_ = nullptr;
};

// Opens the caption screen over the window of `context` and completes with its result.
QCoro::Task<std::optional<MediaCaptionResult>> showMediaCaptionScreen(QWidget *context, QList<PickedFile> files);
