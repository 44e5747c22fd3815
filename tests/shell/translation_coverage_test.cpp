// Every key the client shows has a text in every table the simulator serves: the code is
// scanned for the keys it looks up, and the tables are read as the simulator reads them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "service_locales.h"

namespace {

QString q(const char *text) {
    return QString::fromUtf8(text);
}

// A call that takes a translation key: the function's name and where the key is among its
// arguments. A literal key anywhere in that argument counts, so both keys of a
// `flag ? "a" : "b"` are found.
struct KeyArgument {
    const char *function;
    int index;
};

const KeyArgument kKeyArguments[] = {
    // The lookups themselves, and the translators handed to code without a widget.
    {"t", 1},
    {"tr", 0},
    {"translate", 0},
    {"bindText", 1},
    {"bindToolTip", 1},
    // Keys of messages told to the user.
    {"tellUser", 0},
    {"tell", 0},
    {"notice", 0},
    {"showNotice", 0},
    {"showError", 0},
    // Widgets and helpers built on a key.
    {"AuthHeroPanel", 0},
    {"AuthHeroPanel", 1},
    {"heroText", 1},
    {"featureRow", 1},
    {"LinkText", 0},
    {"LinkText", 1},
    {"LoadingButton", 0},
    {"setLabelKey", 0},
    {"LoadFailedNotice", 0},
    {"RoundedDialog", 0},
    {"settingsSectionLabel", 0},
    {"textLabel", 1},
    {"SidebarItem", 2},
    {"setHintKey", 0},
    {"makeButton", 1},
    {"button", 1},
    {"withCaller", 0},
    {"addEntry", 1},
};

// Keys the code builds at run time, which no literal names whole.
QStringList builtKeys() {
    QStringList keys;
    // The remote-control disclosure (accessibility_disclosure_screen.cpp): "accessibilityDisclosure"
    // with a part's name, "Mac" appended where the screen shows the variant (platformKey), or
    // a numbered stem for the points of a section.
    const QString stem = q("accessibilityDisclosure");
    for (const char *part :
         {"Headline", "BodyMac", "HowTitleMac", "HowIntroMac", "NotDoTitle", "NotDo2Mac", "ActionsTitle", "DataTitle",
          "DataIntro", "DataFooter", "StorageTitle", "AccountTitle", "AccountIntro", "AccountFooter", "SafetyTitle",
          "Safety4Mac", "ChoiceMac", "PrivacyLink"}) {
        keys << stem + q(part);
    }
    const QPair<const char *, int> numbered[] = {{"How", 2},     {"NotDo", 6},   {"Action", 4}, {"Data", 8},
                                                 {"Storage", 4}, {"Account", 3}, {"Safety", 5}};
    for (const auto &[part, count] : numbered) {
        for (int i = 1; i <= count; ++i) {
            keys << stem + q(part) + QString::number(i);
        }
    }
    return keys;
}

// The arguments of the call whose "(" is at `open`, as written; comments, strings and
// character literals are skipped when looking for the commas and the closing ")".
QStringList callArguments(const QString &source, qsizetype open) {
    QStringList arguments;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source[i];
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            i = source.indexOf(u'\n', i);
            if (i < 0) {
                break;
            }
        } else if (c == u'/' && next == u'*') {
            i = source.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0) {
                break;
            }
            ++i;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && source[i - 1].isDigit()))) {
            // To the closing quote; a quote after a backslash is part of the literal.
            for (++i; i < source.size() && source[i] != c; ++i) {
                if (source[i] == u'\\') {
                    ++i;
                }
            }
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) {
                arguments << source.mid(start, i - start);
                return arguments;
            }
        } else if (c == u',' && depth == 1) {
            arguments << source.mid(start, i - start);
            start = i + 1;
        }
    }
    return arguments;
}

struct SourceKeys {
    QMap<QString, QString> lookedUp;  // key -> a file that looks it up
    QSet<QString> literals;           // every literal that has the form of a key
    int files = 0;
};

SourceKeys scanSources(const QString &folder) {
    static const QRegularExpression keyLiteral(q(R"re("([a-z][A-Za-z0-9]*)")re"));
    QStringList functions;
    for (const KeyArgument &argument : kKeyArguments) {
        functions << QRegularExpression::escape(q(argument.function));
    }
    const QRegularExpression call(q(R"re((?<![A-Za-z0-9_])()re") + functions.join(u'|') + q(R"re()\s*\()re"));
    SourceKeys found;
    QDirIterator files(folder, {q("*.cpp"), q("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString source = QString::fromUtf8(file.readAll());
        ++found.files;
        for (auto match = keyLiteral.globalMatch(source); match.hasNext();) {
            found.literals.insert(match.next().captured(1));
        }
        for (auto match = call.globalMatch(source); match.hasNext();) {
            const QRegularExpressionMatch hit = match.next();
            const QStringList arguments = callArguments(source, hit.capturedEnd() - 1);
            for (const KeyArgument &argument : kKeyArguments) {
                if (hit.captured(1) != q(argument.function) || argument.index >= arguments.size()) {
                    continue;
                }
                for (auto key = keyLiteral.globalMatch(arguments[argument.index]); key.hasNext();) {
                    found.lookedUp.insert(key.next().captured(1), QDir(folder).relativeFilePath(path));
                }
            }
        }
    }
    return found;
}

QSet<QString> placeholders(const QString &text) {
    static const QRegularExpression placeholder(q(R"re(\{[A-Za-z0-9_]+\})re"));
    QSet<QString> names;
    for (auto match = placeholder.globalMatch(text); match.hasNext();) {
        names.insert(match.next().captured());
    }
    return names;
}

TEST(TranslationCoverage, EveryKeyTheClientShowsHasATextInEveryServedTable) {
    const QJsonObject tables = serviceLocales(q(VELMORA_SOURCE_ASSETS_DIR));
    ASSERT_TRUE(tables.contains(q("en"))) << "the simulator serves no English table";
    ASSERT_TRUE(tables.contains(q("de"))) << "the simulator serves no German table";
    const QJsonObject english = tables.value(q("en")).toObject();

    const SourceKeys sources = scanSources(q(VELMORA_APP_SOURCE_DIR));
    // The scan reads the code: it finds the helpers' keys where they are known to be.
    ASSERT_GT(sources.files, 100);
    for (const char *key : {"developerAccessTitle", "developerAccessCodeLabel", "unlock", "couldNotOpenFile",
                            "messageViewerTitle", "couldNotShowFolder", "saveEdit", "sendMessageTooltip"}) {
        EXPECT_TRUE(sources.lookedUp.contains(q(key))) << "the scan missed " << key;
    }

    // A looked-up key must be in the English table the application ships.
    QStringList unknown;
    for (auto it = sources.lookedUp.constBegin(); it != sources.lookedUp.constEnd(); ++it) {
        if (!english.contains(it.key())) {
            unknown << it.key() + q(" (") + it.value() + u')';
        }
    }
    EXPECT_TRUE(unknown.isEmpty()) << "looked up but not in fallback.json: " << unknown.join(q(", ")).toStdString();

    // Keys also reach the helpers through tables and fields; a literal that names a key of
    // the English table is taken as used.
    QSet<QString> used(sources.lookedUp.keyBegin(), sources.lookedUp.keyEnd());
    for (const QString &literal : sources.literals) {
        if (english.contains(literal)) {
            used.insert(literal);
        }
    }
    for (const QString &key : builtKeys()) {
        EXPECT_TRUE(english.contains(key)) << "built key not in fallback.json: " << key.toStdString();
        used.insert(key);
    }

    for (auto table = tables.constBegin(); table != tables.constEnd(); ++table) {
        const QJsonObject texts = table.value().toObject();
        QStringList missing;
        QStringList otherPlaceholders;
        for (const QString &key : used) {
            if (!texts.contains(key)) {
                missing << key;
            } else if (english.contains(key) &&
                       placeholders(texts.value(key).toString()) != placeholders(english.value(key).toString())) {
                otherPlaceholders << key;
            }
        }
        missing.sort();
        otherPlaceholders.sort();
        EXPECT_TRUE(missing.isEmpty()) << table.key().toStdString() << " lacks " << missing.join(q(", ")).toStdString();
        EXPECT_TRUE(otherPlaceholders.isEmpty()) << table.key().toStdString() << " names other placeholders in "
                                                 << otherPlaceholders.join(q(", ")).toStdString();
        QStringList empty;
        for (auto text = texts.constBegin(); text != texts.constEnd(); ++text) {
            if (text.value().toString().trimmed().isEmpty()) {
                empty << text.key();
            }
        }
        EXPECT_TRUE(empty.isEmpty()) << table.key().toStdString()
                                     << " has empty texts: " << empty.join(q(", ")).toStdString();
    }
}

}  // namespace
