/*
 * Creates the QMediaPlayer of a video preview with its audio output as the player's child, so that
 * disposing of the player also removes the output.
 */
#include "ui/common/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoWidget>

namespace VideoPlayer {

QMediaPlayer *create(QObject *owner, QVideoWidget *output) {
    auto *player = new QMediaPlayer(owner);
    player->setAudioOutput(new QAudioOutput(player));
    player->setVideoOutput(output);
    return player;
}

void dispose(QMediaPlayer *&player, QObject *owner) {
    if (player == nullptr) {
        return;
    }
    // Only connections to the owner's slots are cut, so none of the owner's handlers runs while
    // the player winds down.
    player->disconnect(owner);
    player->stop();
    player->deleteLater();
    player = nullptr;
}

}  // namespace VideoPlayer
