#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/cubit.h"
#include "ui/common/repaint_scheduler.h"

namespace {

// A burst of states in one turn: the logic listener sees each, in order; the view
// refreshes once, on the next turn, and reads the last state.
TEST(RepaintScheduler, ABurstOfStatesRefreshesTheViewOnceWhileLogicSeesEveryState) {
    Cubit<int> holder(0);
    QList<int> seenByLogic;
    QObject::connect(&holder, &CubitBase::stateChanged, [&] { seenByLogic.append(holder.state()); });
    QObject view;
    QList<int> seenByView;
    auto *repaint = new RepaintScheduler(&view, [&] { seenByView.append(holder.state()); });
    repaint->follow(&holder);

    for (int i = 1; i <= 5; ++i) {
        holder.emit(i);
    }
    EXPECT_TRUE(seenByView.isEmpty());  // nothing before the turn ends
    EXPECT_TRUE(repaint->isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(seenByView, QList<int>{5});
    EXPECT_EQ(seenByLogic, (QList<int>{1, 2, 3, 4, 5}));

    holder.emit(6);  // a later turn refreshes again
    QCoreApplication::processEvents();
    EXPECT_EQ(seenByView, (QList<int>{5, 6}));
}

TEST(RepaintScheduler, FlushRefreshesNowAndTheQueuedTurnThenDoesNothing) {
    QObject view;
    int refreshes = 0;
    RepaintScheduler repaint(&view, [&] { ++refreshes; });
    repaint.flush();
    EXPECT_EQ(refreshes, 0);  // nothing was dirty
    repaint.markDirty();
    repaint.flush();
    EXPECT_EQ(refreshes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
}

TEST(RepaintScheduler, AViewGoneBeforeTheTurnEndsIsNotRefreshed) {
    Cubit<int> holder(0);
    int refreshes = 0;
    auto view = std::make_unique<QObject>();
    (new RepaintScheduler(view.get(), [&] { ++refreshes; }))->follow(&holder);
    holder.emit(1);
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

}  // namespace
