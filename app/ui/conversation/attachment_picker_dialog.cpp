/*
 * Builds the attach dialog: a title row with a close button, then one text-style button per kind.
 * Clicking a kind's button stores that kind in chosen_ and accepts the dialog; the close button
 * rejects it and leaves chosen_ empty. The static helpers map a kind to the file dialog's name
 * filter, its start folder, the extensions named in the log and a type name, so a caller runs the
 * dialog, reads chosen() after acceptance and then sets up the file dialog from these.
 */
#include "ui/conversation/attachment_picker_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "platform/desktop/file_dialog_folders.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

AttachmentPickerDialog::AttachmentPickerDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("attachmentPicker"));
    setWindowTitle(t(this, QStringLiteral("attachFile")));
    const AppTheme &theme = currentTheme(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(t(this, QStringLiteral("attachFile")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("attachmentPickerClose"));
    close->setAutoRaise(true);
    close->setAccessibleName(t(this, QStringLiteral("close")));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), theme.colorScheme.onSurface, 20));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    // Each row's title key serves three purposes: it is the translation key of the button's first
    // line, the suffix of its object name (for example "attach_photo") and the way the row is
    // looked up; the subtitle key gives the second line.
    const struct {
        Kind kind;
        const char *icon;
        const char *title;
        const char *subtitle;
    } rows[] = {{Kind::document, "insert_drive_file", "document", "documentSubtitle"},
                {Kind::photo, "image", "photo", "photoSubtitle"},
                {Kind::video, "videocam", "video", "videoSubtitle"}};
    for (const auto &row : rows) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("attach_") + QLatin1String(row.title));
        button->setProperty("variant", QStringLiteral("text"));
        button->setIcon(MaterialIcons::icon(QLatin1String(row.icon), theme.colorScheme.primary, 24));
        button->setIconSize(QSize(24, 24));
        // The newline makes a two-line button, with the title above the subtitle, and the style
        // sheet aligns both lines to the left.
        button->setText(t(this, QLatin1String(row.title)) + u'\n' + t(this, QLatin1String(row.subtitle)));
        button->setStyleSheet(QStringLiteral("text-align:left;padding:10px 12px;"));
        button->setMinimumWidth(320);
        // The kind is copied into a local, so the lambda holds the value itself and not a
        // reference into the rows array, which ends with the constructor.
        const Kind kind = row.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] {
            chosen_ = kind;
            accept();
        });
        layout->addWidget(button);
    }
}

QString AttachmentPickerDialog::nameFilter(Kind kind) {
    switch (kind) {
        case Kind::document:
            return QStringLiteral("Documents (*.pdf *.docx *.mp3 *.txt *.zip *.wav *.ogg)");
        case Kind::photo:
            return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.heic)");
        case Kind::video:
            return QStringLiteral("Videos (*.mp4 *.mov *.mkv *.webm *.avi *.m4v)");
    }
    // Every enumerator returns inside the switch, so this line is reached only by a value outside
    // the enum.
    return {};
}

QString AttachmentPickerDialog::startFolder(Kind kind) {
    switch (kind) {
        case Kind::photo:
            return FileDialogFolders::startFolder(FileDialogFolders::Kind::images);
        case Kind::video:
            return FileDialogFolders::startFolder(FileDialogFolders::Kind::videos);
        case Kind::document:
            // Documents leave the switch and share the final return, which opens the documents
            // folder.
            break;
    }
    return FileDialogFolders::startFolder(FileDialogFolders::Kind::documents);
}

QStringList AttachmentPickerDialog::loggedExtensions(Kind kind) {
    switch (kind) {
        case Kind::document:
            return {QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("mp3"), QStringLiteral("txt"),
                    QStringLiteral("zip"), QStringLiteral("wav"),  QStringLiteral("ogg")};
        case Kind::photo:
            // This list is narrower than the photo name filter: three extensions against nine,
            // just as video logs one of its six.
            return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
        case Kind::video:
            return {QStringLiteral("mp4")};
    }
    return {};
}

QString AttachmentPickerDialog::typeName(Kind kind) {
    switch (kind) {
        case Kind::document:
            // The document kind is reported as "custom", not as "document".
            return QStringLiteral("custom");
        case Kind::photo:
            return QStringLiteral("image");
        case Kind::video:
            return QStringLiteral("video");
    }
    return {};
}
