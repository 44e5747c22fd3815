// Steps back character by character from the end of 2.4M flag letters (1.2M flags), as a
// cut from a text's end does: 200,001 steps with Graphemes::previous, and, for comparison, a
// few with startAtOrBefore(boundary - 1), which counts the run back to its start at each
// step. Then the cuts that read a text from its end, at the start and in the middle, on it.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "utils/elided_text.h"
#include "utils/graphemes.h"

namespace {

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    const qsizetype steps = 200'001;
    const qsizetype slowSteps = argc > 1 ? std::atoll(argv[1]) : 201;
    const QString text = QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(1'200'000);  // 2.4M flag letters

    QElapsedTimer timer;
    timer.start();
    qsizetype at = text.size();
    for (qsizetype step = 0; step < steps; ++step) {
        at = Graphemes::previous(text, at);
    }
    const double fast = ms(timer);
    const bool pairs = at == text.size() - 4 * steps;
    std::printf("previous: %lld steps back over 2.4M flag letters: %.1f ms (%.3f us a step)%s\n",
                static_cast<long long>(steps), fast, fast * 1000 / double(steps), pairs ? "" : "  WRONG BOUNDARY");

    timer.restart();
    at = text.size();
    for (qsizetype step = 0; step < slowSteps; ++step) {
        at = Graphemes::startAtOrBefore(text, at - 1);
    }
    const double slow = ms(timer);
    std::printf("startAtOrBefore(boundary - 1): %lld steps: %.1f ms (%.3f ms a step; %lld steps would take %.0f s)\n",
                static_cast<long long>(slowSteps), slow, slow / double(slowSteps), static_cast<long long>(steps),
                slow / double(slowSteps) * double(steps) / 1000);

    // Ten pixels a flag letter: about 50 flags show in 1,000 pixels.
    const ElidedText::Advance advance = [](QStringView stretch) { return qreal(stretch.size()) * 5; };
    for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle}) {
        timer.restart();
        const QString shown = ElidedText::of(text, mode, 1000, advance);
        std::printf("ElidedText::of, %s, 1,000 px: %.2f ms (%lld units shown)\n",
                    mode == Qt::ElideLeft ? "start cut" : "middle cut", ms(timer),
                    static_cast<long long>(shown.size()));
    }
    return pairs ? 0 : 1;
}
