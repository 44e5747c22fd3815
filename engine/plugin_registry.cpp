#include "engine/plugin_registry.h"

#include <QDebug>
#include <QThread>

#include "engine/channel_hub.h"

namespace engine {

PluginRegistrar::PluginRegistrar(QString pluginName, ThreadPolicy policy, QObject *context,
                                 std::shared_ptr<detail::ChannelHub> hub)
    : m_pluginName(std::move(pluginName)), m_policy(policy), m_context(context), m_messenger(std::move(hub), context) {}

PluginRegistrar::~PluginRegistrar() = default;

QThread *PluginRegistrar::thread() const {
    return m_context->thread();
}

PluginRegistry::PluginRegistry(std::shared_ptr<detail::ChannelHub> hub, QObject *parent)
    : QObject(parent), m_hub(std::move(hub)) {}

PluginRegistry::~PluginRegistry() {
    shutdown();
}

QThread *PluginRegistry::startThread(const QString &name) {
    auto *thread = new QThread;
    thread->setObjectName(name);  // also the name the system shows for the thread
    thread->start();
    m_threads.push_back(thread);
    return thread;
}

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &pluginName, ThreadPolicy policy,
                                                    const QString &threadName) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_shutDown) {
        qWarning() << "engine: plug-in" << pluginName << "registered after shutdown";
        return nullptr;
    }
    if (auto *existing = m_registrars.value(pluginName)) {
        if (existing->policy() != policy)
            qWarning() << "engine: plug-in" << pluginName << "asked for a second thread policy; keeping the first";
        return existing;
    }
    QThread *target = thread();
    switch (policy) {
        case ThreadPolicy::guiThread:
            break;
        case ThreadPolicy::dedicatedThread:
            target = startThread(threadName.isEmpty() ? pluginName : threadName);
            break;
        case ThreadPolicy::serialWorker:
            if (!m_serialWorker)
                m_serialWorker = startThread(QStringLiteral("plugin-worker"));
            target = m_serialWorker;
            break;
    }
    auto *context = new QObject;
    context->setObjectName(pluginName);
    if (target != thread()) {
        context->moveToThread(target);
        // Deleted on its own thread once the loop has stopped; that also drops the calls still queued.
        connect(target, &QThread::finished, context, &QObject::deleteLater);
    }
    auto registrar = std::make_unique<PluginRegistrar>(pluginName, policy, context, m_hub);
    m_registrars.insert(pluginName, registrar.get());
    m_owned.push_back(std::move(registrar));
    return m_owned.back().get();
}

void PluginRegistry::shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    for (const auto &registrar : m_owned) m_hub->removeHandlersOf(registrar->context());
    for (QThread *thread : m_threads) {
        thread->quit();
        thread->wait();  // lets the message in progress finish
    }
    for (const auto &registrar : m_owned) {
        if (registrar->policy() == ThreadPolicy::guiThread)
            delete registrar->context();
    }
    qDeleteAll(m_threads);
    m_threads.clear();
    m_serialWorker = nullptr;
    m_registrars.clear();
    m_owned.clear();
}

}  // namespace engine
