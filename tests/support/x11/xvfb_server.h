#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// A private X server for one test program: Xvfb on a display number it finds free itself,
// without TCP, stopped when this object goes.
class XvfbServer {
public:
    // Where its clients may be. Only programs in this network namespace reach its abstract
    // socket; programs in another (scripts/run's private network) need a socket file under
    // /tmp/.X11-unix. A server in a private network must make none: the file would take the
    // place of that of a server outside with the same number, which it does not see.
    enum class Reach { thisNetwork, otherNetworksToo };

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server with one screen of the given size; false when none could start.
    bool start(int width, int height, const QStringList &extraArguments = {}, Reach reach = Reach::thisNetwork);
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
