/*
 * Turns a code block and its language name into highlighting tokens, each an offset, a length and
 * a class name, with text between tokens left unstyled. Language names map, case-insensitively, to
 * small hand-written grammars; the scanner makes one left-to-right pass and at each position
 * tries, in a fixed order, YAML keys, comments, preprocessor lines, strings, shell variables,
 * decorators, numbers and names, advancing one character when nothing matches. Markup languages
 * take a separate pass for comments, declarations, tags and entities. Two colour themes map the
 * same class names to colours and font styles, with a "root" entry for the block's own colours.
 */
#include "ui/conversation/formatting/code_highlighter.h"

#include <QSet>

namespace CodeHighlighter {

namespace {

// Selects a grammar's extra rules: JSON keys, YAML keys at line starts, or the whole markup
// scanner.
enum class Special { none, json, yaml, markup };

// Describes one language for the scanner; empty lists and sets simply turn that construct off.
struct Grammar {
    QStringList lineComments;
    QList<std::pair<QString, QString>> blockComments;
    // Each character here opens a string closed by the same character.
    QString quotes;
    // A quote character repeated three times opens a string closed by the same three.
    bool tripleQuotes = false;
    bool hashCommentNeedsSpace = false;  // shell: "#" starts a comment only after blank or at line start
    bool preprocessor = false;           // C: "#" as the first thing on a line
    bool decorators = false;             // "@name"
    bool shellVariables = false;         // "$name", "${...}"
    bool caseInsensitive = false;        // SQL keywords
    // Word lists looked up in this order of precedence: keywords, literals, types, built-ins; a
    // word in none of them gets no token.
    QSet<QString> keywords, literals, builtIns, types;
    // Words after which the next name, wherever it comes, is classed "title".
    QSet<QString> titleAfter;  // the next name is a declaration's name
    Special special = Special::none;
};

// Splits a space-separated list into a set; repeated or extra spaces are skipped.
QSet<QString> words(const char *list) {
    QSet<QString> set;
    for (const QString &word : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) {
        set.insert(word);
    }
    return set;
}

Grammar shell() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    g.hashCommentNeedsSpace = true;
    g.quotes = QStringLiteral("\"'");
    g.shellVariables = true;
    g.keywords = words(
        "if then else elif fi for while until in do done case esac function select return local export "
        "readonly declare unset shift break continue exit");
    g.literals = words("true false");
    // Common commands are classed as built-ins, so a command name is coloured wherever it appears
    // as a word.
    g.builtIns = words(
        "echo cd pwd printf read source alias eval exec test set trap wait kill sudo cat grep sed awk "
        "ls cp mv rm mkdir chmod chown curl wget git apt apt-get pip npm make cmake tar ssh");
    g.titleAfter = words("function");
    return g;
}

Grammar python() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    g.quotes = QStringLiteral("\"'");
    g.tripleQuotes = true;
    g.decorators = true;
    g.keywords = words(
        "and as assert async await break class continue def del elif else except finally for from "
        "global if import in is lambda nonlocal not or pass raise return try while with yield match case");
    g.literals = words("True False None");
    g.builtIns = words(
        "print len range open int str float list dict set tuple bool type isinstance super object "
        "enumerate zip map filter sorted sum min max abs any all repr input self");
    g.titleAfter = words("def class");
    return g;
}

Grammar javascript() {
    Grammar g;
    g.lineComments = {QStringLiteral("//")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    // The backtick opens a template string, which stringEnd lets span lines.
    g.quotes = QStringLiteral("\"'`");
    g.decorators = true;
    g.keywords = words(
        "var let const function return if else for while do switch case default break continue new "
        "delete typeof instanceof in of class extends super import export from as async await yield "
        "try catch finally throw this static get set interface type enum implements private public "
        "protected readonly declare namespace abstract keyof");
    g.literals = words("true false null undefined NaN Infinity");
    g.builtIns = words(
        "console window document Math JSON Object Array String Number Boolean Promise Map Set Date "
        "Error RegExp Symbol require module process setTimeout setInterval fetch");
    g.types = words("string number boolean any void never unknown object bigint");
    g.titleAfter = words("function class interface type enum");
    return g;
}

Grammar json() {
    Grammar g;
    // Only double quotes open strings; a string followed by a colon becomes a key (see step).
    g.quotes = QStringLiteral("\"");
    g.literals = words("true false null");
    g.special = Special::json;
    return g;
}

Grammar cFamily() {
    Grammar g;
    g.lineComments = {QStringLiteral("//")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    g.quotes = QStringLiteral("\"'");
    g.preprocessor = true;
    g.keywords = words(
        "auto break case catch class const constexpr continue default delete do else enum explicit "
        "extern for friend goto if inline mutable namespace new noexcept operator private protected "
        "public register return sizeof static static_cast dynamic_cast reinterpret_cast const_cast "
        "struct switch template this throw try typedef typename union using virtual volatile while "
        "override final co_await co_return co_yield concept requires");
    g.literals = words("true false nullptr NULL");
    g.types = words(
        "int char short long float double void bool unsigned signed size_t int8_t int16_t int32_t "
        "int64_t uint8_t uint16_t uint32_t uint64_t wchar_t char16_t char32_t");
    g.builtIns = words("std printf malloc free memcpy strlen cout cin endl vector string map unique_ptr shared_ptr");
    g.titleAfter = words("class struct enum namespace");
    return g;
}

Grammar java() {
    // Starts from the C grammar to keep its comments and quotes, then replaces everything that
    // differs.
    Grammar g = cFamily();
    g.preprocessor = false;
    g.decorators = true;
    g.keywords = words(
        "abstract assert break case catch class continue default do else enum extends final finally "
        "for if implements import instanceof interface native new package private protected public "
        "return static strictfp super switch synchronized this throw throws transient try volatile "
        "while var record sealed permits yield");
    g.literals = words("true false null");
    g.types = words("int char short long float double void boolean byte");
    g.builtIns = words("String System Object Integer Long Double List Map Set ArrayList HashMap Math Exception");
    g.titleAfter = words("class interface enum record");
    return g;
}

Grammar sql() {
    Grammar g;
    g.lineComments = {QStringLiteral("--")};
    g.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    g.quotes = QStringLiteral("'\"`");
    // Words are lower-cased before lookup, so these lists must be lower case; "SELECT" and
    // "select" match alike.
    g.caseInsensitive = true;
    g.keywords = words(
        "select from where insert into values update set delete create table drop alter add column "
        "index view join inner left right outer full on as and or not in is like between group by "
        "order having limit offset union all distinct case when then else end primary key foreign "
        "references default unique exists begin commit rollback transaction with returning asc desc");
    g.literals = words("null true false");
    g.types = words(
        "int integer bigint smallint text varchar char boolean date timestamp real float double numeric "
        "decimal blob serial");
    g.builtIns = words("count sum avg min max coalesce now lower upper length cast");
    return g;
}

Grammar yaml() {
    Grammar g;
    g.lineComments = {QStringLiteral("#")};
    g.hashCommentNeedsSpace = true;
    g.quotes = QStringLiteral("\"'");
    g.literals = words("true false null yes no on off ~");
    g.special = Special::yaml;
    return g;
}

Grammar markup() {
    Grammar g;
    // Only the special kind matters: run hands markup to scanMarkup and never looks at the other
    // fields.
    g.special = Special::markup;
    return g;
}

const Grammar *grammarFor(const QString &language) {
    // Built once on first use; each alias gets its own copy of the grammar, and the table is never
    // changed afterwards, so returned pointers stay valid.
    static const QHash<QString, Grammar> grammars = [] {
        QHash<QString, Grammar> table;
        const auto add = [&](const char *names, const Grammar &grammar) {
            for (const QString &name : words(names)) {
                table.insert(name, grammar);
            }
        };
        add("sh bash shell zsh console", shell());
        add("python py python3", python());
        add("javascript js jsx mjs typescript ts tsx", javascript());
        add("json jsonc", json());
        add("c cpp c++ cc cxx h hpp hh", cFamily());
        add("java", java());
        add("sql sqlite postgresql mysql", sql());
        add("yaml yml", yaml());
        add("html xml xhtml svg htm", markup());
        return table;
    }();
    // Names are lower-cased, so "Python" and "PY" find the Python grammar; an unknown name gives
    // nullptr.
    const auto it = grammars.constFind(language.toLower());
    return it == grammars.cend() ? nullptr : &*it;
}

bool isNameStart(QChar c) {
    // "$" counts as part of a name in every grammar, so a JavaScript "$el" is one word.
    return c.isLetter() || c == u'_' || c == u'$';
}
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

class Scanner {
public:
    // Keeps references to the code and grammar, which must outlive the scanner.
    Scanner(const QString &code, const Grammar &grammar) : s_(code), g_(grammar) {}

    QList<Token> run() {
        if (g_.special == Special::markup) {
            scanMarkup();
            return tokens_;
        }
        // step always advances i_ by at least one character, so the loop ends.
        while (i_ < s_.size()) {
            step();
        }
        return tokens_;
    }

private:
    void emitToken(qsizetype start, qsizetype end, const QString &className) {
        // Empty ranges, such as a tag name missing after "</", produce no token.
        if (end > start) {
            tokens_.append({int(start), int(end - start), className});
        }
    }
    // Index of the newline ending the line at `from`, or the text's end; tokens ending here leave
    // the newline out.
    qsizetype lineEnd(qsizetype from) const {
        const qsizetype end = s_.indexOf(u'\n', from);
        return end < 0 ? s_.size() : end;
    }
    // True also at the very start of the text, since the backward scan then runs off the front.
    bool atLineStart(qsizetype at) const {  // only blanks before it on its line
        for (qsizetype k = at - 1; k >= 0 && s_[k] != u'\n'; --k) {
            if (s_[k] != u' ' && s_[k] != u'\t') {
                return false;
            }
        }
        return true;
    }
    qsizetype stringEnd(qsizetype from, const QString &quote) const {
        // Scanning starts after the opening quote, which may be three characters long.
        qsizetype k = from + quote.size();
        while (k < s_.size()) {
            if (s_[k] == u'\\') {
                // A backslash skips the next character, so 'it\'s' ends at the last quote; a
                // backslash as the last character lands past the end and ends the loop.
                k += 2;
                continue;
            }
            if (s_.mid(k, quote.size()) == quote) {
                return k + quote.size();
            }
            // Single-quote and double-quote strings stop at an unclosed line's newline, left out
            // of the token; triple-quoted and backtick strings run on to their closer or the end
            // of the text.
            if (quote.size() == 1 && s_[k] == u'\n' && quote != QStringLiteral("`")) {
                return k;  // an unclosed string ends with its line
            }
            ++k;
        }
        return s_.size();
    }

    void step() {
        // The order of the checks below decides overlaps: a quote inside a comment never starts a
        // string, and a "#" is a comment before it can be a preprocessor line.
        const QChar c = s_[i_];
        // Tried at every position with only blanks before it on its line; a false return falls
        // through to the usual rules.
        if (g_.special == Special::yaml && atLineStart(i_) && scanYamlKey()) {
            return;
        }
        for (const auto &[open, close] : g_.blockComments) {
            if (s_.mid(i_, open.size()) == open) {
                // An unclosed block comment runs to the end of the text.
                const qsizetype end = s_.indexOf(close, i_ + open.size());
                const qsizetype stop = end < 0 ? s_.size() : end + close.size();
                emitToken(i_, stop, QStringLiteral("comment"));
                i_ = stop;
                return;
            }
        }
        for (const QString &marker : g_.lineComments) {
            // In shell and YAML, "a#b" is not a comment, while "a #b" and a "#" at a line start
            // are.
            if (s_.mid(i_, marker.size()) == marker && (!g_.hashCommentNeedsSpace || i_ == 0 || s_[i_ - 1].isSpace())) {
                // A "#!" first line is classed "meta" in every grammar whose line comment is "#".
                if (marker == u"#" && i_ == 0 && s_.startsWith(u"#!")) {
                    emitToken(i_, lineEnd(i_), QStringLiteral("meta"));
                } else {
                    emitToken(i_, lineEnd(i_), QStringLiteral("comment"));
                }
                i_ = lineEnd(i_);
                return;
            }
        }
        // Only blanks may come before the "#", so an indented "#include" is still a preprocessor
        // line.
        if (g_.preprocessor && c == u'#' && atLineStart(i_)) {
            emitToken(i_, lineEnd(i_), QStringLiteral("meta"));
            i_ = lineEnd(i_);
            return;
        }
        if (g_.quotes.contains(c)) {
            QString quote(c);
            // In Python, '"""' opens a triple-quoted string while '""' is an empty
            // one-character-quoted string.
            if (g_.tripleQuotes && s_.mid(i_, 3) == QString(3, c)) {
                quote = QString(3, c);
            }
            const qsizetype end = stringEnd(i_, quote);
            QString className = QStringLiteral("string");
            if (g_.special == Special::json) {
                qsizetype k = end;
                while (k < s_.size() && (s_[k] == u' ' || s_[k] == u'\t')) {
                    ++k;
                }
                // A JSON string followed by optional blanks and a colon is a key: in '"name" : 1'
                // the token for "name" is classed "attr".
                if (k < s_.size() && s_[k] == u':') {
                    className = QStringLiteral("attr");
                }
            }
            emitToken(i_, end, className);
            i_ = end;
            return;
        }
        if (g_.shellVariables && c == u'$' && i_ + 1 < s_.size()) {
            qsizetype k = i_ + 1;
            if (s_[k] == u'{') {
                const qsizetype close = s_.indexOf(u'}', k);
                // "${HOME}" runs to its closing brace; an unclosed "${" takes the rest of its
                // line.
                k = close < 0 ? lineEnd(k) : close + 1;
            } else {
                // The name stops at "$", so "$a$b" gives two variables.
                while (k < s_.size() && (isNamePart(s_[k]) && s_[k] != u'$')) {
                    ++k;
                }
                // When no name follows, one special or digit character makes the variable, as in
                // "$?", "$#" or "$1"; a lone "$" gives no variable token and goes on to the later
                // rules.
                if (k == i_ + 1 && (s_[k].isDigit() || QStringLiteral("@#?*!$-").contains(s_[k]))) {
                    ++k;
                }
            }
            if (k > i_ + 1) {
                emitToken(i_, k, QStringLiteral("variable"));
                i_ = k;
                return;
            }
        }
        if (g_.decorators && c == u'@' && i_ + 1 < s_.size() && isNameStart(s_[i_ + 1])) {
            qsizetype k = i_ + 1;
            // Dots continue the name, so "@app.route" is one "meta" token.
            while (k < s_.size() && (isNamePart(s_[k]) || s_[k] == u'.')) {
                ++k;
            }
            emitToken(i_, k, QStringLiteral("meta"));
            i_ = k;
            return;
        }
        // Keeps a digit or name from starting a token in the middle of a word that an earlier
        // token stopped inside.
        const bool afterName = i_ > 0 && isNamePart(s_[i_ - 1]);
        // A number may start with a dot, as in ".5".
        if (!afterName && (c.isDigit() || (c == u'.' && i_ + 1 < s_.size() && s_[i_ + 1].isDigit()))) {
            qsizetype k = i_ + 1;
            // Letters, digits, dots and underscores all continue a number, so "0x1F", "1_000" and
            // "1.2.3" are single tokens; a sign continues it only after e or E, as in "1e-5".
            while (k < s_.size() && (s_[k].isLetterOrNumber() || s_[k] == u'.' || s_[k] == u'_' ||
                                     ((s_[k] == u'+' || s_[k] == u'-') && (s_[k - 1] == u'e' || s_[k - 1] == u'E')))) {
                ++k;
            }
            emitToken(i_, k, QStringLiteral("number"));
            i_ = k;
            return;
        }
        if (isNameStart(c) && !afterName) {
            qsizetype k = i_ + 1;
            while (k < s_.size() && isNamePart(s_[k])) {
                ++k;
            }
            const QString word = s_.mid(i_, k - i_);
            const QString key = g_.caseInsensitive ? word.toLower() : word;
            QString className;
            // The word after a titleAfter word is a title even if it is also a keyword; with "def
            // main", "def" is a keyword and "main" a title.
            if (titleNext_) {
                className = QStringLiteral("title");
            } else if (g_.keywords.contains(key)) {
                className = QStringLiteral("keyword");
            } else if (g_.literals.contains(key)) {
                className = QStringLiteral("literal");
            } else if (g_.types.contains(key)) {
                className = QStringLiteral("type");
            } else if (g_.builtIns.contains(key)) {
                className = QStringLiteral("built_in");
            }
            // Set from every scanned word, so punctuation between the two words does not break the
            // pairing, and any other word clears it.
            titleNext_ = g_.titleAfter.contains(key);
            if (!className.isEmpty()) {
                emitToken(i_, k, className);
            }
            // Names with no class advance past the whole word without a token.
            i_ = k;
            return;
        }
        ++i_;
    }

    // "key:" at the start of a line (after indentation and list dashes).
    bool scanYamlKey() {
        qsizetype k = i_;
        // Dashes are skipped along with indentation, so "  - name: x" finds the key "name".
        while (k < s_.size() && (s_[k] == u' ' || s_[k] == u'\t' || s_[k] == u'-')) {
            ++k;
        }
        const qsizetype start = k;
        while (k < s_.size() && s_[k] != u':' && s_[k] != u'\n' && s_[k] != u'#') {
            ++k;
        }
        if (k >= s_.size() || s_[k] != u':' || k == start ||
            (k + 1 < s_.size() && s_[k + 1] != u' ' && s_[k + 1] != u'\n')) {
            return false;
        }
        emitToken(start, k, QStringLiteral("attr"));
        // i_ moves past the colon, and the value is scanned by the usual rules.
        i_ = k + 1;
        return true;
    }

    void scanMarkup() {
        while (i_ < s_.size()) {
            if (s_.mid(i_, 4) == u"<!--") {
                const qsizetype end = s_.indexOf(QStringLiteral("-->"), i_ + 4);
                // An unclosed markup comment runs to the end of the text.
                const qsizetype stop = end < 0 ? s_.size() : end + 3;
                emitToken(i_, stop, QStringLiteral("comment"));
                i_ = stop;
            } else if (s_.mid(i_, 2) == u"<!" || s_.mid(i_, 2) == u"<?") {
                const qsizetype end = s_.indexOf(u'>', i_);
                const qsizetype stop = end < 0 ? s_.size() : end + 1;
                emitToken(i_, stop, QStringLiteral("meta"));
                i_ = stop;
            } else if (s_[i_] == u'<' && i_ + 1 < s_.size() && (s_[i_ + 1] == u'/' || isNameStart(s_[i_ + 1]))) {
                scanTag();
            } else if (s_[i_] == u'&') {
                const qsizetype end = s_.indexOf(u';', i_);
                // An entity counts only when its ";" is found within nine characters after "&":
                // "&nbsp;" has it five after, so it is a "symbol", while a lone "&" is passed
                // over.
                if (end > i_ && end - i_ < 10) {
                    emitToken(i_, end + 1, QStringLiteral("symbol"));
                    i_ = end + 1;
                } else {
                    ++i_;
                }
            } else {
                ++i_;
            }
        }
    }
    void scanTag() {
        // The name starts after "<" or "</".
        qsizetype k = i_ + 1 + (s_[i_ + 1] == u'/' ? 1 : 0);
        const qsizetype nameStart = k;
        while (k < s_.size() && (isNamePart(s_[k]) || s_[k] == u'-' || s_[k] == u':')) {
            ++k;
        }
        emitToken(nameStart, k, QStringLiteral("name"));
        while (k < s_.size() && s_[k] != u'>') {
            // A quoted attribute value runs to the same quote character, or the end of the text if
            // unclosed.
            if (s_[k] == u'"' || s_[k] == u'\'') {
                const qsizetype close = s_.indexOf(s_[k], k + 1);
                const qsizetype stop = close < 0 ? s_.size() : close + 1;
                emitToken(k, stop, QStringLiteral("string"));
                k = stop;
            } else if (isNameStart(s_[k])) {
                const qsizetype start = k;
                while (k < s_.size() && (isNamePart(s_[k]) || s_[k] == u'-' || s_[k] == u':')) {
                    ++k;
                }
                emitToken(start, k, QStringLiteral("attr"));
            } else {
                // "=", blanks, "/" and unquoted values that do not start with a letter are skipped
                // without tokens.
                ++k;
            }
        }
        // Moves past the ">", or stays at the end when the tag is never closed.
        i_ = k < s_.size() ? k + 1 : k;
    }

    const QString &s_;
    const Grammar &g_;
    qsizetype i_ = 0;
    bool titleNext_ = false;
    QList<Token> tokens_;
};

}  // namespace

bool knowsLanguage(const QString &language) {
    return grammarFor(language) != nullptr;
}

QList<Token> highlight(const QString &code, const QString &language) {
    const Grammar *grammar = grammarFor(language);
    // An unknown language gives an empty list, so the code shows unhighlighted.
    return grammar ? Scanner(code, *grammar).run() : QList<Token>{};
}

}  // namespace CodeHighlighter

const CodeStyle *CodeTheme::find(const QString &className) const {
    // nullptr when the theme has no style for the class.
    const auto it = styles.constFind(className);
    return it == styles.cend() ? nullptr : &*it;
}

std::optional<QColor> CodeTheme::rootColor() const {
    const CodeStyle *root = find(QStringLiteral("root"));
    // Empty when the theme has no "root" entry or that entry sets no colour.
    return root ? root->color : std::nullopt;
}

std::optional<QColor> CodeTheme::rootBackground() const {
    const CodeStyle *root = find(QStringLiteral("root"));
    return root ? root->background : std::nullopt;
}

namespace {

// A colour-only style with no background, read from a hex colour string.
CodeStyle color(const char *hex, bool bold = false, bool italic = false) {
    return CodeStyle{QColor(QLatin1String(hex)), std::nullopt, bold, italic};
}

}  // namespace

const CodeTheme &CodeTheme::atomOneDark() {
    // Built once on first use and returned by reference afterwards.
    static const CodeTheme theme = [] {
        CodeTheme t;
        t.styles.insert(QStringLiteral("root"), CodeStyle{QColor(0xab, 0xb2, 0xbf), QColor(0x28, 0x2c, 0x34)});
        // Several class names share one style, so each loop inserts the same style under every
        // name in its list.
        for (const char *name : {"comment", "quote"}) {
            t.styles.insert(QLatin1String(name), color("#5c6370", false, true));
        }
        for (const char *name : {"doctag", "keyword", "formula"}) {
            t.styles.insert(QLatin1String(name), color("#c678dd"));
        }
        for (const char *name : {"section", "name", "selector-tag", "deletion", "subst"}) {
            t.styles.insert(QLatin1String(name), color("#e06c75"));
        }
        t.styles.insert(QStringLiteral("literal"), color("#56b6c2"));
        for (const char *name : {"string", "regexp", "addition", "attribute", "meta-string"}) {
            t.styles.insert(QLatin1String(name), color("#98c379"));
        }
        for (const char *name : {"built_in", "class"}) {
            t.styles.insert(QLatin1String(name), color("#e6c07b"));
        }
        for (const char *name : {"attr", "variable", "template-variable", "type", "selector-class", "selector-attr",
                                 "selector-pseudo", "number"}) {
            t.styles.insert(QLatin1String(name), color("#d19a66"));
        }
        for (const char *name : {"symbol", "bullet", "link", "meta", "selector-id", "title"}) {
            t.styles.insert(QLatin1String(name), color("#61aeee"));
        }
        // These styles change only the font, leaving the colour to the surrounding text.
        t.styles.insert(QStringLiteral("emphasis"), CodeStyle{std::nullopt, std::nullopt, false, true});
        t.styles.insert(QStringLiteral("strong"), CodeStyle{std::nullopt, std::nullopt, true, false});
        return t;
    }();
    return theme;
}

const CodeTheme &CodeTheme::github() {
    static const CodeTheme theme = [] {
        CodeTheme t;
        t.styles.insert(QStringLiteral("root"), CodeStyle{QColor(0x33, 0x33, 0x33), QColor(0xf8, 0xf8, 0xf8)});
        for (const char *name : {"comment", "quote"}) {
            t.styles.insert(QLatin1String(name), color("#999988", false, true));
        }
        for (const char *name : {"keyword", "selector-tag"}) {
            t.styles.insert(QLatin1String(name), color("#333333", true));
        }
        t.styles.insert(QStringLiteral("subst"), color("#333333"));
        for (const char *name : {"number", "literal", "variable", "template-variable", "tag attr"}) {
            t.styles.insert(QLatin1String(name), color("#008080"));
        }
        for (const char *name : {"string", "doctag"}) {
            t.styles.insert(QLatin1String(name), color("#dd1144"));
        }
        for (const char *name : {"title", "section", "selector-id"}) {
            t.styles.insert(QLatin1String(name), color("#990000", true));
        }
        t.styles.insert(QStringLiteral("type"), color("#445588", true));
        for (const char *name : {"tag", "name", "attribute", "attr"}) {
            t.styles.insert(QLatin1String(name), color("#000080"));
        }
        for (const char *name : {"regexp", "link"}) {
            t.styles.insert(QLatin1String(name), color("#009926"));
        }
        for (const char *name : {"symbol", "bullet"}) {
            t.styles.insert(QLatin1String(name), color("#990073"));
        }
        for (const char *name : {"built_in", "builtin-name"}) {
            t.styles.insert(QLatin1String(name), color("#0086b3"));
        }
        t.styles.insert(QStringLiteral("meta"), color("#999999", true));
        // These two styles set only a background, leaving the text colour as it was.
        t.styles.insert(QStringLiteral("deletion"), CodeStyle{std::nullopt, QColor(0xff, 0xdd, 0xdd)});
        t.styles.insert(QStringLiteral("addition"), CodeStyle{std::nullopt, QColor(0xdd, 0xff, 0xdd)});
        t.styles.insert(QStringLiteral("emphasis"), CodeStyle{std::nullopt, std::nullopt, false, true});
        t.styles.insert(QStringLiteral("strong"), CodeStyle{std::nullopt, std::nullopt, true, false});
        return t;
    }();
    return theme;
}
