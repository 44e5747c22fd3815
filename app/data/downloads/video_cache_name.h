#pragma once

#include <QString>

// The cache file of a video: "video_cache_" + the SHA-256 of the URL in lower-case hex +
// an extension chosen from the content type a HEAD request reported (empty when it
// failed), else from the URL's path, else ".mp4".
namespace VideoCacheName {

QString extensionFor(const QString &contentType, const QString &url);
QString fileName(const QString &url, const QString &contentType);

// The User-Agent header sent for videos (some hosts refuse unknown clients).
QByteArray userAgent();

}  // namespace VideoCacheName
