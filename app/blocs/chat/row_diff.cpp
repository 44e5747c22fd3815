#include "blocs/chat/row_diff.h"

#include <algorithm>

RowDiff RowDiff::between(int oldSize, int newSize, const std::function<bool(int, int)> &sameKey, int knownHead,
                         int knownTail) {
    RowDiff diff;
    const int common = std::min(oldSize, newSize);
    diff.knownHead = std::clamp(knownHead, 0, common);
    diff.knownTail = std::clamp(knownTail, 0, common - diff.knownHead);
    diff.head = diff.knownHead;
    diff.tail = diff.knownTail;
    while (diff.head < common - diff.tail && sameKey(diff.head, diff.head)) {
        ++diff.head;
    }
    while (diff.tail < common - diff.head && sameKey(oldSize - 1 - diff.tail, newSize - 1 - diff.tail)) {
        ++diff.tail;
    }
    const int oldMiddle = oldSize - diff.head - diff.tail;
    const int newMiddle = newSize - diff.head - diff.tail;
    if (oldMiddle == newMiddle) {
        return diff;  // nothing, or updates in place
    }
    if (oldMiddle == 0) {
        diff.shape = Shape::insert;
        diff.first = diff.head;
        diff.last = diff.head + newMiddle - 1;
    } else if (newMiddle == 0) {
        diff.shape = Shape::remove;
        diff.first = diff.head;
        diff.last = diff.head + oldMiddle - 1;
    } else {
        diff.shape = Shape::reset;
    }
    return diff;
}

void RowDiff::forEachChangedRun(int oldSize, int newSize, const std::function<bool(int, int)> &sameContent,
                                const std::function<void(int, int)> &changed) const {
    if (shape == Shape::reset) {
        return;
    }
    int runStart = -1;
    const auto visit = [&](int newRow, bool differs) {
        if (differs && runStart < 0) {
            runStart = newRow;
        } else if (!differs && runStart >= 0) {
            changed(runStart, newRow - 1);
            runStart = -1;
        }
    };
    const auto flush = [&](int end) {
        if (runStart >= 0) {
            changed(runStart, end);
            runStart = -1;
        }
    };
    for (int row = knownHead; row < head; ++row) {
        visit(row, !sameContent(row, row));
    }
    flush(head - 1);
    if (shape == Shape::none) {
        // The middle (if any) was updated in place: every row there counts as changed.
        const int middle = newSize - head - tail;
        if (middle > 0) {
            changed(head, head + middle - 1);
        }
    }
    for (int k = tail - 1; k >= knownTail; --k) {
        visit(newSize - 1 - k, !sameContent(oldSize - 1 - k, newSize - 1 - k));
    }
    flush(newSize - 1);
}
