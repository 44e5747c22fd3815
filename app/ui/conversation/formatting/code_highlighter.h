#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A small highlighter for the code people paste most into chats: shell, Python,
// JavaScript/TypeScript, JSON, C/C++, Java, SQL, YAML and HTML/XML. It yields flat
// tokens named with the class names of the common highlighting style sheets ("keyword",
// "string", "comment", ...), so any such style table colours them. Other languages, and
// a block without a language, stay plain text.
namespace CodeHighlighter {

struct Token {
    int start = 0;
    int length = 0;
    QString className;

    bool operator==(const Token &) const = default;
};

// Whether the language name (any letter case, common aliases) has a grammar here.
bool knowsLanguage(const QString &language);
// Tokens in text order, never overlapping; text between them is plain.
QList<Token> highlight(const QString &code, const QString &language);

}  // namespace CodeHighlighter

// One entry of a style table: what a class name looks like.
struct CodeStyle {
    std::optional<QColor> color;
    std::optional<QColor> background;
    bool bold = false;
    bool italic = false;
};

// A style table: class name to style, with the "root" entry giving the block's own text
// and background colours.
struct CodeTheme {
    QHash<QString, CodeStyle> styles;

    const CodeStyle *find(const QString &className) const;
    std::optional<QColor> rootColor() const;
    std::optional<QColor> rootBackground() const;

    static const CodeTheme &atomOneDark();  // the dark theme's table
    static const CodeTheme &github();       // the light theme's table
};
