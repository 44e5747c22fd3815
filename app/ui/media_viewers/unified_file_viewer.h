#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "ui/conversation/attachment_cell.h"
#include "ui/media_viewers/document_opener.h"
#include "ui/media_viewers/media_viewer_services.h"

class ChatCubit;
class LoggerRepository;
class QWidget;

struct UnifiedFileViewerServices {
    QPointer<ChatCubit> chat;  // records download progress on the attachment
    MediaViewerServices media;
    DocumentOpener opener;
    LoggerRepository *logger = nullptr;  // none: download lines go nowhere
};

// Each attachment of a bubble by its kind: an image thumbnail that opens the full-screen
// `ImagePreview`, a video poster that opens `VideoPreview`, the voice-note cell (when one
// is installed; the document card otherwise), a document card that downloads the file
// once and opens it with the desktop's default application, and a line for kinds it
// cannot show. Images are decoded off the GUI thread at thumbnail size; each finished
// thumbnail or running download asks for a repaint through `repaintNeeded`.
class UnifiedFileViewer : public QObject, public AttachmentCell {
    Q_OBJECT
public:
    // `host`: the widget the viewers and snack bars open over.
    UnifiedFileViewer(UnifiedFileViewerServices services, QWidget *host);
    ~UnifiedFileViewer() override;

    // The cell used for audio attachments (a voice-note player); null: the document card.
    void setVoiceNoteCell(const AttachmentCell *cell) { voiceNote_ = cell; }
    const AttachmentCell *voiceNoteCell() const { return voiceNote_; }

    QSize sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message, int index,
                  int width) const override;
    void paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
               const GetChatMessagesItem &message, int index, bool isOwn, const QColor &textColor) const override;
    bool click(const QPoint &pos, const QRect &rect, const GetChatMessagesItemMedia &media,
               const GetChatMessagesItem &message, int index) const override;
    bool beginDrag(const QPoint &pos, const QRect &rect, const GetChatMessagesItemMedia &media,
                   const GetChatMessagesItem &message, int index) const override;
    void dragTo(const QPoint &pos) const override;
    void endDrag(const QPoint &pos) const override;

    // The document card's tap: opens the local or downloaded file, else downloads it.
    QCoro::Task<void> openOrDownload(GetChatMessagesItem message, int index);
    // Downloads a document attachment into the private temporary folder and records
    // the path (or the failure) on the attachment.
    QCoro::Task<void> downloadDocument(GetChatMessagesItem message, int index);

    // The name, badge and open-or-download icon the document card shows.
    static QString documentName(const GetChatMessagesItemMedia &media);
    static QString badgeText(const QString &name);

    static constexpr int kMediaWidth = 400;
    static constexpr int kMediaHeight = 268;

Q_SIGNALS:
    void repaintNeeded();
    // A full-screen viewer was opened (tests and the screen follow it).
    void viewerOpened(QWidget *viewer);

private:
    enum class ThumbState { loading, ready, failed };
    struct Thumb {
        ThumbState state = ThumbState::loading;
        QImage image;
    };
    const Thumb &thumbnail(const QString &localPath, const QString &url) const;
    void decode(const QString &key, const QString &path) const;
    QCoro::Task<void> fetchThumbnail(QString key, QString url) const;
    void settle(const QString &key, QImage image) const;
    void paintCover(QPainter &painter, const QRect &rect, const QImage &image) const;
    void paintSpinner(QPainter &painter, const QRect &rect, const QColor &color) const;
    void paintDocument(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                       const QColor &textColor) const;
    void keepSpinning() const;
    void update(const GetChatMessagesItem &message, int index,
                const std::function<void(GetChatMessagesItemMedia &)> &change) const;
    // "couldNotOpenFile" with the error; with a path, the bar offers to show the file in
    // its folder (and says so when that fails too).
    void showCouldNotOpen(const QString &error, const QString &path) const;

    UnifiedFileViewerServices services_;
    QPointer<QWidget> host_;
    const AttachmentCell *voiceNote_ = nullptr;
    mutable QHash<QString, Thumb> thumbs_;
    mutable QList<QString> thumbOrder_;    // oldest first, for eviction
    mutable QSet<QString> autoDownloads_;  // message id + index tried once
    mutable QTimer spinTimer_;
    mutable bool spinning_ = false;
};
