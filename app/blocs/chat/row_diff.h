#pragma once

#include <functional>

// The row changes that turn one list into the next, for list models that receive whole
// states. Rows are matched by key from both ends; what lies between the common head and
// tail is one insert or one remove when only one side has rows there, and updates in
// place when both sides have as many (a row whose key changed, such as a message whose
// temporary id became the server's, stays the same row). Anything else is a reset.
struct RowDiff {
    enum class Shape { none, insert, remove, reset };

    Shape shape = Shape::none;
    int first = 0;  // the inserted or removed rows, [first, last]
    int last = -1;
    int head = 0;       // rows kept at the start, matched by key
    int tail = 0;       // rows kept at the end, matched by key
    int knownHead = 0;  // of those, rows known unchanged
    int knownTail = 0;

    // `sameKey(oldRow, newRow)`. `knownHead` and `knownTail` rows at either end are
    // already known to be the same rows with the same content (shared storage).
    static RowDiff between(int oldSize, int newSize, const std::function<bool(int, int)> &sameKey, int knownHead = 0,
                           int knownTail = 0);

    // Calls `changed(firstRow, lastRow)` (rows of the new list) for each run of rows that
    // stayed but whose content differs (`sameContent(oldRow, newRow)` false), and for the
    // rows updated in place.
    void forEachChangedRun(int oldSize, int newSize, const std::function<bool(int, int)> &sameContent,
                           const std::function<void(int, int)> &changed) const;
};
