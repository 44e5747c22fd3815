#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A client's picture in a circle of `radius`. Without an address, or when the picture
// cannot be loaded, the fallback widget shows instead; while it loads, a disc of the
// background colour. An address that fails asks once for the client record again
// (`refreshClient`), since a stored picture address may have gone stale.
class ProfilePhotoCircle : public QWidget {
    Q_OBJECT
public:
    ProfilePhotoCircle(qreal radius, std::optional<QString> imageUrl, QWidget *fallback, QColor backgroundColor,
                       QWidget *parent = nullptr);

    // What a failing address calls, once per address; empty: nothing.
    void setRefreshClient(std::function<void()> refresh) { refreshClient_ = std::move(refresh); }
    // A different address forgets the one already refreshed for.
    void setImageUrl(const std::optional<QString> &imageUrl);

    const std::optional<QString> &imageUrl() const { return imageUrl_; }
    bool showsFallback() const { return fallback_ != nullptr && fallback_->isVisible(); }
    bool showsPicture() const { return !picture_.isNull(); }
    QWidget *fallback() const { return fallback_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startLoad();
    void onLoaded(const QString &url, const QPixmap &pixmap);
    void showFallback(bool show);

    qreal radius_;
    std::optional<QString> imageUrl_;
    QPointer<QWidget> fallback_;
    QColor background_;
    QPixmap picture_;
    std::optional<QString> refreshedFor_;
    std::function<void()> refreshClient_;
};
