#include "framework/toast_center.h"

#include <QJSEngine>

ToastCenter::ToastCenter(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShownFor);
    connect(&m_timer, &QTimer::timeout, this, &ToastCenter::dismiss);
}

ToastCenter &ToastCenter::instance()
{
    static ToastCenter center(nullptr);
    return center;
}

ToastCenter *ToastCenter::create(QQmlEngine *, QJSEngine *)
{
    ToastCenter *center = &instance();
    // The process owns it; no engine may delete it when it goes.
    QJSEngine::setObjectOwnership(center, QJSEngine::CppOwnership);
    return center;
}

void ToastCenter::show(const QString &title, const QString &message, Kind kind, Position position)
{
    m_queue.push_back(Toast{title, message, kind, position});
    Q_EMIT toastRequested(title, message, kind, position);
    if (!m_active)
        showNext();
}

void ToastCenter::dismiss()
{
    if (!m_active)
        return;
    m_timer.stop();
    m_active = false;
    // With nothing waiting, the texts stay as they were: the box fades out still showing what it
    // showed, instead of shrinking to an empty bar on its way out.
    if (m_queue.empty())
        Q_EMIT currentChanged();
    else
        showNext();
}

void ToastCenter::clear()
{
    m_queue.clear();
    m_timer.stop();
    if (!m_active)
        return;
    m_active = false;
    m_current = {};
    Q_EMIT currentChanged();
}

void ToastCenter::showNext()
{
    if (m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    m_active = true;
    m_timer.start();
    Q_EMIT currentChanged();
}
