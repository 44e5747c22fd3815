#pragma once

class QMediaPlayer;
class QObject;
class QVideoWidget;

// The media player of a video preview: made with its sound output, and disposed as one.
namespace VideoPlayer {

// A player into `output` with its sound on the default device (the sound output is the
// player's child); the player is a child of `owner`.
QMediaPlayer *create(QObject *owner, QVideoWidget *output);

// Stops `player`, cuts it off from `owner`'s handlers and deletes it on the next turn
// (the call may come from one of its own signals), then clears the pointer.
void dispose(QMediaPlayer *&player, QObject *owner);

}  // namespace VideoPlayer
