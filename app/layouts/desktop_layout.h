#pragma once

#include <QPointer>
#include <QWidget>

#include "layouts/desktop_layout_services.h"

class ActiveCallBar;
class DesktopHeader;
class DesktopSessionBootstrap;
class DesktopSidebar;
class DesktopSessionSteps;
class QVariantAnimation;

// The frame of the signed-in area: the header, the permission prompts, the collapsible
// sidebar (220 wide, 64 collapsed), the live-call bar and the routed screen. Opening it
// starts the session's work (DesktopSessionSteps) once the first frame is up.
class DesktopLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 220;
    static constexpr int kCollapsedWidth = 64;
    static constexpr int kAnimationMs = 220;

    DesktopLayout(QWidget *child, DesktopLayoutServices services, QWidget *parent = nullptr);
    ~DesktopLayout() override;

    bool isCollapsed() const { return collapsed_; }
    void toggleCollapsed();

    // 1 on "/call" and below it, else 0.
    static int selectedIndexFor(const QString &path);
    static bool isOnSettings(const QString &path);

    DesktopHeader *header() const { return header_; }
    DesktopSidebar *sidebar() const { return sidebar_; }
    QWidget *sidebarBox() const { return sidebarBox_; }
    ActiveCallBar *callBar() const { return callBar_; }
    DesktopSessionBootstrap *sessionBootstrap() const { return bootstrap_; }
    DesktopSessionSteps *sessionSteps() const { return steps_; }
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void navigate(int index);
    void openSettings();
    void refreshSelection();
    void refreshAuth();
    void refreshChat();
    void refreshCall();

    DesktopLayoutServices services_;
    bool collapsed_ = false;
    DesktopHeader *header_ = nullptr;
    DesktopSessionBootstrap *bootstrap_ = nullptr;
    QWidget *sidebarBox_ = nullptr;
    DesktopSidebar *sidebar_ = nullptr;
    ActiveCallBar *callBar_ = nullptr;
    QPointer<QWidget> child_;
    DesktopSessionSteps *steps_ = nullptr;
    QVariantAnimation *widthAnimation_ = nullptr;
    qint64 unread_ = -1;
};
