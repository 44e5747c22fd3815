/*
 * Draws voice-note attachments inside message cells and routes clicks and drags on them to a
 * per-note VoiceNoteBubble; any media that is not audio goes to AttachmentCell. bubbleFor makes
 * bubbles lazily, keyed by message id and attachment index, and a recency list lets idle bubbles
 * beyond kMaxIdleBubbles be dropped. Each bubble's changed signal runs bubbleChanged, which runs
 * the spinner timer while any bubble is busy and folds repaint requests into one queued
 * repaintNeeded. Static helpers derive every part's rectangle from the cell alone, so paint, click
 * and drag agree on geometry.
 */
#include "ui/voice_notes/voice_note_cell.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "platform/voice_notes/voice_note_cache.h"
#include "platform/voice_notes/voice_note_recording.h"
#include "themes/app_colors.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

namespace {

// Pixel sizes. The column of waveform, track band, gap and labels is 28 + 18 + 6 + 16 = 68 px
// high, inside a cell of kHeight.
constexpr qreal kButton = 40;
constexpr qreal kGap = 12;
constexpr qreal kWaveHeight = 28;
constexpr qreal kTrackBand = 18;  // the track's row: room for the 7-pixel thumb
constexpr qreal kLabelGap = 6;
constexpr qreal kLabelHeight = 16;
constexpr qreal kThumbRadius = 7;
constexpr qreal kTrackHeight = 2.8;

// The key is the message id, '#', and the attachment index, so two voice notes in one message get
// separate bubbles.
QString keyOf(const GetChatMessagesItem &message, int index) {
    return message->id.text() + u'#' + QString::number(index);
}

// Centres the 68 px column vertically: in a 72 px cell whose top is 0, the column starts at 2.
qreal columnTop(const QRect &cell) {
    const qreal column = kWaveHeight + kTrackBand + kLabelGap + kLabelHeight;
    return cell.top() + (cell.height() - column) / 2.0;
}

}  // namespace

void paintVoiceWaveform(QPainter &painter, const QRectF &rect, const QList<double> &bars, double progress,
                        const QColor &active, const QColor &inactive) {
    // Nothing is drawn with no bars or a non-positive width.
    if (bars.isEmpty() || rect.width() <= 0) {
        return;
    }
    const double p = std::clamp(progress, 0.0, 1.0);
    const qreal split = rect.left() + p * rect.width();
    const qreal middle = rect.top() + rect.height() / 2;
    // Bars are scaled against the largest bar but never against less than 1, so bars that are all
    // below 1 keep their size instead of being stretched. For example, bars {0.5, 2} in a 28 px
    // rect become amplitudes 3.5 and 14.
    const double peak = std::max(1.0, *std::max_element(bars.begin(), bars.end()));
    // Points are spread evenly from the left edge to the right edge. A single bar sits at the left
    // edge, with a step of 0.
    const qreal step = bars.size() > 1 ? rect.width() / (bars.size() - 1) : 0;
    // One closed shape is built: the upper edge runs left to right, then the mirrored lower edge
    // runs back right to left.
    QPainterPath path;
    for (int i = 0; i < bars.size(); ++i) {
        const qreal a = bars[i] / peak * (rect.height() / 2);
        const QPointF upper(rect.left() + i * step, middle - a);
        if (i == 0) {
            path.moveTo(upper);
        }
        path.lineTo(upper);
    }
    for (int i = int(bars.size()) - 1; i >= 0; --i) {
        const qreal a = bars[i] / peak * (rect.height() / 2);
        path.lineTo(QPointF(rect.left() + i * step, middle + a));
    }
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shape is filled twice, clipped on either side of split. A side is skipped when it would
    // be empty: at progress 0.25 over a rect starting at 52 and 200 wide, active fills 52 to 102
    // and inactive fills the rest.
    if (p > 0) {
        painter.save();
        painter.setClipRect(QRectF(rect.left(), rect.top(), split - rect.left(), rect.height()));
        painter.fillPath(path, active);
        painter.restore();
    }
    if (p < 1) {
        painter.save();
        painter.setClipRect(QRectF(split, rect.top(), rect.right() - split, rect.height()));
        painter.fillPath(path, inactive);
        painter.restore();
    }
    painter.restore();
}

VoiceNoteCell::VoiceNoteCell(VoiceNoteCache &cache, QObject *parent) : QObject(parent), cache_(cache) {
    // Each 40 ms tick emits repaintNeeded directly, so spinners keep turning. bubbleChanged starts
    // and stops the timer.
    spinnerTick_.setInterval(40);
    connect(&spinnerTick_, &QTimer::timeout, this, &VoiceNoteCell::repaintNeeded);
}

VoiceNoteCell::~VoiceNoteCell() {
    // Bubbles still alive are deleted here. Entries whose bubble is already gone hold a null
    // QPointer, and deleting null does nothing.
    for (const QPointer<VoiceNoteBubble> &bubble : std::as_const(bubbles_)) {
        delete bubble.data();
    }
}

QRectF VoiceNoteCell::buttonRect(const QRect &cell) {
    // A 40 x 40 square at the cell's left edge, centred vertically.
    return QRectF(cell.left(), cell.top() + (cell.height() - kButton) / 2.0, kButton, kButton);
}

QRectF VoiceNoteCell::waveformRect(const QRect &cell) {
    // The waveform runs from past the button and gap to the cell's last pixel column; right() + 1
    // is the exclusive edge. A cell at 0 that is 300 wide gives left 52 and width 248.
    const qreal left = cell.left() + kButton + kGap;
    return QRectF(left, columnTop(cell), cell.right() + 1 - left, kWaveHeight);
}

QRectF VoiceNoteCell::trackRect(const QRect &cell) {
    const QRectF wave = waveformRect(cell);
    // The thumb's centre stays inside the column.
    return QRectF(wave.left() + kThumbRadius, wave.bottom(), wave.width() - 2 * kThumbRadius, kTrackBand);
}

QRectF VoiceNoteCell::seekArea(const QRect &cell) {
    const QRectF track = trackRect(cell);
    const qreal top = waveformRect(cell).top();
    // Spans from the waveform's top to the track band's bottom, widened by the thumb radius back
    // out to the waveform's full width.
    return QRectF(track.left() - kThumbRadius, top, track.width() + 2 * kThumbRadius, track.bottom() - top);
}

QRectF VoiceNoteCell::labelsRect(const QRect &cell) {
    const QRectF wave = waveformRect(cell);
    return QRectF(wave.left(), wave.bottom() + kTrackBand + kLabelGap, wave.width(), kLabelHeight);
}

QSize VoiceNoteCell::sizeFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message, int index,
                             int width) const {
    // The audio check ignores case. Audio cells are kHeight tall and at least kMinWidth wide; a
    // wider offer is kept.
    if (media.type.compare(u"audio", Qt::CaseInsensitive) != 0) {
        return AttachmentCell::sizeFor(media, message, index, width);
    }
    return {std::max(width, kMinWidth), kHeight};
}

VoiceNoteBubble *VoiceNoteCell::bubbleFor(const GetChatMessagesItemMedia &media, const GetChatMessagesItem &message,
                                          int index) const {
    // bubbleFor is const because paint is; the new bubble is parented to the cell through
    // const_cast.
    const QString key = keyOf(message, index);
    const QString url = media.url.value_or(QString());
    // A null QPointer means no bubble yet or a dropped one, and either way a new bubble is made.
    // An existing bubble gets setNote, so a changed url or local path reaches it.
    VoiceNoteBubble *bubble = bubbles_.value(key).data();
    if (bubble == nullptr) {
        auto *self = const_cast<VoiceNoteCell *>(this);
        bubble = new VoiceNoteBubble(url, media.localPath, cache_, makePlayer_, self);
        connect(bubble, &VoiceNoteBubble::changed, self, &VoiceNoteCell::bubbleChanged);
        bubbles_.insert(key, bubble);
    } else {
        bubble->setNote(url, media.localPath);
    }
    // The key moves to the end of recent_ as the most recently used, then the oldest idle bubbles
    // are trimmed.
    recent_.removeOne(key);
    recent_.append(key);
    dropIdleBubbles();
    return bubble;
}

void VoiceNoteCell::dropIdleBubbles() const {
    // The most recently painted stay; a playing or busy note stays whatever its age.
    for (int i = 0; i < recent_.size() && bubbles_.size() > kMaxIdleBubbles;) {
        const QString key = recent_[i];
        VoiceNoteBubble *bubble = bubbles_.value(key).data();
        if (i >= recent_.size() - kMaxIdleBubbles) {
            break;
        }
        if (bubble != nullptr && (bubble->busy() || bubble->effectivePlaying())) {
            ++i;
            continue;
        }
        bubbles_.remove(key);
        recent_.removeAt(i);
        if (bubble != nullptr) {
            // A dropped bubble is deleted on a later event-loop turn through deleteLater.
            bubble->deleteLater();
        }
    }
}

void VoiceNoteCell::bubbleChanged() {
    bool anyBusy = false;
    for (const QPointer<VoiceNoteBubble> &bubble : std::as_const(bubbles_)) {
        anyBusy = anyBusy || (bubble && bubble->busy());
    }
    // The spinner timer runs only while some live bubble is busy.
    if (anyBusy && !spinnerTick_.isActive()) {
        spinnerTick_.start();
    } else if (!anyBusy) {
        spinnerTick_.stop();
    }
    // One repaint per event-loop turn, however many notes changed.
    if (!repaintPosted_) {
        repaintPosted_ = true;
        // The flag is cleared inside the queued call before emitting, so a change during the
        // repaint posts a new one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaintPosted_ = false;
                Q_EMIT repaintNeeded();
            },
            Qt::QueuedConnection);
    }
}

void VoiceNoteCell::paint(QPainter &painter, const QRect &rect, const GetChatMessagesItemMedia &media,
                          const GetChatMessagesItem &message, int index, bool isOwn, const QColor &textColor) const {
    if (media.type.compare(u"audio", Qt::CaseInsensitive) != 0) {
        AttachmentCell::paint(painter, rect, media, message, index, isOwn, textColor);
        return;
    }
    const VoiceNoteBubble *bubble = bubbleFor(media, message, index);
    const AppTheme &theme = currentTheme();
    // Own messages use the primary colour and others the secondary. track is that accent at alpha
    // 90 of 255, used for the unplayed waveform and the unfilled track.
    const QColor accent = isOwn ? theme.colorScheme.primary : theme.colorScheme.secondary;
    QColor track = accent;
    track.setAlpha(90);
    const QColor icon = theme.appColors().textSecondary;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF button = buttonRect(rect);
    if (bubble->busy()) {
        const QRectF spinner(button.center().x() - 11, button.center().y() - 11, 22, 22);
        QPen pen(icon, 2.25);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The spinner is a 270-degree arc whose start comes from the wall clock, one full turn per
        // second; at 250 ms past the second it starts at 90 degrees. Qt angles are in sixteenths
        // of a degree, and a negative value turns clockwise.
        const int start = int((QDateTime::currentMSecsSinceEpoch() % 1000) * 360 / 1000);
        painter.drawArc(spinner, -start * 16, 270 * 16);
    } else {
        MaterialIcons::paint(painter, QRectF(button.center().x() - 12, button.center().y() - 12, 24, 24),
                             bubble->effectivePlaying() ? QStringLiteral("pause") : QStringLiteral("play_arrow"), icon);
    }

    paintVoiceWaveform(painter, waveformRect(rect), bubble->waveformBars(), bubble->progress(), accent, track);

    const QRectF trackBand = trackRect(rect);
    const qreal y = trackBand.center().y();
    // With no known duration, the thumb is drawn in the faded track colour.
    const bool enabled = bubble->duration().count() > 0;
    // The thumb's x is left + progress * width: progress 0.5 on a 234 px track starting at 59 puts
    // it at 176.
    const qreal thumbX = trackBand.left() + bubble->progress() * trackBand.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(trackBand.left(), y - kTrackHeight / 2, trackBand.width(), kTrackHeight), 1.4, 1.4);
    painter.setBrush(accent);
    // The accent part runs from the track's start to the thumb's centre.
    painter.drawRoundedRect(QRectF(trackBand.left(), y - kTrackHeight / 2, thumbX - trackBand.left(), kTrackHeight),
                            1.4, 1.4);
    QColor thumb = enabled ? accent : track;
    // A soft shadow under the thumb stands in for its elevation.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QPointF(thumbX, y + 1), kThumbRadius, kThumbRadius);
    painter.setBrush(thumb);
    painter.drawEllipse(QPointF(thumbX, y), kThumbRadius, kThumbRadius);

    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QRectF labels = labelsRect(rect);
    painter.setPen(textColor);
    // Elapsed time is drawn on the left. Total time is drawn on the right at 70 % of the text
    // colour's alpha.
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, VoiceNoteRecording::formatDuration(bubble->position()));
    QColor faded = textColor;
    faded.setAlphaF(textColor.alphaF() * 0.7f);
    painter.setPen(faded);
    painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, VoiceNoteRecording::formatDuration(bubble->duration()));
    painter.restore();
}

bool VoiceNoteCell::click(const QPoint &point, const QRect &rect, const GetChatMessagesItemMedia &media,
                          const GetChatMessagesItem &message, int index) const {
    if (media.type.compare(u"audio", Qt::CaseInsensitive) != 0) {
        return AttachmentCell::click(point, rect, media, message, index);
    }
    VoiceNoteBubble *bubble = bubbleFor(media, message, index);
    // The button's hit area reaches 4 px beyond it on each side. A press there is consumed even
    // while the bubble is busy, though playback is then left alone.
    if (buttonRect(rect).adjusted(-4, -4, 4, 4).contains(point)) {
        if (!bubble->busy()) {
            bubble->togglePlayback();
        }
        return true;
    }
    const QRectF track = trackRect(rect);
    if (seekArea(rect).contains(point) && bubble->duration().count() > 0) {
        // The fraction is taken against the track, so presses in the thumb-radius margins or over
        // the waveform's ends give values below 0 or above 1, passed on as they are.
        bubble->seekToFraction((point.x() - track.left()) / track.width());
        return true;
    }
    // false leaves the press to the caller.
    return false;
}

bool VoiceNoteCell::beginDrag(const QPoint &point, const QRect &rect, const GetChatMessagesItemMedia &media,
                              const GetChatMessagesItem &message, int index) const {
    // A drag starts only on audio, inside the seek area, once a duration is known.
    if (media.type.compare(u"audio", Qt::CaseInsensitive) != 0 || !seekArea(rect).contains(point)) {
        return false;
    }
    VoiceNoteBubble *bubble = bubbleFor(media, message, index);
    if (bubble->duration().count() == 0) {
        return false;  // nothing to seek in yet
    }
    // The bubble and the track rectangle at the press are kept, so dragTo and endDrag measure
    // against the geometry where the drag began.
    dragged_ = bubble;
    dragTrack_ = trackRect(rect);
    bubble->beginDrag();
    // The press itself moves the thumb at once, before any motion.
    bubble->dragToFraction((point.x() - dragTrack_.left()) / dragTrack_.width());
    return true;
}

void VoiceNoteCell::dragTo(const QPoint &point) const {
    // This does nothing when no drag is active or when the dragged bubble has been deleted.
    if (dragged_) {
        dragged_->dragToFraction((point.x() - dragTrack_.left()) / dragTrack_.width());
    }
}

void VoiceNoteCell::endDrag(const QPoint &point) const {
    if (dragged_) {
        dragged_->endDrag((point.x() - dragTrack_.left()) / dragTrack_.width());
    }
    // Clearing the drag makes later dragTo calls do nothing until the next beginDrag.
    dragged_.clear();
}
