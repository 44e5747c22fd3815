#include "platform/desktop/file_manager_reveal.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "completion/signal_wait.h"
#include "core/time_cap.h"

namespace {

// A launcher that has neither started nor failed to within this has not shown anything.
constexpr std::chrono::seconds kStartCap{30};

QCoro::Task<bool> askFileManager(QDBusConnection bus, QString path, std::chrono::milliseconds cap) {
    if (!bus.isConnected()) {
        co_return false;
    }
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Without a file manager the bus answers at once that there is no such service.
    const QDBusPendingCall pending = bus.asyncCall(call, static_cast<int>(cap.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<bool> launchOn(QString launcher, QString folder, std::chrono::milliseconds grace) {
    if (launcher.isEmpty() || !QFileInfo(launcher).isExecutable()) {
        co_return false;
    }
    // Owned by the application, not by this task: a launcher still running when the task
    // ends is left to finish (ending it could end the file manager it waits for).
    QPointer<QProcess> process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setProgram(launcher);
    process->setArguments({folder});
    process->start();
    // Whether it started is known at once (a failed start leaves the state too): the grace
    // is for what the launcher does once running, and a slow start on a busy machine takes
    // none of it.
    if (process->state() == QProcess::Starting) {
        // Started, or failed to start: either leaves the starting state.
        TimeCap::Settled left;
        QObject::connect(process.data(), &QProcess::started, &left, &TimeCap::Settled::settled);
        QObject::connect(process.data(), &QProcess::errorOccurred, &left, &TimeCap::Settled::settled);
        co_await nextSignal(&left, &TimeCap::Settled::settled, kStartCap);
        if (!process) {
            co_return false;
        }
    }
    const bool started = process->state() == QProcess::Running ||
                         (process->state() == QProcess::NotRunning && process->error() != QProcess::FailedToStart);
    if (!started) {
        process->deleteLater();
        co_return false;
    }
    // A launcher that ended before the wait began counts as ended: its state says so.
    if (process->state() != QProcess::NotRunning) {
        co_await nextSignal(process.data(), &QProcess::finished, grace);
        if (!process) {
            co_return false;
        }
    }
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    co_return opened;
}

}  // namespace

QString FileManagerRoutes::xdgOpen() {
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

QCoro::Task<bool> revealInFileManager(QString path, FileManagerRoutes routes) {
    // Awaited into a variable: g++ 12 resumes a freed frame after `if (co_await task)`.
    const bool shown = co_await askFileManager(routes.bus, path, routes.answerCap);
    if (shown) {
        co_return true;
    }
    co_return co_await launchOn(routes.launcher, QFileInfo(path).absolutePath(), routes.launchGrace);
}
