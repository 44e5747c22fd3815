#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A private X server for one test program: Xvfb on a display number it finds free itself,
// reached through this network namespace's abstract socket only (no TCP, no socket file),
// stopped when this object goes.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server with one screen of the given size; false when none could start.
    bool start(int width, int height, const QStringList &extraArguments = {});
    void stop();
    // ":N"
    QString display() const { return display_; }
    // The server's process, 0 when none runs.
    qint64 processId() const { return process_ ? process_->processId() : 0; }

private:
    std::unique_ptr<QProcess> process_;
    void *connection_ = nullptr;  // an Xlib display held open while the server runs
    QString display_;
};
