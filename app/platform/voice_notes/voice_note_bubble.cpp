/*
 * Drives one voice-note bubble: it loads the note's audio into a VoiceNotePlayer, tracks play
 * state, position and duration, and emits changed for the view. Each load (startNote) bumps
 * generation_ and starts configure, which signals a Completion when it is done. togglePlayback
 * waits on that completion and then polls until the player is ready. Every step that resumes after
 * a wait checks both the QPointer and the generation, so a bubble that was destroyed or given a
 * new note ignores work meant for the old one. The waveform is drawn from a hash of the note's
 * path or address, so the same note always shows the same bars.
 */
#include "platform/voice_notes/voice_note_bubble.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>

#include <stdexcept>

#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "engine/debug_print.h"
#include "platform/voice_notes/voice_note_cache.h"
#include "platform/voice_notes/voice_note_player.h"

using namespace std::chrono_literals;

VoiceNoteBubble::VoiceNoteBubble(QString url, std::optional<QString> localPath, VoiceNoteCache &cache,
                                 PlayerFactory makePlayer, QObject *parent)
    : QObject(parent), url_(std::move(url)), localPath_(std::move(localPath)), cache_(cache) {
    // Without a factory, a default player is created as a child of the bubble.
    player_ = makePlayer ? makePlayer(this) : new VoiceNotePlayer({}, this);
    connect(player_, &VoiceNotePlayer::positionChanged, this, [this](std::chrono::milliseconds position) {
        if (dragging_) {
            return;  // the drag owns the position until it ends
        }
        position_ = position;
        Q_EMIT changed();
    });
    connect(player_, &VoiceNotePlayer::durationChanged, this, [this](std::chrono::milliseconds duration) {
        duration_ = duration;
        Q_EMIT changed();
    });
    connect(player_, &VoiceNotePlayer::stateChanged, this, [this] {
        // When playback ends, the player rewinds, so the next toggle starts from the beginning and
        // the bar shows zero.
        if (player_->processing() == VoiceNotePlayer::Processing::completed) {
            player_->pause();
            player_->seek(0ms);
            isPlaying_ = false;
            position_ = 0ms;
        } else {
            isPlaying_ = player_->playing();
        }
        Q_EMIT changed();
    });
    startNote();
}

VoiceNoteBubble::~VoiceNoteBubble() {
    // Any load or playback still in flight then finds a generation that no longer matches its own.
    ++generation_;
}

QList<double> VoiceNoteBubble::waveformFor(const QString &seed) {
    const QByteArray digest = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
    // The first four bytes of the SHA-256 digest, read little-endian, seed the generator.
    QRandomGenerator random(qFromLittleEndian<quint32>(digest.constData()));
    QList<double> bars;
    bars.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i) {
        // Each bar is 6 plus 18 times a value in [0, 1), so heights lie in [6, 24).
        bars.append(6.0 + 18.0 * random.generateDouble());
    }
    return bars;
}

void VoiceNoteBubble::setNote(QString url, std::optional<QString> localPath) {
    // Setting the same note again keeps the player and its position.
    if (url == url_ && localPath == localPath_) {
        return;
    }
    url_ = std::move(url);
    localPath_ = std::move(localPath);
    resetPlayer();
    startNote();
    Q_EMIT changed();
}

void VoiceNoteBubble::startNote() {
    // A local path, when there is one, seeds the waveform instead of the address.
    bars_ = waveformFor(localPath_ ? *localPath_ : url_);
    const quint64 generation = ++generation_;
    // A fresh completion is made, so a toggle waits for this load, not a finished earlier one.
    configured_ = Completion<void>();
    configure(generation, configured_);
}

void VoiceNoteBubble::resetPlayer() {
    player_->stop();
    position_ = 0ms;
    duration_ = 0ms;
    isPlaying_ = false;
    busy_ = false;
}

QCoro::Task<void> VoiceNoteBubble::configure(quint64 generation, Completion<void> done) {
    QPointer<VoiceNoteBubble> self(this);
    try {
        // A non-empty local file is played directly and skips the cache.
        if (localPath_ && !localPath_->isEmpty()) {
            player_->setSource(QUrl::fromLocalFile(QFileInfo(*localPath_).absoluteFilePath()));
        } else if (!url_.isEmpty()) {
            const QString url = url_;
            const std::optional<QString> path = co_await cache_.prefetch(url);
            // After the download the bubble may be gone or pointing at another note. The
            // completion is still signalled, so nothing waits on it forever.
            if (!self || generation != generation_) {
                done.complete();
                co_return;
            }
            // A failed download streams the note from its address, when that is a web address.
            if (path) {
                player_->setSource(QUrl::fromLocalFile(*path));
            } else if (VoiceNoteCache::isRemoteAddress(QUrl(url))) {
                player_->setSource(QUrl(url));
            } else {
                throw std::runtime_error("the note's address is not an http or https address");
            }
        }
        duration_ = player_->duration();
        Q_EMIT changed();
    } catch (...) {
        debugPrint(QStringLiteral("VoiceNoteBubble: failed to load audio – ") +
                   describeError(std::current_exception()));
    }
    done.complete();
}

bool VoiceNoteBubble::effectivePlaying() const {
    // While a toggle is waiting to start, the bubble reports not playing.
    if (busy_) {
        return false;
    }
    return player_->playing() || isPlaying_;
}

double VoiceNoteBubble::progress() const {
    if (duration_.count() == 0) {
        return 0.0;
    }
    // For example, 1500 ms of 6000 ms gives 0.25. A position past the end is clamped to 1.
    return std::clamp(double(position_.count()) / double(duration_.count()), 0.0, 1.0);
}

QCoro::Task<void> VoiceNoteBubble::waitUntilPlayable() {
    QPointer<VoiceNoteBubble> self(this);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const VoiceNotePlayer::Processing state = player_->processing();
        if (state == VoiceNotePlayer::Processing::ready || state == VoiceNotePlayer::Processing::completed) {
            co_return;
        }
        // Gives up after kPlayableWait, checking the player every 50 ms.
        if (waited.elapsed() >= kPlayableWait.count()) {
            throw std::runtime_error("the note did not become playable within 5 seconds");
        }
        co_await QCoro::sleepFor(50ms);
        // The bubble can be destroyed during the sleep, so the loop stops before touching player_
        // again.
        if (!self) {
            throw std::runtime_error("the bubble is gone");
        }
    }
}

QCoro::Task<void> VoiceNoteBubble::togglePlayback() {
    // Taps while a start is pending are ignored.
    if (busy_) {
        co_return;
    }
    if (effectivePlaying()) {
        player_->pause();
        isPlaying_ = false;
        Q_EMIT changed();
        co_return;
    }
    busy_ = true;
    Q_EMIT changed();
    QPointer<VoiceNoteBubble> self(this);
    const quint64 generation = generation_;
    std::exception_ptr failure;
    try {
        // A copy is awaited, so startNote replacing configured_ does not affect this wait.
        Completion<void> configured = configured_;
        co_await configured;
        // A stale toggle returns without touching any state, because that state now belongs to the
        // newer note.
        if (!self || generation != generation_) {
            co_return;
        }
        co_await waitUntilPlayable();
        if (!self || generation != generation_) {
            co_return;
        }
        busy_ = false;
        isPlaying_ = true;
        Q_EMIT changed();
        // isPlaying_ is set before play(), so the view shows playing at once, and is reverted if
        // the player refuses.
        if (!player_->play()) {
            debugPrint(QStringLiteral("VoiceNoteBubble: play failed – ") +
                       (player_->lastError().isEmpty() ? QStringLiteral("the player refused") : player_->lastError()));
            isPlaying_ = false;
            Q_EMIT changed();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("VoiceNoteBubble: play failed – ") + describeError(failure));
        // State is reset only if the bubble still exists and still holds the same note.
        if (self && generation == generation_) {
            busy_ = false;
            isPlaying_ = false;
            Q_EMIT changed();
        }
    }
}

void VoiceNoteBubble::beginDrag() {
    // Dragging only starts once the duration is known, so there is a non-zero length to map
    // fractions onto.
    dragging_ = duration_.count() > 0;
}

void VoiceNoteBubble::dragToFraction(double fraction) {
    if (!dragging_) {
        return;
    }
    // Only the shown position moves during a drag. The player seeks once, in endDrag.
    position_ = std::chrono::milliseconds(qint64(std::clamp(fraction, 0.0, 1.0) * double(duration_.count())));
    Q_EMIT changed();
}

void VoiceNoteBubble::endDrag(double fraction) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    seekToFraction(fraction);
}

void VoiceNoteBubble::seekToFraction(double fraction) {
    if (duration_.count() == 0) {
        return;
    }
    // For example, 0.5 of an 8000 ms note seeks to 4000 ms. Fractions outside 0 to 1 are clamped.
    const auto target = std::chrono::milliseconds(qint64(std::clamp(fraction, 0.0, 1.0) * double(duration_.count())));
    position_ = target;
    player_->seek(target);
    Q_EMIT changed();
}
