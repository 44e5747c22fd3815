/*
 * Checks the profile-picture path from picked bytes to upload-ready data: straight-alpha RGBA
 * compositing over white, the crop screen's square JPEG and its failure handling, the crop area's
 * clamping, the size-limited file read and the eviction of cached pictures by address. The crop
 * and encoding checks share knownImage(), whose three vertical bands let a pixel's column tell
 * which kind of transparency it came from. png() feeds that image in as a picked file arrives, and
 * near() compares lossy JPEG pixels channel by channel.
 */
#include <QBuffer>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>

#include "settings_fixture.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/snack_bar_host.h"
#include "ui/profile_photo/crop_area.h"
#include "ui/profile_photo/profile_image_cache.h"
#include "ui/profile_photo/profile_picture_crop_screen.h"
#include "ui/profile_photo/profile_picture_flow.h"
#include "ui/profile_photo/profile_picture_jpeg.h"

namespace {

TEST(ProfilePictureJpegTest, TransparencyIsCompositedOverWhiteFromStraightAlpha) {
    // Each case is one straight-alpha RGBA pixel, read as a 1 x 1 image, with the opaque RGB
    // expected after compositing; the half-transparent rows expect 127 where white shows through
    // about half.
    struct Case {
        const char *name;
        QByteArray rgba;
        QRgb expected;
    };
    const Case cases[] = {
        {"opaque pixel kept", QByteArray("\x10\x20\x30\xff", 4), qRgb(0x10, 0x20, 0x30)},
        {"transparent pixel is white", QByteArray("\x00\x00\x00\x00", 4), qRgb(255, 255, 255)},
        {"half-transparent black", QByteArray("\x00\x00\x00\x80", 4), qRgb(127, 127, 127)},
        {"half-transparent red", QByteArray("\xff\x00\x00\x80", 4), qRgb(255, 127, 127)},
    };
    for (const Case &c : cases) {
        const std::optional<QImage> rgb = ProfilePictureJpeg::compositeOverWhite(c.rgba, 1, 1);
        ASSERT_TRUE(rgb.has_value()) << c.name;
        EXPECT_EQ(rgb->pixel(0, 0), c.expected) << c.name;
    }
    // A 1 x 2 image needs 2 x 4 = 8 bytes, so 7 bytes is rejected rather than read short; an empty
    // buffer with zero size is rejected as well.
    EXPECT_FALSE(ProfilePictureJpeg::compositeOverWhite(QByteArray(7, '\0'), 1, 2).has_value());
    EXPECT_FALSE(ProfilePictureJpeg::compositeOverWhite(QByteArray(), 0, 0).has_value());
}

// 400 x 200, premultiplied as Qt paints: transparent, then a band of white at half
// opacity, then opaque red.
QImage knownImage() {
    // Columns 0-179 stay transparent, 180-249 are white at alpha 128 and 250-399 are opaque red.
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Source mode writes the fill colours as they are instead of blending them over the
    // transparent background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(180, 0, 70, 200), QColor(255, 255, 255, 128));
    painter.fillRect(QRect(250, 0, 150, 200), QColor(255, 0, 0));
    return image;
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares RGB only and ignores alpha, so JPEG drift within the tolerance on each channel still
// counts as equal.
bool near(QRgb actual, QRgb expected, int tolerance = 6) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

TEST(ProfilePictureCropTest, TheCropIsASquareJpegWithTransparencyOverWhite) {
    // Through PNG, as a picked file arrives, and straight from a premultiplied image.
    ProfilePictureCropScreen screen(png(knownImage()));
    // 5 % to 95 % of each side, squared around the centre: 180 x 180 at (110, 10).
    EXPECT_EQ(screen.cropArea()->cropRect(), QRectF(110, 10, 180, 180));
    screen.apply();
    const QByteArray jpeg = screen.property(GlobalNavigator::kResultProperty).toByteArray();
    ASSERT_FALSE(jpeg.isEmpty());
    const QImage out = QImage::fromData(jpeg, "JPEG");
    // The output keeps the crop's size, so output x maps to image x + 110: 20 gives 130
    // (transparent), 100 gives 210 (half-white band) and 170 gives 280 (red).
    ASSERT_EQ(out.size(), QSize(180, 180));
    EXPECT_TRUE(near(out.pixel(20, 90), qRgb(255, 255, 255))) << "transparent";
    // White at half opacity stays white; weighing premultiplied values again would give 191.
    EXPECT_TRUE(near(out.pixel(100, 90), qRgb(255, 255, 255))) << QColor(out.pixel(100, 90)).name().toStdString();
    EXPECT_TRUE(near(out.pixel(170, 90), qRgb(255, 0, 0), 30)) << "red";

    // Encoding the premultiplied image directly, without the PNG round trip, must give the same
    // white; x 215 lies in the half-white band.
    const QImage direct = QImage::fromData(ProfilePictureJpeg::encode(knownImage()), "JPEG");
    EXPECT_TRUE(near(direct.pixel(215, 100), qRgb(255, 255, 255)));
}

TEST(ProfilePictureCropTest, AFailedEncodingShowsTheErrorAndKeepsTheScreenOpen) {
    ProfilePictureCropScreen screen(png(knownImage()));
    screen.resize(600, 500);
    // An encoder returning empty bytes counts as a failure: no result is set, the screen is no
    // longer busy, Apply is enabled again and the snack bar shows the crop error text.
    screen.encoder = [](const QImage &) { return QByteArray(); };
    screen.apply();
    EXPECT_FALSE(screen.property(GlobalNavigator::kResultProperty).isValid());
    EXPECT_FALSE(screen.busy());
    EXPECT_TRUE(screen.applyButton()->isEnabled());
    SnackBarHost *host = SnackBarHost::of(&screen);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->currentSnackBar(), nullptr);
    EXPECT_EQ(host->currentSnackBar()->text(), FallbackTranslations::translate(QStringLiteral("profileCropError")));
}

TEST(ProfilePictureCropTest, TheCropStaysSquareInsideTheImageWhateverItIsGiven) {
    CropArea area(knownImage());
    // The requested rect is 600 wide and 40 tall and starts above the image near its right edge;
    // after clamping the crop must be square, at least kMinimumSide and inside 400 x 200.
    area.setCropRect(QRectF(380, -20, 600, 40));
    const QRectF crop = area.cropRect();
    EXPECT_EQ(crop.width(), crop.height());
    EXPECT_GE(crop.width(), CropArea::kMinimumSide);
    EXPECT_TRUE(QRectF(0, 0, 400, 200).contains(crop));
}

TEST(ProfilePictureFileTest, AFileIsReadOnlyUpToItsLimit) {
    QTemporaryDir dir;
    UiNotificationCubit notifications;
    QStringList shown;
    QObject::connect(&notifications, &CubitBase::stateChanged, [&] { shown << notifications.state().message; });
    const QString small = dir.filePath(QStringLiteral("small.png"));
    const QString large = dir.filePath(QStringLiteral("large.png"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // Sizes of 10, 2000 and 0 bytes fall below the 1000-byte limit used next, above it, and at
    // empty; the contents are not a real PNG, yet the small file still passes, so the read goes by
    // size and not by format.
    for (const auto &[path, size] : {std::pair{small, 10}, std::pair{large, 2000}, std::pair{empty, 0}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    LoggerRepository &logger = LoggerRepository::instance();
    EXPECT_EQ(ProfilePictureFlow::readImageBytes(small, notifications, logger, 1000)->size(), 10);
    EXPECT_TRUE(shown.isEmpty());
    for (const QString &path : {large, empty, dir.filePath(QStringLiteral("none"))}) {
        shown.clear();
        // Posting a known message first means the last recorded message can only be the failure
        // text if the read itself reported after it; the large, empty and missing files each must.
        notifications.notify(QStringLiteral("info"), QStringLiteral("before"));
        EXPECT_FALSE(ProfilePictureFlow::readImageBytes(path, notifications, logger, 1000).has_value())
            << path.toStdString();
        EXPECT_EQ(shown.last(), QStringLiteral("Unable to read the selected file")) << path.toStdString();
    }
}

TEST(ProfilePictureCacheTest, EvictionForgetsEachAddressOnce) {
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::green);
    const QString a = QStringLiteral("http://127.0.0.1:1/files/a");
    // The cache key is the address behind a profilePhoto: prefix; the assert confirms that
    // cached() finds the picture under that key.
    QPixmapCache::insert(QStringLiteral("profilePhoto:") + a, pixmap);
    ASSERT_FALSE(ProfileImageCache::instance().cached(a).isNull());
    // The same address is passed twice and must still end up evicted.
    testing_support::await(evictProfilePictureCaches(a, a));
    EXPECT_TRUE(ProfileImageCache::instance().cached(a).isNull());
}

}  // namespace
