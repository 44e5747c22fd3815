#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "platform/voice_notes/voice_note_bubble.h"
#include "ui/conversation/attachment_cell.h"

class VoiceNoteCache;

// The painted voice-note bubble inside a message: a round play/pause button (a spinner
// while playback is being prepared), the pseudo-waveform filled in the accent colour as
// playback advances, a seek track with its thumb, and the elapsed and total time. Each
// note (message and attachment index) gets its own `VoiceNoteBubble` with its player,
// made on first paint. A click on the button plays or pauses; a click on the waveform or
// the track seeks there. The list repaints on `repaintNeeded`.
class VoiceNoteCell : public QObject, public AttachmentCell {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;
    static constexpr int kMinWidth = 260;
    // Idle notes kept beyond this many are dropped, least recently painted first.
    static constexpr int kMaxIdleBubbles = 16;

    explicit VoiceNoteCell(VoiceNoteCache &cache, QObject *parent = nullptr);
    ~VoiceNoteCell() override;

    // Tests: the players the bubbles make (another audio output).
    void setPlayerFactory(VoiceNoteBubble::PlayerFactory factory) { makePlayer_ = std::move(factory); }

    QSize sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message, int index,
                  int width) const override;
    void paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
               const GetChatMessagesItem &message, int index, bool isOwn, const QColor &textColor) const override;
    bool click(const QPoint &point, const QRect &rect, const GetChatMessagesItemMedia &media,
               const GetChatMessagesItem &message, int index) const override;
    // A press on the track or the waveform grabs the thumb: the elapsed time follows the
    // pointer and the release seeks once.
    bool beginDrag(const QPoint &point, const QRect &rect, const GetChatMessagesItemMedia &media,
                   const GetChatMessagesItem &message, int index) const override;
    void dragTo(const QPoint &point) const override;
    void endDrag(const QPoint &point) const override;

    // The bubble of a note, made when it has none yet.
    VoiceNoteBubble *bubbleFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message,
                               int index) const;
    int bubbleCount() const { return int(bubbles_.size()); }

    // Parts of a cell's rectangle.
    static QRectF buttonRect(const QRect &cell);
    static QRectF waveformRect(const QRect &cell);
    static QRectF trackRect(const QRect &cell);
    static QRectF labelsRect(const QRect &cell);
    // Where a press seeks: the waveform and the track, with the thumb's reach at both ends.
    static QRectF seekArea(const QRect &cell);

Q_SIGNALS:
    void repaintNeeded();

private:
    void bubbleChanged();
    void dropIdleBubbles() const;

    VoiceNoteCache &cache_;
    VoiceNoteBubble::PlayerFactory makePlayer_;
    mutable QHash<QString, QPointer<VoiceNoteBubble>> bubbles_;
    mutable QStringList recent_;  // keys, most recently painted last
    mutable QPointer<VoiceNoteBubble> dragged_;
    mutable QRectF dragTrack_;
    QTimer spinnerTick_;  // animates spinners while a bubble is busy
    bool repaintPosted_ = false;
};

// Paints the mirrored envelope of the waveform bars, the part up to `progress` in
// `active` and the rest in `inactive`.
void paintVoiceWaveform(QPainter &painter, const QRectF &rect, const QList<double> &bars, double progress,
                        const QColor &active, const QColor &inactive);
