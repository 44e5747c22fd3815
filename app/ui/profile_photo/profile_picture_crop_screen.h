#pragma once

#include <QByteArray>
#include <QDialog>

#include <functional>

class CropArea;
class QPushButton;
class QToolButton;

// The full-window page that crops a picked picture to a square. It closes through the
// global navigator with the JPEG bytes of the crop, or with nothing when cancelled.
class ProfilePictureCropScreen : public QDialog {
    Q_OBJECT
public:
    explicit ProfilePictureCropScreen(const QByteArray &imageBytes, QWidget *parent = nullptr);

    CropArea *cropArea() const { return area_; }
    QPushButton *applyButton() const { return apply_; }
    bool busy() const { return busy_; }

    // Crops, encodes and closes with the bytes; an empty encoding shows an error.
    void apply();

    // Encoding step; tests replace it to make it fail.
    std::function<QByteArray(const QImage &)> encoder;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setBusy(bool busy);
    void showError(const QString &message);

    CropArea *area_ = nullptr;
    QToolButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *apply_ = nullptr;
    bool busy_ = false;
};
