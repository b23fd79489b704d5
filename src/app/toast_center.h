#pragma once

#include <QObject>

// Short notices at the top (or bottom) of the window. Controllers and screens ask for them here;
// the window's toast overlay shows them for three seconds.
class ToastCenter : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Info, Success, Failure };
    Q_ENUM(Kind)
    enum class Position { Top, Bottom };
    Q_ENUM(Position)

    using QObject::QObject;

    static ToastCenter &instance();

    Q_INVOKABLE void show(const QString &title, const QString &message, ToastCenter::Kind kind = Kind::Info,
                          ToastCenter::Position position = Position::Top);
    Q_INVOKABLE void success(const QString &title, const QString &message) { show(title, message, Kind::Success); }
    Q_INVOKABLE void failure(const QString &title, const QString &message) { show(title, message, Kind::Failure); }

Q_SIGNALS:
    void toastRequested(const QString &title, const QString &message, ToastCenter::Kind kind,
                        ToastCenter::Position position);
};
