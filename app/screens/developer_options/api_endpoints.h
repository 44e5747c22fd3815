#pragma once

#include <QList>
#include <QString>

#include <optional>

// The backends a developer can switch to, and the rule for a typed base URL.
namespace ApiEndpoints {

struct Predefined {
    QString labelKey;
    QString url;
};

// Production, testing and a developer tunnel, from "API_URL_PRODUCTION",
// "API_URL_TESTING" and "API_URL_TUNNEL" of ".env", in that order; a key the file
// lacks (or an unloaded file) leaves its entry out.
QList<Predefined> predefined();

enum class CustomUrlError { none, invalid, insecure };

// A custom base URL needs a scheme and a host, and https unless the host is this
// machine (a loopback address or "localhost"). The text is trimmed first.
CustomUrlError checkCustomUrl(const QString &text);
bool isLoopbackHost(const QString &host);

}  // namespace ApiEndpoints
