#pragma once

#include <QString>

#include <functional>

class MediaDownloader;

// What the viewers work with: the process-wide downloader and the user's downloads
// folder in the running application (defaults), the tests' own otherwise.
struct MediaViewerServices {
    MediaDownloader *downloader = nullptr;
    // Where saved media go; empty when the desktop names no such folder.
    std::function<QString()> downloadsFolder;

    static MediaViewerServices defaults();
    MediaDownloader &download() const;
};
