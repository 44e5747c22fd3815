#pragma once

#include <QWidget>

// Holds the screen's content unchanged. The update check it stands for has nothing to
// do on this platform: updates come with the system's packages.
class ForcedAppUpdater : public QWidget {
    Q_OBJECT
public:
    explicit ForcedAppUpdater(QWidget *child = nullptr, QWidget *parent = nullptr);
};
