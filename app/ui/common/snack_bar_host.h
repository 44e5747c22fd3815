#pragma once

#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QWidget>

#include "ui/common/app_snack_bar.h"

// Shows snack bars floating at the bottom of one top-level window, one at a time: a
// bar posted while another shows waits for its turn, so no message is lost. The host
// sits above the window's other children and takes no input but a click on a bar's
// action button: what lies under the bar keeps taking clicks, and the rest of the window
// is not covered at all.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    // The host of the outermost window of `context`, created on first use; null
    // without a context.
    static SnackBarHost *of(QWidget *context);

    void showSnackBar(const SnackBarOptions &options);
    // Ends the bar on screen now; the next one in line follows.
    void hideCurrentSnackBar();
    // Ends the bar on screen and drops the waiting ones.
    void clearSnackBars();

    SnackBarWidget *currentSnackBar() const { return current_; }
    int pendingCount() const { return static_cast<int>(pending_.size()); }

    static constexpr int kSideMargin = 15;
    static constexpr int kBottomMargin = 24;
    static constexpr int kMaxWidth = 560;

Q_SIGNALS:
    void snackBarShown(const QString &message);
    void snackBarHidden(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SnackBarHost(QWidget *window);
    void showNext();
    void relayout();

    QPointer<SnackBarWidget> current_;
    QQueue<SnackBarOptions> pending_;
    QTimer timer_;
};
