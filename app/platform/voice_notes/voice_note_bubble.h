#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "completion/completion.h"

class VoiceNoteCache;
class VoiceNotePlayer;

// The state and the player behind one voice-note bubble: a local note plays from its
// file; a remote one from the cache's download, or streamed when that download fails.
// Holds the pseudo-waveform (13 bars, the same for the same note), the position, the
// duration and the playing and busy flags that the painted cell shows.
class VoiceNoteBubble : public QObject {
    Q_OBJECT
public:
    static constexpr int kBarCount = 13;
    static constexpr std::chrono::milliseconds kPlayableWait{5000};

    using PlayerFactory = std::function<VoiceNotePlayer *(QObject *parent)>;

    VoiceNoteBubble(QString url, std::optional<QString> localPath, VoiceNoteCache &cache, PlayerFactory makePlayer = {},
                    QObject *parent = nullptr);
    ~VoiceNoteBubble() override;

    // Another note for the same bubble: the player is reset and configured again.
    void setNote(QString url, std::optional<QString> localPath);

    // Play when paused, pause when playing; ignored while a start is being prepared.
    QCoro::Task<void> togglePlayback();
    // Seeks to a fraction [0, 1] of the duration; ignored while the duration is unknown.
    void seekToFraction(double fraction);
    // Dragging the thumb: the position follows the drag and the player's positions are
    // ignored until the drag ends, which seeks once. Ignored while the duration is unknown.
    void beginDrag();
    void dragToFraction(double fraction);
    void endDrag(double fraction);
    bool isDragging() const { return dragging_; }

    QString url() const { return url_; }
    std::optional<QString> localPath() const { return localPath_; }
    const QList<double> &waveformBars() const { return bars_; }
    std::chrono::milliseconds position() const { return position_; }
    std::chrono::milliseconds duration() const { return duration_; }
    bool busy() const { return busy_; }
    // False while busy; else the player's flag, or the optimistic one.
    bool effectivePlaying() const;
    // Position ÷ duration in [0, 1]; 0 while the duration is 0.
    double progress() const;
    VoiceNotePlayer &player() const { return *player_; }
    // Completes when the current configuration has set the player's source.
    Completion<void> configured() const { return configured_; }

    // 13 values in [6, 24), fixed for a given seed text.
    static QList<double> waveformFor(const QString &seed);

Q_SIGNALS:
    // Anything shown changed.
    void changed();

private:
    void startNote();
    QCoro::Task<void> configure(quint64 generation, Completion<void> done);
    QCoro::Task<void> waitUntilPlayable();
    void resetPlayer();

    QString url_;
    std::optional<QString> localPath_;
    VoiceNoteCache &cache_;
    VoiceNotePlayer *player_ = nullptr;
    QList<double> bars_;
    std::chrono::milliseconds position_{0};
    std::chrono::milliseconds duration_{0};
    bool isPlaying_ = false;
    bool busy_ = false;
    bool dragging_ = false;
    quint64 generation_ = 0;  // moves on with every note, so late steps of the last one stop
    Completion<void> configured_;
};
