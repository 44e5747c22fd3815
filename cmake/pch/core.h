// Parsed once per group of targets (cmake/Precompiled.cmake): the Qt, coroutine and standard
// headers most files include. Only system headers here, so that a change to our own files
// never rebuilds it.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#if __has_include(<QCoro/QCoroTask>)
#include <QCoro/QCoroTask>
#endif
