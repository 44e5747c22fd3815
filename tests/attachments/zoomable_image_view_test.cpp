// The zoomable image view: which size a large photo is decoded at first, and that the
// picture it shows at rest is smooth and in the right place, whether freshly painted or
// copied from its cached rendering.
#include <gtest/gtest.h>

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include "event_loop.h"
#include "ui/media_viewers/image_levels.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace {

using testing_support::waitUntil;

// Soft gradients, circles and thin lines: fine detail without noise, so a smooth
// scaling of it is well defined and a misplaced or blocky one shows.
QImage picture(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 60, 160));
    gradient.setColorAt(1, QColor(240, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(QPointF((i * 173) % size.width(), (i * 97) % size.height()), 60, 40);
    }
    painter.setPen(QPen(Qt::white, 1));
    for (int x = 0; x < size.width(); x += 7) {
        painter.drawLine(x, 0, x + size.height() / 3, size.height());
    }
    return image;
}

// The mean difference of the colour channels, 0 to 255.
double meanDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        return 255;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

struct ScreenSizeCase {
    const char *name;
    QSize full;
    QSize box;
    QSize decoded;  // invalid: no separate first decode
};

class DecodeForScreen : public ::testing::TestWithParam<ScreenSizeCase> {};

TEST_P(DecodeForScreen, decodesALargePhotoAtTheHalvingThatFillsTheScreen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture(GetParam().full).save(path, "JPEG", 85));
    ASSERT_EQ(ImageLevels::shownSize(path), GetParam().full);
    const QImage first = ImageLevels::decodeForScreen(path, GetParam().full, GetParam().box);
    EXPECT_EQ(first.isNull() ? QSize() : first.size(), GetParam().decoded);
    if (!first.isNull()) {
        EXPECT_EQ(first.format(), QImage::Format_RGB32) << "drawn without a conversion";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, DecodeForScreen,
    ::testing::Values(ScreenSizeCase{"photoOnALaptopScreen", {4000, 3000}, {1280, 800}, {1000, 750}},
                      ScreenSizeCase{"photoOnASmallWindow", {4000, 3000}, {640, 480}, {500, 375}},
                      ScreenSizeCase{"portraitPhoto", {1200, 3200}, {1280, 800}, {300, 800}},
                      ScreenSizeCase{"noHalvingIsLargeEnough", {2400, 1600}, {1920, 1080}, {}},
                      ScreenSizeCase{"pictureSmallerThanTheScreen", {800, 600}, {1280, 800}, {}}),
    [](const ::testing::TestParamInfo<ScreenSizeCase> &param) { return std::string(param.param.name); });

// The view scales from halved copies with a bilinear filter, a whole-image scaling
// averages boxes: the two differ by about 3 on this picture; a blocky (fast) transform
// differs by 10 or more.
constexpr double kSmooth = 6.0;

class ZoomableImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(source.save(path));
    }
    // A view of the picture, fully loaded and at rest.
    std::unique_ptr<ZoomableImageView> open() {
        auto view = std::make_unique<ZoomableImageView>();
        view->resize(600, 450);
        view->setFile(path);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->isFullyLoaded() && view->isSettled(); }));
        return view;
    }
    // What a smooth scaling of the whole picture shows where the view shows its part.
    QImage reference(const ZoomableImageView &view) const {
        const qreal scale = std::min(600.0 / source.width(), 450.0 / source.height()) * view.zoom();
        const QImage scaled = source.scaled(source.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage shown(view.size(), QImage::Format_RGB32);
        shown.fill(Qt::black);
        QPainter painter(&shown);
        const QPointF centre = QRectF(view.rect()).center() + view.offset();
        painter.drawImage(centre - QPointF(scaled.width() / 2.0, scaled.height() / 2.0), scaled);
        return shown;
    }

    QTemporaryDir dir;
    QString path;
    QImage source = picture(QSize(1800, 1350));
};

TEST_F(ZoomableImageViewTest, atRestTheViewShowsASmoothScalingInTheRightPlaceFittedZoomedAndPanned) {
    const std::unique_ptr<ZoomableImageView> view = open();
    EXPECT_LT(meanDifference(view->grab().toImage(), reference(*view)), kSmooth) << "fitted";

    view->zoomBy(1.25 * 1.25 * 1.25, QPointF(400, 150));
    ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
    EXPECT_LT(meanDifference(view->grab().toImage(), reference(*view)), kSmooth) << "zoomed";

    // A short pan at rest is copied from the cached rendering at once.
    ASSERT_TRUE(waitUntil([&] { return view->hasCachedPicture(); }));
    view->panBy(QPointF(-60, 35));
    EXPECT_LT(meanDifference(view->grab().toImage(), reference(*view)), kSmooth) << "panned a little";

    // A long one is rendered anew once the view settles.
    view->panBy(QPointF(400, -300));
    ASSERT_TRUE(waitUntil([&] { return view->isSettled(); }));
    EXPECT_LT(meanDifference(view->grab().toImage(), reference(*view)), kSmooth) << "panned far";
}

TEST_F(ZoomableImageViewTest, aFileThatIsNoImageShowsTheBrokenImageIcon) {
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    ZoomableImageView view;
    view.resize(300, 200);
    view.setFile(text);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isBroken(); }));
    EXPECT_FALSE(view.hasImage());
}

}  // namespace
