#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "ui/media_viewers/media_viewer_services.h"

class QWidget;

// Saving a viewed medium into the downloads folder as "<milliseconds since the epoch>"
// + `extension`: a copy of the file already on this machine when there is one, else of
// a fresh download of `url`. Shows "downloadedTo" with the path, "downloadFailed" on an
// error, or "storagePermissionDenied" without a downloads folder, while `context` lives.
QCoro::Task<void> saveMediaToDownloads(QWidget *context, MediaViewerServices services, QString url, QString localCopy,
                                       QString extension);
