#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <deque>

class QJSEngine;
class QQmlEngine;

// Short notices with a bold title and a message. Controllers ask for them here; the queue, the
// time each is shown and where it appears are decided here too, so the window's toast overlay
// only shows the current one. One toast at a time, each for three seconds, in the order asked.
class ToastCenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// A toast is being shown.
    Q_PROPERTY(bool active READ isActive NOTIFY currentChanged)
    /// Bold first line of the current toast; after it ends, the last one's, for its box to fade out with.
    Q_PROPERTY(QString title READ title NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    /// Colour scheme of the current toast: success green, failure red, info light grey.
    Q_PROPERTY(Kind kind READ kind NOTIFY currentChanged)
    /// Edge of the window the current toast appears at.
    Q_PROPERTY(Position position READ position NOTIFY currentChanged)

public:
    enum class Kind { Info, Success, Failure };
    Q_ENUM(Kind)
    enum class Position { Top, Bottom };
    Q_ENUM(Position)

    static constexpr std::chrono::milliseconds kShownFor{3000};

    // The window's toasts: start-up hands it to the controllers it makes, and QML shows it.
    static ToastCenter &instance();
    // A centre of its own (a test that watches one controller's toasts); the window shows only
    // instance(). The parent is not optional on purpose: a singleton type the engine can make
    // without arguments is made by the engine, which would then show a centre of its own instead
    // of asking create() for the window's.
    explicit ToastCenter(QObject *parent);
    // The engine's view of the same instance.
    static ToastCenter *create(QQmlEngine *, QJSEngine *engine);

    Q_INVOKABLE void show(const QString &title, const QString &message, ToastCenter::Kind kind = Kind::Info,
                          ToastCenter::Position position = Position::Top);
    Q_INVOKABLE void success(const QString &title, const QString &message) { show(title, message, Kind::Success); }
    Q_INVOKABLE void failure(const QString &title, const QString &message) { show(title, message, Kind::Failure); }

    // Ends the current toast early (a click on it); the next one waiting follows.
    Q_INVOKABLE void dismiss();
    // Drops the current toast and every waiting one (a new window starts with none).
    void clear();

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString title() const { return m_current.title; }
    [[nodiscard]] QString message() const { return m_current.message; }
    [[nodiscard]] Kind kind() const { return m_current.kind; }
    [[nodiscard]] Position position() const { return m_current.position; }
    [[nodiscard]] qsizetype waiting() const { return qsizetype(m_queue.size()); }

Q_SIGNALS:
    // Every toast asked for, when it is asked for (whether or not it shows at once).
    void toastRequested(const QString &title, const QString &message, ToastCenter::Kind kind,
                        ToastCenter::Position position);
    void currentChanged();


private:
    struct Toast
    {
        QString title;
        QString message;
        Kind kind = Kind::Info;
        Position position = Position::Top;
    };

    void showNext();

    std::deque<Toast> m_queue;
    Toast m_current;
    bool m_active = false;
    QTimer m_timer;
};
