#pragma once

#include <QString>

// The attachment kind the backend stores and the viewers switch on, by MIME type:
// "image", "video", "audio", "document" or "other" (case-sensitive).
QString resolveFileType(const QString &mimeType);

// The MIME type of a local file by its extension; empty when the extension is unknown.
QString mimeTypeForPath(const QString &path);
