#include <gtest/gtest.h>

#include <QSet>

#include "blocs/chat/typing_map.h"

namespace {

TypingState typing(qint64 conversationId, qint64 who) {
    return {true, who, QStringLiteral("n%1").arg(who), QStringLiteral("agent"), conversationId};
}

QHash<qint64, qint64> visit(const TypingMap &map) {
    QHash<qint64, qint64> seen;  // conversation -> typist, each key once
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        EXPECT_FALSE(seen.contains(it.key())) << it.key();
        EXPECT_EQ(it->conversationId, it.key());
        seen.insert(it.key(), it.value().id);
    }
    return seen;
}

TEST(TypingMap, CopiesStayIndependentAndIterationSeesEveryEntry) {
    TypingMap empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.cbegin() == empty.cend());
    EXPECT_FALSE(empty.remove(5));

    TypingMap original;
    for (qint64 id = -3; id < 200; id += 2) {  // spread over every bucket, negative ids too
        original.insert(id, typing(id, id + 1000));
    }
    const qsizetype count = original.size();
    EXPECT_EQ(visit(original).size(), count);

    TypingMap changed = original;
    EXPECT_TRUE(changed == original);
    changed.insert(2, typing(2, 7));  // new
    changed.insert(1, typing(1, 8));  // replaced
    EXPECT_TRUE(changed.remove(-3));  // removed
    EXPECT_FALSE(changed.remove(4));  // absent
    EXPECT_EQ(changed.size(), count);
    EXPECT_FALSE(changed == original);

    // The original is as it was.
    EXPECT_EQ(original.size(), count);
    EXPECT_TRUE(original.contains(-3));
    EXPECT_FALSE(original.contains(2));
    EXPECT_EQ(original.value(1).id, 1001);

    const QHash<qint64, qint64> seen = visit(changed);
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(seen.value(2), 7);
    EXPECT_EQ(seen.value(1), 8);
    EXPECT_FALSE(seen.contains(-3));
    EXPECT_TRUE(changed.constFind(-3) == changed.cend());
    EXPECT_EQ(changed.constFind(1)->id, 8);
    EXPECT_EQ(changed.value(-3), TypingState{});

    // Equal contents reached by different paths compare equal.
    TypingMap rebuilt = original;
    rebuilt.remove(-3);
    rebuilt.insert(1, typing(1, 8));
    rebuilt.insert(2, typing(2, 7));
    EXPECT_TRUE(rebuilt == changed);
}

}  // namespace
