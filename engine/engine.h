#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "engine/standard_codec.h"

class QWidget;

namespace engine {

// The channel engine of the process. Create it on the GUI thread.
//  - messenger(): handed to the application logic, and used by the host for its own channels; handlers
//    set through it (and event streams opened on it) run on the GUI thread.
//  - registry(): plug-ins get messengers whose handlers run on the thread they ask for.
// All messengers reach the same channels.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    BinaryMessenger *messenger() { return m_messenger.get(); }
    // The same messenger: channels have one namespace. Kept for code written when the host had a
    // messenger of its own; prefer messenger().
    BinaryMessenger *platformMessenger() { return m_messenger.get(); }
    PluginRegistry *registry() { return m_registry; }

    // The widget that shows the application (the main window's content); may be null.
    QWidget *view() const;
    void setView(QWidget *view);

    // Stops the plug-in threads and removes every handler; later messages get the empty reply.
    void shutdown();

Q_SIGNALS:
    void viewChanged(QWidget *view);

private:
    std::shared_ptr<detail::ChannelHub> m_hub;
    QObject m_guiContext;
    std::unique_ptr<BinaryMessenger> m_messenger;
    PluginRegistry *m_registry;
    QPointer<QObject> m_view;
};

}  // namespace engine
