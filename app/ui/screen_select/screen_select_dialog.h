#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

#include "blocs/call/call_state.h"
#include "core/cubit.h"
#include "platform/screen_capture/desktop_capturer.h"
#include "relvane/webrtc/media.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class ScreenSelectGrid;

// The dialog's geometry (only the defaults are used).
struct ScreenSelectDialogStyle {
    int preferredWidth = 720;
    int preferredHeight = 580;
    int elevation = 8;
    int padding = 16;
    int contentPaddingHorizontal = 16;
    int contentPaddingVertical = 8;
    int gridSpacing = 10;
    double thumbnailAspectRatio = 1.6;
    double selectedBorderWidth = 2.5;
    bool operator==(const ScreenSelectDialogStyle &) const = default;
};
size_t qHash(const ScreenSelectDialogStyle &style, size_t seed = 0);

// The dialog's texts.
struct ScreenSelectDialogTexts {
    QString title = QStringLiteral("Choose what to share");
    QString screenTabLabel = QStringLiteral("Entire Screen");
    QString windowTabLabel = QStringLiteral("Window");
    QString cancelLabel = QStringLiteral("Cancel");
    QString shareLabel = QStringLiteral("Share");
    QString emptyScreensText = QStringLiteral("No screens available");
    QString emptyWindowsText = QStringLiteral("No windows available");
};

// Where the user picks what to share: one whole screen or one application window, in two
// tabs with live thumbnails. Share closes it with the picked source; Cancel, the close button
// or Escape close it with nothing.
class ScreenSelectDialog : public QDialog {
    Q_OBJECT
public:
    using SourceType = DesktopCapturer::SourceType;
    using Source = DesktopCapturer::Source;

    using Texts = ScreenSelectDialogTexts;
    static inline const QString kLoadingText = QStringLiteral("Loading sources...");
    static constexpr int kTabCount = 2;

    explicit ScreenSelectDialog(DesktopCapturer &capturer, QWidget *parent = nullptr);
    ScreenSelectDialog(DesktopCapturer &capturer, Texts texts, QWidget *parent = nullptr);
    ~ScreenSelectDialog() override;

    // The dialog's size on a screen of `available` size.
    static QSize sizeFor(QSize available, const ScreenSelectDialogStyle &style = {});

    // Opens the dialog over `context`'s window and completes with the choice.
    static QCoro::Task<std::optional<relvane::DesktopSource>> choose(QObject *context);
    // The same over `window` (none: the active window) with `capturer`. A press beside the
    // dialog cancels it, and so does the end of the call `calls` holds (when given): a pick
    // has nothing to share into once the call is over.
    static QCoro::Task<std::optional<relvane::DesktopSource>> choose(QWidget *window, DesktopCapturer &capturer,
                                                                     QPointer<Cubit<CallState>> calls);
    // Makes this dialog the gateway client's screen-source picker, for the calls `calls` holds.
    static void install(Cubit<CallState> *calls);

    QCoro::Task<void> refreshSources();
    void selectSource(const Source &source);
    void confirm();
    void cancel();
    void reject() override;  // Escape and the window manager's close: a cancel
    QList<Source> sourcesOfType(SourceType type) const;
    bool shouldShowLoadingForType(SourceType type) const;

    SourceType currentTabType() const;
    void setCurrentTab(int index);
    std::optional<Source> selectedSource() const { return selectedSource_; }
    // The choice once the dialog has closed.
    std::optional<relvane::DesktopSource> result() const { return result_; }
    bool sideEffectsDisposed() const { return sideEffectsDisposed_; }
    bool hasRefreshTimer() const { return refreshTimer_.isActive(); }
    // The columns of the grid of a type.
    static int columnsFor(SourceType type) { return type == SourceType::Screen ? 2 : 3; }
    ScreenSelectGrid *grid(SourceType type) const;
    QPushButton *shareButton() const { return share_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPage(SourceType type);
    void onTabIndexSettled();
    void removeSourcesOfType(SourceType type);
    void rebuild();
    void disposeCaptureSideEffects();

    DesktopCapturer &capturer_;
    Texts texts_;
    ScreenSelectDialogStyle style_;
    QTabBar *tabs_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QPushButton *share_ = nullptr;
    struct Page {
        QStackedWidget *stack = nullptr;
        QWidget *loading = nullptr;
        QWidget *empty = nullptr;
        ScreenSelectGrid *grid = nullptr;
    };
    QMap<SourceType, Page> pageOf_;

    // Insertion-ordered by id.
    QList<QString> order_;
    QMap<QString, Source> sources_;
    QList<QMetaObject::Connection> captureSubscriptions_;
    QTimer refreshTimer_;
    bool initialLoading_ = true;
    bool loading_ = false;
    bool sideEffectsDisposed_ = false;
    bool firstTileFocused_ = false;
    int lastTabIndex_ = 0;
    std::optional<SourceType> loadingType_;
    QSet<SourceType> loadedTypes_;
    std::optional<Source> selectedSource_;
    std::optional<relvane::DesktopSource> result_;
};

// The tiles of one type, in columns of equal width, each cell 200 wide to 181 high.
class ScreenSelectGrid : public QWidget {
    Q_OBJECT
public:
    ScreenSelectGrid(int columns, int spacing, QWidget *parent = nullptr);
    void setSources(const QList<DesktopCapturer::Source> &sources, const std::optional<QString> &selectedId,
                    const std::function<void(const DesktopCapturer::Source &)> &onTap);
    QList<class ScreenSelectThumbnail *> tiles() const { return tiles_; }
    int columns() const { return columns_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    std::function<void(const DesktopCapturer::Source &)> tapHandler_;
    int columns_;
    int spacing_;
    QList<class ScreenSelectThumbnail *> tiles_;
};
