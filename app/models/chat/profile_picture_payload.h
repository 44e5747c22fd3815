#pragma once

#include <QJsonObject>
#include <QString>

// A stored picture: the upload's names and the address it is shown from.
struct ProfilePicturePayload {
    QString uploadedFileName;
    QString originalFileName;
    QString fileUrl;

    static ProfilePicturePayload fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const ProfilePicturePayload &) const = default;
};
