/*
 * Reads the predefined backend URLs from the loaded .env settings and checks a typed base URL. The
 * typed URL is parsed strictly and needs a scheme and a host; it passes as https, or as http when
 * the host is loopback.
 */
#include "screens/developer_options/api_endpoints.h"

#include <QHostAddress>
#include <QUrl>

#include "utils/dot_env.h"

namespace ApiEndpoints {

QList<Predefined> predefined() {
    static const std::pair<const char *, const char *> kKeys[] = {
        {"developerProduction", "API_URL_PRODUCTION"},
        {"developerTesting", "API_URL_TESTING"},
        {"developerTunnel", "API_URL_TUNNEL"},
    };
    QList<Predefined> out;
    if (!DotEnv::instance().isInitialized()) {
        return out;
    }
    for (const auto &[label, key] : kKeys) {
        const QString url = DotEnv::instance().get(QString::fromLatin1(key)).trimmed();
        if (!url.isEmpty()) {
            out.append({QString::fromLatin1(label), url});
        }
    }
    return out;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

CustomUrlError checkCustomUrl(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return CustomUrlError::invalid;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return CustomUrlError::invalid;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) {
        return CustomUrlError::none;
    }
    if (scheme == QStringLiteral("http") && isLoopbackHost(url.host())) {
        return CustomUrlError::none;
    }
    return CustomUrlError::insecure;
}

}  // namespace ApiEndpoints
