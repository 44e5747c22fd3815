#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "engine/binary_messenger.h"

class QThread;

namespace engine {

enum class ThreadPolicy {
    guiThread,        // handlers run on the thread that owns the registry (the GUI thread)
    dedicatedThread,  // a QThread of the plug-in's own, named after the plug-in
    serialWorker,     // one worker thread shared by every plug-in with this policy, one message at a time
};

// One plug-in's access to the engine: a messenger whose handlers run on the plug-in's thread.
class PluginRegistrar {
public:
    PluginRegistrar(QString pluginName, ThreadPolicy policy, QObject *context, std::shared_ptr<detail::ChannelHub> hub);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger *messenger() { return &m_messenger; }
    const QString &pluginName() const { return m_pluginName; }
    ThreadPolicy policy() const { return m_policy; }
    QThread *thread() const;
    // Lives on thread(): a parent for the plug-in's objects there (timers, sockets) and a target for
    // QMetaObject::invokeMethod.
    QObject *context() const { return m_context; }

private:
    QString m_pluginName;
    ThreadPolicy m_policy;
    QObject *m_context;  // deleted by the registry: on its own thread as that thread finishes
    BinaryMessenger m_messenger;
};

// Owns the registrars and their threads. Destroying it removes their handlers, stops the threads
// (quit, then wait for the message in progress) and drops the messages still queued, whose senders
// get the empty reply.
class PluginRegistry : public QObject {
    Q_OBJECT
public:
    explicit PluginRegistry(std::shared_ptr<detail::ChannelHub> hub, QObject *parent = nullptr);
    ~PluginRegistry() override;

    // The same registrar for the same name; a different policy on a later call is ignored with a warning.
    // A dedicated thread is named `threadName`, or the plug-in's name when that is empty.
    // Call it on the registry's thread. After shutdown it answers nullptr.
    PluginRegistrar *registrarForPlugin(const QString &pluginName, ThreadPolicy policy, const QString &threadName = {});
    bool hasPlugin(const QString &pluginName) const { return m_registrars.contains(pluginName); }

    // Removes every handler and stops every thread now; the registry hands out no registrar afterwards.
    void shutdown();

private:
    QThread *startThread(const QString &name);

    std::shared_ptr<detail::ChannelHub> m_hub;
    QHash<QString, PluginRegistrar *> m_registrars;
    std::vector<std::unique_ptr<PluginRegistrar>> m_owned;
    std::vector<QThread *> m_threads;  // started here, stopped in shutdown
    QThread *m_serialWorker = nullptr;
    bool m_shutDown = false;
};

}  // namespace engine
