#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

// The attach dialog: document, photo or video. Choosing a row closes it with that kind.
class AttachmentPickerDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { document, photo, video };

    explicit AttachmentPickerDialog(QWidget *parent = nullptr);
    std::optional<Kind> chosen() const { return chosen_; }

    // The file dialog's name filter of a kind; documents are limited to their extensions,
    // photos and videos to the image and video types.
    static QString nameFilter(Kind kind);
    // Where the file dialog of a kind opens: the folder last picked from, else the user's
    // pictures, videos or documents.
    static QString startFolder(Kind kind);
    // The extensions the log line names for a kind.
    static QStringList loggedExtensions(Kind kind);
    static QString typeName(Kind kind);

private:
    std::optional<Kind> chosen_;
};
