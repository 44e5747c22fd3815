#include "models/chat/profile_picture_payload.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {
constexpr const char *kRecord = "ProfilePicturePayload";
}

ProfilePicturePayload ProfilePicturePayload::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    return {requireText(json, QStringLiteral("uploadedFileName"), kRecord),
            requireText(json, QStringLiteral("originalFileName"), kRecord),
            requireText(json, QStringLiteral("fileUrl"), kRecord)};
}

QJsonObject ProfilePicturePayload::toJson() const {
    return {{QStringLiteral("uploadedFileName"), uploadedFileName},
            {QStringLiteral("originalFileName"), originalFileName},
            {QStringLiteral("fileUrl"), fileUrl}};
}

QString ProfilePicturePayload::toString() const {
    return TextForm::Builder(kRecord)
        .add("uploadedFileName", uploadedFileName)
        .add("originalFileName", originalFileName)
        .add("fileUrl", fileUrl)
        .str();
}
