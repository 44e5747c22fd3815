#include "themes/material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include "data/logger/logger_repository.h"

namespace MaterialIcons {

namespace {

const QString kFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString kFamily = QStringLiteral("Material Icons");

}  // namespace

const QList<Entry> &table() {
    // Framework code point -> icon name (the framework's public icon list).
    static const QList<Entry> entries{
        {0xE043, "account_circle", false},
        {0xE092, "arrow_back", true},
        {0xE097, "arrow_downward", false},
        {0xE098, "arrow_drop_down", false},
        {0xE0A0, "arrow_upward", false},
        {0xE0B1, "attach_file", false},
        {0xE126, "call", false},
        {0xE127, "call_end", false},
        {0xE154, "messenger", false},
        {0xE155, "messenger_outline", false},
        {0xE156, "check", false},
        {0xE15F, "chevron_right", true},
        {0xE16A, "close", false},
        {0xE176, "code", false},
        {0xE1B0, "dark_mode", false},
        {0xE1B9, "delete", false},
        {0xE1BB, "delete_outline", false},
        {0xE1C7, "developer_mode", false},
        {0xE1F6, "done", false},
        {0xE1F7, "done_all", false},
        {0xE245, "expand_less", false},
        {0xE246, "expand_more", false},
        {0xE32D, "http", false},
        {0xE366, "language", false},
        {0xE3B3, "logout", false},
        {0xE3C3, "mail", false},
        {0xE3DC, "menu", false},
        {0xE3DE, "menu_open", false},
        {0xE3E1, "mic", false},
        {0xE3E5, "mic_off", false},
        {0xE431, "no_accounts", false},
        {0xE47A, "password", false},
        {0xE4A2, "phone", false},
        {0xE561, "screen_share", false},
        {0xE57F, "settings", false},
        {0xE5A7, "signal_cellular_alt", false},
        {0xE5A8, "signal_cellular_connected_no_internet_0_bar", false},
        {0xE608, "stop_screen_share", false},
        {0xE6BD, "visibility", false},
        {0xE6BE, "visibility_off", false},
        {0xEF1A, "call", false},                // call, outlined
        {0xEF9F, "dark_mode", false},           // outlined
        {0xEFB2, "desktop_windows", false},     // outlined
        {0xEFB6, "developer_mode", false},      // outlined
        {0xF019, "emoji_emotions", false},      // outlined
        {0xF11F, "image", false},               // outlined
        {0xF29B, "photo_camera", false},        // outlined
        {0xF344, "screen_share", false},        // outlined
        {0xF36E, "settings", false},            // outlined
        {0xF379, "shield", false},              // outlined
        {0xF4D1, "window", false},              // outlined
        {0xF51A, "access_time", false},         // rounded
        {0xF572, "arrow_back", true},           // rounded
        {0xF602, "call_end", false},            // rounded
        {0xF608, "call", false},                // rounded
        {0xF636, "check", false},               // rounded
        {0xF647, "close", false},               // rounded
        {0xF6D2, "done_all", false},            // rounded
        {0xF6D4, "done", false},                // rounded
        {0xF8BB, "mic_none", false},            // rounded
        {0xF0028, "notifications_off", false},  // rounded
        {0xF0056, "pause", false},              // rounded
        {0xF00A0, "play_arrow", false},         // rounded
        {0xF00C9, "push_pin", false},           // rounded
        {0xF012B, "schedule", false},           // rounded
        {0xF052C, "key_off", false},
        {0xF07C4, "signal_cellular_alt_1_bar", false},
        {0xF07C5, "signal_cellular_alt_2_bar", false},
    };
    return entries;
}

namespace {

const QHash<char32_t, const Entry *> &index() {
    static const QHash<char32_t, const Entry *> byCodePoint = [] {
        QHash<char32_t, const Entry *> map;
        for (const Entry &entry : table()) {
            map.insert(entry.codePoint, &entry);
        }
        return map;
    }();
    return byCodePoint;
}

}  // namespace

QString nameFor(char32_t codePoint) {
    const Entry *entry = index().value(codePoint, nullptr);
    return entry != nullptr ? QString::fromLatin1(entry->name) : QString();
}

bool mirrorsInRtl(char32_t codePoint) {
    const Entry *entry = index().value(codePoint, nullptr);
    return entry != nullptr && entry->mirrorsInRtl;
}

bool ensureFontLoaded() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(kFamily)) {
            return true;
        }
        if (QFile::exists(kFontFile) && QFontDatabase::addApplicationFont(kFontFile) >= 0) {
            return true;
        }
        LoggerRepository::instance().warning(QStringLiteral("Material icon font not found at ") + kFontFile);
        return false;
    }();
    return loaded;
}

QString fontFamily() {
    return kFamily;
}

QFont font(qreal pixelSize) {
    ensureFontLoaded();
    QFont f(kFamily);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setStyleStrategy(QFont::NoFontMerging);  // never draw a name in another font
    return f;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, bool mirrored) {
    if (name.isEmpty() || !ensureFontLoaded()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(qMin(rect.width(), rect.height())));
    painter.setPen(color);
    if (mirrored) {
        painter.translate(rect.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio, bool mirrored) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(painter, QRectF(0, 0, size, size), name, color, mirrored);
    return pm;
}

QIcon icon(const QString &name, const QColor &color, int size) {
    QIcon result;
    result.addPixmap(pixmap(name, size, color, 1.0));
    result.addPixmap(pixmap(name, size, color, 2.0));
    return result;
}

QIcon icon(char32_t codePoint, const QColor &color, int size, Qt::LayoutDirection direction) {
    const bool mirrored = direction == Qt::RightToLeft && mirrorsInRtl(codePoint);
    QIcon result;
    result.addPixmap(pixmap(nameFor(codePoint), size, color, 1.0, mirrored));
    result.addPixmap(pixmap(nameFor(codePoint), size, color, 2.0, mirrored));
    return result;
}

}  // namespace MaterialIcons
