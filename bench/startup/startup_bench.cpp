// Launches the program N times with a fresh home folder and prints, per run and as
// median (min-max): time to the main window being mapped, time to its first
// non-blank paint, time until the sign-in page is on screen (the program's log line
// "start-up: sign-in page on screen"), RSS and PSS 5 s after mapping, CPU time in the
// first 10 s (and the minor page faults in them) and CPU use while idle over the next 10 s.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

// Xlib defines Status, Bool and None as macros: it comes after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// -1 marks a figure not measured in that run; summary drops such values.
struct RunFigures {
    double mappedMs = -1;
    double paintMs = -1;
    double signInMs = -1;
    double rssMiB = -1;
    double pssMiB = -1;
    double cpuFirst10s = -1;
    double faultsFirst10s = -1;  // minor page faults: a steadier count than time on a busy machine
    double idleCpuPercent = -1;
};

// Looks the atom up without creating it, so it is None until some client has defined _NET_WM_PID;
// the value is read only when exactly one item comes back.
std::optional<unsigned long> windowPid(Display *display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1) {
        // Xlib returns 32-bit properties as an array of C long, which is why the data is read as
        // unsigned long.
        pid = *reinterpret_cast<unsigned long *>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

// The largest viewable top-level window of the process.
std::optional<Window> mappedWindowOf(Display *display, qint64 pid) {
    // Only direct children of the root are examined; windows lacking a readable PID are skipped,
    // and on equal areas the first found is kept.
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window rootReturn = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> best;
    int bestArea = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display, children[i], &attrs) == 0 || attrs.map_state != IsViewable) {
            continue;
        }
        const auto owner = windowPid(display, children[i]);
        if (!owner || static_cast<qint64>(*owner) != pid) {
            continue;
        }
        const int area = attrs.width * attrs.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return best;
}

// Grabs the whole window and compares every second pixel of every second row with the top-left
// pixel; a window filled with one colour counts as blank, and any differing pixel counts as
// painted.
bool hasContent(Display *display, Window window) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display, window, &attrs) == 0 || attrs.width <= 0 || attrs.height <= 0) {
        return false;
    }
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int y = 0; y < attrs.height && !varied; y += 2) {
        for (int x = 0; x < attrs.width; x += 2) {
            if (XGetPixel(image, x, y) != first) {
                varied = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return varied;
}

// The fields of /proc/PID/stat after the command name (field 3 of the file is index 0).
QList<QByteArray> statFields(qint64 pid) {
    // The split is taken after the last ')', because the command name may itself contain spaces or
    // ')'; +2 skips ") ", so index 0 is the state, field 3.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return text.mid(close + 2).split(' ');
}

// utime plus stime are in clock ticks: 25 ticks at 100 ticks per second give 0.25 s; children's
// CPU is not included, and -1 means the stat file could not be read.
double cpuSeconds(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13) {
        return -1;
    }
    // Fields 14 and 15 of the file (utime, stime) are 11 and 12 after the command name.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double minorFaults(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    // Field 10 of the file (minflt).
    return fields.size() < 8 ? -1 : fields[7].toDouble();
}

// smaps_rollup gives kB, so 51200 kB becomes 50.0 MiB; a value stays -1 when the file cannot be
// opened or its line is missing.
std::pair<double, double> rssAndPssMiB(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    double rss = -1;
    double pss = -1;
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "Rss:")
                rss = parts[1].toDouble() / 1024.0;
            if (parts.size() >= 2 && parts[0] == "Pss:")
                pss = parts[1].toDouble() / 1024.0;
        }
    }
    return {rss, pss};
}

void sleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Reads what the program wrote to its standard output (so that it never blocks on a full
// pipe) and notes when the sign-in page's line first arrives.
class OutputWatch {
public:
    // Holds references only, so the watch must not outlive the process, the clock or the figure it
    // writes, all of which live in measureOnce.
    OutputWatch(QProcess &process, const QElapsedTimer &clock, double &signInMs)
        : process_(process), clock_(clock), signInMs_(signInMs) {}

    void drain() {
        // A zero timeout returns at once when nothing new has arrived.
        if (!process_.waitForReadyRead(0)) {
            return;
        }
        pending_ += process_.readAllStandardOutput();
        // The check runs over the whole pending text, which still holds the last unfinished line,
        // so a marker split across two reads is still found; its time is when it was read, so it
        // is no finer than the polling interval.
        if (signInMs_ < 0 && pending_.contains("start-up: sign-in page on screen")) {
            signInMs_ = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        }
        // Only text after the last newline is kept, so the buffer does not grow with the program's
        // output.
        const qsizetype lastLine = pending_.lastIndexOf('\n');
        if (lastLine >= 0) {
            pending_.remove(0, lastLine + 1);
        }
    }
    void sleep(int ms) {
        drain();
        sleepMs(ms);
        drain();
    }

private:
    QProcess &process_;
    const QElapsedTimer &clock_;
    double &signInMs_;
    QByteArray pending_;
};

// Each run gets a fresh temporary home and XDG folders, so no settings or caches carry over
// between runs; QT_QPA_PLATFORM is removed so an inherited value cannot override the program's
// choice of platform.
RunFigures measureOnce(Display *display, const QString &program, const QStringList &args) {
    RunFigures figures;
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // stderr goes straight to this terminal; stdout is piped and has to be drained by OutputWatch.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QElapsedTimer clock;
    // The clock starts before the launch, so every time includes spawning the process.
    clock.start();
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        std::fprintf(stderr, "could not start %s\n", qPrintable(program));
        // A process that does not start leaves every figure at -1.
        return figures;
    }
    const qint64 pid = process.processId();
    OutputWatch output(process, clock, figures.signInMs);

    std::optional<Window> window;
    // Polls about every millisecond for up to 15 s after launch, stopping early if the program
    // exits.
    while (clock.elapsed() < 15000 && process.state() == QProcess::Running) {
        window = mappedWindowOf(display, pid);
        if (window) {
            figures.mappedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
        output.sleep(1);
    }
    if (window) {
        while (clock.elapsed() < 15000) {
            if (hasContent(display, *window)) {
                figures.paintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                break;
            }
            output.sleep(2);
        }
        while (figures.signInMs < 0 && clock.elapsed() < 15000 && process.state() == QProcess::Running) {
            output.sleep(1);
        }
        // Memory is read 5 s after mapping, with mappedMs cut to whole milliseconds; without a
        // mapped window there is no memory figure.
        const qint64 memoryAt = static_cast<qint64>(figures.mappedMs) + 5000;
        while (clock.elapsed() < memoryAt) output.sleep(10);
        std::tie(figures.rssMiB, figures.pssMiB) = rssAndPssMiB(pid);
    }
    while (clock.elapsed() < 10000) output.sleep(10);
    // Read 10 s after launch whether or not a window appeared; -1 when the process is gone.
    figures.cpuFirst10s = cpuSeconds(pid);
    figures.faultsFirst10s = minorFaults(pid);
    while (clock.elapsed() < 20000) output.sleep(10);
    // Idle use is the extra CPU over the second 10 s: 0.02 s more gives 0.2 %; the interval is
    // taken as exactly 10 s even though the sleeps can overrun it slightly.
    const double after = cpuSeconds(pid);
    if (figures.cpuFirst10s >= 0 && after >= 0) {
        figures.idleCpuPercent = (after - figures.cpuFirst10s) / 10.0 * 100.0;
    }
    // Asks the program to stop, then kills it if it has not finished within 3 s.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    return figures;
}

// The -1 placeholders are dropped first; with an even count the median averages the two middle
// values, so 10, 20, 30, 40 give "25.0 (10.0-40.0)".
QString summary(std::vector<double> values, int decimals) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty()) {
        return QStringLiteral("n/a");
    }
    std::sort(values.begin(), values.end());
    const double median = values.size() % 2 == 1 ? values[values.size() / 2]
                                                 : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    return QStringLiteral("%1 (%2-%3)")
        .arg(median, 0, 'f', decimals)
        .arg(values.front(), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM [--runs N] [-- program arguments]\n");
        return 2;
    }
    const QString program = args.takeFirst();
    int runs = 5;
    QStringList programArgs;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // A value that is not a number makes runs 0; arguments before "--" other than --runs are
        // ignored, and everything after it goes to the program.
        if (arg == QStringLiteral("--runs") && !args.isEmpty()) {
            runs = args.takeFirst().toInt();
        } else if (arg == QStringLiteral("--")) {
            programArgs = args;
            break;
        }
    }
    // Opens whatever display DISPLAY names, which is also the one the launched program inherits.
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_bench: no X display (run it under Xvfb)\n");
        return 2;
    }

    std::printf("warm-up run...\n");
    std::fflush(stdout);
    // The warm-up run fills the system's file caches; its figures are discarded.
    measureOnce(display, program, programArgs);

    std::vector<RunFigures> all;
    std::printf("%-4s %10s %10s %11s %9s %9s %10s %11s %9s\n", "run", "mapped ms", "paint ms", "sign-in ms", "RSS MiB",
                "PSS MiB", "CPU 10s s", "faults 10s", "idle CPU%");
    for (int i = 0; i < runs; ++i) {
        const RunFigures f = measureOnce(display, program, programArgs);
        all.push_back(f);
        std::printf("%-4d %10.1f %10.1f %11.1f %9.1f %9.1f %10.3f %11.0f %9.2f\n", i + 1, f.mappedMs, f.paintMs,
                    f.signInMs, f.rssMiB, f.pssMiB, f.cpuFirst10s, f.faultsFirst10s, f.idleCpuPercent);
        std::fflush(stdout);
    }
    // Gathers one field from every run through a pointer to member, so each printed line can reuse
    // summary.
    auto column = [&](double RunFigures::*field) {
        std::vector<double> values;
        for (const auto &f : all) values.push_back(f.*field);
        return values;
    };
    std::printf("\nmedian (min-max) over %d runs\n", runs);
    std::printf("window mapped:   %s ms   (target <= 150)\n", qPrintable(summary(column(&RunFigures::mappedMs), 1)));
    std::printf("first paint:     %s ms   (target <= 250)\n", qPrintable(summary(column(&RunFigures::paintMs), 1)));
    std::printf("sign-in visible: %s ms\n", qPrintable(summary(column(&RunFigures::signInMs), 1)));
    std::printf("RSS after 5 s:   %s MiB  (target <= 60)\n", qPrintable(summary(column(&RunFigures::rssMiB), 1)));
    std::printf("PSS after 5 s:   %s MiB\n", qPrintable(summary(column(&RunFigures::pssMiB), 1)));
    std::printf("CPU first 10 s:  %s s    (target <= 0.3)\n", qPrintable(summary(column(&RunFigures::cpuFirst10s), 3)));
    std::printf("page faults 10s: %s\n", qPrintable(summary(column(&RunFigures::faultsFirst10s), 0)));
    std::printf("idle CPU 10-20s: %s %%    (target 0.0)\n",
                qPrintable(summary(column(&RunFigures::idleCpuPercent), 2)));
    double load[1] = {0};
    // getloadavg reports how many samples it filled; anything other than one prints 0.00.
    std::printf("load average at the end: %.2f\n", getloadavg(load, 1) == 1 ? load[0] : 0.0);
    XCloseDisplay(display);
    return 0;
}
