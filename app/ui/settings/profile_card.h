#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProfilePhotoCircle;
class QPushButton;
class QToolButton;

// The signed-in client's card on the settings screen: the picture (or the name's first
// letter), the name, the e-mail address and the way to change the picture. The page form
// lays it out in a row with a camera button on the picture; the compact form centres it.
class ProfileCard : public QWidget {
    Q_OBJECT
public:
    struct Data {
        QString name;
        QString email;
        std::optional<QString> pictureUrl;
        bool uploading = false;
    };
    ProfileCard(bool compact, const Data &data, std::function<void()> refreshClient, QWidget *parent = nullptr);

    ProfilePhotoCircle *photo() const { return photo_; }
    QPushButton *changePhotoButton() const { return change_; }
    QToolButton *cameraButton() const { return camera_; }  // page form only

Q_SIGNALS:
    void changePhoto();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildAvatar(const Data &data, std::function<void()> refreshClient);

    bool compact_;
    ProfilePhotoCircle *photo_ = nullptr;
    QPushButton *change_ = nullptr;
    QToolButton *camera_ = nullptr;
};
