#include "framework/password_field_accessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>

namespace {

constexpr const char *kLabelProperty = "accessibleLabel";

// What a screen reader may read of a hidden text: how long it is, nothing more.
QString masked(const QString &text)
{
    return QString(text.size(), QChar(0x2022));
}

bool isLabelledField(const QObject *object)
{
    return object && object->inherits("QQuickTextInput") && object->property(kLabelProperty).isValid();
}

// True while the field hides what is typed; a field may show its text again (echo mode Normal).
bool hidesText(const QObject *object)
{
    // TextInput.Normal is 0; NoEcho, Password and PasswordEchoOnEdit hide the text.
    return object->property("echoMode").toInt() != 0;
}

class LabelledFieldAccessible : public QAccessibleQuickItem
{
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return item()->property(kLabelProperty).toString();
        if (type == QAccessible::Value && hidesText(item()))
            return masked(QAccessibleQuickItem::text(type));
        return QAccessibleQuickItem::text(type);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return maskedIfHidden(QAccessibleQuickItem::text(startOffset, endOffset));
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return maskedIfHidden(QAccessibleQuickItem::textBeforeOffset(offset, type, start, end));
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return maskedIfHidden(QAccessibleQuickItem::textAfterOffset(offset, type, start, end));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return maskedIfHidden(QAccessibleQuickItem::textAtOffset(offset, type, start, end));
    }

private:
    QString maskedIfHidden(const QString &text) const { return hidesText(item()) ? masked(text) : text; }
};

QAccessibleInterface *labelledFieldFactory(const QString &, QObject *object)
{
    // Asked first for the most derived class; the answer holds for the whole object.
    if (!isLabelledField(object))
        return nullptr;
    return new LabelledFieldAccessible(static_cast<QQuickItem *>(object));
}

QAccessible::UpdateHandler previousHandler = nullptr;
void maskTextEvents(QAccessibleEvent *event);

// Hands an event on to whoever handled events before: the platform's bridge, reached through
// updateAccessibility while this handler is out of the way.
void passOn(QAccessibleEvent *event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskTextEvents);
}

void maskTextEvents(QAccessibleEvent *event)
{
    QObject *object = event->object();
    const bool hidden = isLabelledField(object) && hidesText(object);
    if (!hidden) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(object, inserted->changePosition(), masked(inserted->textInserted()));
        passOn(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(object, removed->changePosition(), masked(removed->textRemoved()));
        passOn(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(object, updated->changePosition(), masked(updated->textRemoved()),
                                        masked(updated->textInserted()));
        passOn(&safe);
        return;
    }
    default:
        passOn(event);
        return;
    }
}

} // namespace

void installPasswordFieldAccessibility()
{
    QAccessible::installFactory(&labelledFieldFactory);
    previousHandler = QAccessible::installUpdateHandler(&maskTextEvents);
}
