#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class ConversationRowsModel;
class GetChatItem;

// The conversation list narrowed to a local search: a conversation stays when its
// display name, its last message's text or any participant's name contains the query,
// ignoring letter case and the query's outer blanks. The engine's order is kept.
class ConversationFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ConversationFilterModel(ConversationRowsModel *source, QObject *parent = nullptr);

    void setQuery(const QString &query);
    QString query() const { return query_; }

    const GetChatItem &conversationAt(int row) const;
    static bool matches(const GetChatItem &conversation, const QString &lowerQuery);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ConversationRowsModel *source_;
    QString query_;  // trimmed
    QString lowerQuery_;
};
