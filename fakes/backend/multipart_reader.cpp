/*
 * Parses multipart/form-data bodies. readMultipartForm takes the boundary from the Content-Type
 * through headerParameter, then walks the body delimiter by delimiter and collects each part's
 * headers, name, optional file name, content type and raw bytes. A framing error returns an empty
 * list rather than the parts found so far.
 */
#include "multipart_reader.h"

namespace {

QByteArray boundaryOf(const QByteArray &contentType) {
    const std::optional<QString> boundary = headerParameter(contentType, "boundary");
    // A missing boundary gives an empty array, which readMultipartForm answers with no parts.
    return boundary ? boundary->toUtf8() : QByteArray();
}

}  // namespace

std::optional<QString> headerParameter(const QByteArray &value, const QByteArray &parameter) {
    // Walks "type; key=value; key="quoted \"value\"" honouring quotes, so that a ';'
    // inside a quoted value does not end it.
    qsizetype pos = value.indexOf(';');
    // Text before the first ';' (the media type) is never matched. Keys compare case-insensitively
    // and values are returned as written, so `form-data; name="a;b"` asked for "name" yields
    // "a;b".
    while (pos >= 0 && pos < value.size()) {
        ++pos;
        while (pos < value.size() && value[pos] == ' ') {
            ++pos;
        }
        const qsizetype eq = value.indexOf('=', pos);
        // A segment without '=' ends the search with nullopt, even if the wanted parameter comes
        // later.
        if (eq < 0) {
            return std::nullopt;
        }
        const QByteArray key = value.mid(pos, eq - pos).trimmed().toLower();
        pos = eq + 1;
        QByteArray parsed;
        if (pos < value.size() && value[pos] == '"') {
            ++pos;
            while (pos < value.size() && value[pos] != '"') {
                if (value[pos] == '\\' && pos + 1 < value.size()) {
                    ++pos;
                }
                parsed += value[pos];
                ++pos;
            }
            ++pos;  // closing quote
            // Anything between the closing quote and the next ';' is skipped.
            pos = value.indexOf(';', pos);
        } else {
            const qsizetype end = value.indexOf(';', pos);
            // An end of -1 makes mid take the rest of the value.
            parsed = value.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end;
        }
        if (key == parameter.toLower()) {
            return QString::fromUtf8(parsed);
        }
    }
    return std::nullopt;
}

QList<FormPart> readMultipartForm(const QByteArray &contentType, const QByteArray &body) {
    QList<FormPart> parts;
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) {
        return parts;
    }
    const QByteArray delimiter = "--" + boundary;
    // Preamble bytes before the first delimiter are ignored.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--" right after a delimiter ends parsing; anything after it is ignored.
        if (body.mid(pos, 2) == "--") {
            break;  // closing delimiter
        }
        if (body.mid(pos, 2) != "\r\n") {
            return {};
        }
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        // The CRLF before the next delimiter belongs to that delimiter, not to the part's body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (headerEnd < 0 || next < 0 || headerEnd > next) {
            return {};
        }
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon > 0) {
                part.headers.append({trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()});
            }
        }
        for (const auto &[key, value] : part.headers) {
            if (key.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                // A missing name becomes an empty string; fileName stays empty unless a filename
                // parameter is present.
                part.name = headerParameter(value, "name").value_or(QString());
                part.fileName = headerParameter(value, "filename");
            } else if (key.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            }
        }
        part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Skips the CRLF so that the search finds that same delimiter again.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}
