#include "xvfb_server.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xlib.h>

namespace {

// Waits until the server on `display` takes connections reliably: one connection that
// completed a round trip (kept open in `held`, so that the server never sees its last
// client leave) and then a second, fresh one. A server still starting up refuses
// connections for a moment even after it has accepted the first.
bool waitUntilServing(QProcess &process, const QString &display, Display *&held) {
    const QByteArray name = display.toLocal8Bit();
    QDeadlineTimer deadline(30'000);
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        if (held == nullptr) {
            held = XOpenDisplay(name.constData());
        }
        if (held != nullptr) {
            XSync(held, False);
            if (Display *fresh = XOpenDisplay(name.constData())) {
                XSync(fresh, False);
                XCloseDisplay(fresh);
                return true;
            }
        }
        process.waitForFinished(50);
    }
    return false;
}

}  // namespace

XvfbServer::~XvfbServer() {
    stop();
}

bool XvfbServer::start(int width, int height, const QStringList &extraArguments, Reach reach) {
    auto process = std::make_unique<QProcess>();
    // Its errors go to the test's output; its standard output carries the display number.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd: the server takes the first display number free, whoever holds the others (a
    // number picked here could be taken before the server binds it), and writes it once it
    // serves.
    // -terminate: the server exits once its last client has gone. That alone does not end it
    // when the test program dies: a session bus that a library launched for the display stays
    // its client, and waits for the display to end first.
    testing_support::endWithThisProgram(*process);
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-nolisten"),  QStringLiteral("tcp"),
                          QStringLiteral("-terminate"), QStringLiteral("-screen"),
                          QStringLiteral("0"),          QStringLiteral("%1x%2x24").arg(width).arg(height)};
    if (reach == Reach::thisNetwork) {
        arguments << QStringLiteral("-nolisten") << QStringLiteral("unix");  // the abstract socket only
    }
    process->start(QStringLiteral("Xvfb"), arguments + extraArguments);
    if (!process->waitForStarted(10'000)) {
        return false;  // not installed
    }
    QByteArray said;
    const QDeadlineTimer deadline(30'000);
    while (!said.contains('\n') && !deadline.hasExpired() && process->state() != QProcess::NotRunning) {
        process->waitForReadyRead(100);
        said += process->readAllStandardOutput();
    }
    bool isNumber = false;
    const int number = said.trimmed().toInt(&isNumber);
    const QString display = QStringLiteral(":%1").arg(number);
    Display *held = nullptr;
    if (!isNumber || number < 0 || !waitUntilServing(*process, display, held)) {
        if (held != nullptr) {
            XCloseDisplay(held);
        }
        process->kill();
        process->waitForFinished(5'000);
        return false;
    }
    connection_ = held;
    process_ = std::move(process);
    display_ = display;
    return true;
}

void XvfbServer::stop() {
    if (!process_) {
        return;
    }
    if (connection_ != nullptr) {
        XCloseDisplay(static_cast<Display *>(connection_));
        connection_ = nullptr;
    }
    process_->terminate();
    if (!process_->waitForFinished(10'000)) {
        process_->kill();
        process_->waitForFinished(5'000);
    }
    process_.reset();
}
