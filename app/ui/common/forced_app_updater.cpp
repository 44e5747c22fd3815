/*
 * A plain container that shows the given child, if any, edge to edge in a vertical layout with no
 * margins.
 */
#include "ui/common/forced_app_updater.h"

#include <QVBoxLayout>

ForcedAppUpdater::ForcedAppUpdater(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forcedAppUpdater"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}
