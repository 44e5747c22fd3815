#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One part of a multipart/form-data body as it arrived.
struct FormPart {
    QList<QPair<QByteArray, QByteArray>> headers;
    QString name;
    std::optional<QString> fileName;  // as written in the header, quoted-string escapes undone
    QByteArray contentType;
    QByteArray body;

    bool isFile() const { return fileName.has_value() || !contentType.isEmpty(); }
};

// Splits a multipart/form-data body; empty when the content type carries no boundary
// or the body does not follow it.
QList<FormPart> readMultipartForm(const QByteArray &contentType, const QByteArray &body);

// A parameter of a header value such as Content-Disposition ("name", "filename").
std::optional<QString> headerParameter(const QByteArray &value, const QByteArray &parameter);
