#include "xvfb_server.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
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

bool XvfbServer::start(int width, int height, const QStringList &extraArguments) {
    // Start from a random number so that parallel test programs rarely collide; a
    // number in use makes Xvfb exit at once and the next one is tried.
    const int first = 100 + static_cast<int>(QRandomGenerator::global()->bounded(800));
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int number = first + attempt;
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            continue;
        }
        const QString display = QStringLiteral(":%1").arg(number);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        // -terminate: the server exits once its last client has gone. That alone does not end it
        // when the test program dies: a session bus that a library launched for the display stays
        // its client, and waits for the display to end first.
        testing_support::endWithThisProgram(*process);
        const QStringList arguments{display,
                                    QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp"),
                                    QStringLiteral("-terminate"),
                                    QStringLiteral("-screen"),
                                    QStringLiteral("0"),
                                    QStringLiteral("%1x%2x24").arg(width).arg(height)};
        process->start(QStringLiteral("Xvfb"), arguments + extraArguments);
        if (!process->waitForStarted(10'000)) {
            return false;  // not installed
        }
        Display *held = nullptr;
        if (waitUntilServing(*process, display, held)) {
            connection_ = held;
            process_ = std::move(process);
            display_ = display;
            return true;
        }
        if (held != nullptr) {
            XCloseDisplay(held);
        }
        process->kill();
        process->waitForFinished(5'000);
    }
    return false;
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
