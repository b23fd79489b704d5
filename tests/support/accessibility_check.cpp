#include "support/accessibility_check.h"

#include <QProcess>
#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Takes the keyboard focus or reacts to a click or tap.
bool takesFocusOrClicks(QQuickItem *item)
{
    if (item->inherits("QQuickAbstractButton"))
        return true;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    if (item->activeFocusOnTab())
        return true;
    // Controls say how they take focus; a click that gives focus counts.
    const QVariant policy = item->property("focusPolicy");
    if (policy.isValid() && (policy.toInt() & Qt::ClickFocus))
        return true;
    if (item->inherits("QQuickMouseArea"))
        return true;
    const auto children = item->children();
    return std::any_of(children.begin(), children.end(), [](QObject *child) {
        return child->inherits("QQuickTapHandler") && child->property("enabled").toBool();
    });
}

// The interface a screen reader reaches for the item: its own, or, for a bare mouse area, the
// one of the control it belongs to.
QAccessibleInterface *interfaceFor(QQuickItem *item)
{
    for (QQuickItem *candidate = item; candidate; candidate = candidate->parentItem()) {
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(candidate))
            return iface;
        if (!item->inherits("QQuickMouseArea"))
            break;
    }
    return nullptr;
}

QString describe(QQuickItem *item)
{
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        text += QStringLiteral(" '%1'").arg(item->objectName());
    const QString shown = item->property("text").toString();
    if (!shown.isEmpty())
        text += QStringLiteral(" text \"%1\"").arg(shown);
    QStringList path;
    for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->objectName().isEmpty())
            path.prepend(parent->objectName());
    }
    if (!path.isEmpty())
        text += QStringLiteral(" in ") + path.join(QStringLiteral(" > "));
    return text;
}

void collectUnnamed(QQuickItem *item, QStringList &unnamed)
{
    // Hidden, disabled or fully transparent: nobody reaches it or anything inside it.
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
        return;
    if (takesFocusOrClicks(item) && AccessibilityCheck::accessibleName(item).trimmed().isEmpty())
        unnamed << describe(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectUnnamed(child, unnamed);
}

bool matches(QAccessibleInterface *iface, QAccessible::Role role, const QString &name, bool prefix)
{
    if (iface->role() != role || iface->state().invisible)
        return false;
    const QString own = iface->text(QAccessible::Name);
    return prefix ? own.startsWith(name) : own == name;
}

QAccessibleInterface *search(QAccessibleInterface *iface, QAccessible::Role role, const QString &name, bool prefix)
{
    if (!iface || iface->state().invisible)
        return nullptr;
    if (matches(iface, role, name, prefix))
        return iface;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface *found = search(iface->child(i), role, name, prefix))
            return found;
    }
    return nullptr;
}

void searchAll(QAccessibleInterface *iface, QAccessible::Role role, QList<QAccessibleInterface *> &found)
{
    if (!iface || iface->state().invisible)
        return;
    if (iface->role() == role)
        found << iface;
    for (int i = 0; i < iface->childCount(); ++i)
        searchAll(iface->child(i), role, found);
}

} // namespace

namespace AccessibilityCheck {

void dump(QAccessibleInterface *iface, int depth, QStringList &lines)
{
    if (!iface)
        return;
    lines << QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("%1 \"%2\"%3").arg(int(iface->role())).arg(iface->text(QAccessible::Name), iface->state().invisible ? QStringLiteral(" (invisible)") : QString());
    for (int i = 0; i < iface->childCount(); ++i)
        dump(iface->child(i), depth + 1, lines);
}

QString describeTree(QQuickWindow *window)
{
    QStringList lines;
    dump(QAccessible::queryAccessibleInterface(window), 0, lines);
    return lines.join(QLatin1Char('\n'));
}

void activate()
{
    // The session's AT-SPI bus, started as a desktop with a screen reader has it running: Qt's
    // bridge then publishes the windows there, and controls set up their roles, names and
    // actions as they do for Orca. The harness sets QT_LINUX_ACCESSIBILITY_ALWAYS_ON, since no
    // screen reader announces itself here.
    QProcess::execute(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                       QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) {
        qWarning("no AT-SPI bus in this session; the accessibility layer runs in-process only");
        QAccessible::setActive(true);
    }
}

QStringList unnamedControls(QQuickWindow *window)
{
    QStringList unnamed;
    if (window)
        collectUnnamed(window->contentItem(), unnamed);
    return unnamed;
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = interfaceFor(item);
    if (!iface)
        return {};
    return iface->text(QAccessible::Name);
}

QAccessibleInterface *find(QQuickWindow *window, QAccessible::Role role, const QString &name, bool prefix)
{
    return search(QAccessible::queryAccessibleInterface(window), role, name, prefix);
}

QList<QAccessibleInterface *> findAll(QQuickWindow *window, QAccessible::Role role)
{
    QList<QAccessibleInterface *> found;
    searchAll(QAccessible::queryAccessibleInterface(window), role, found);
    return found;
}

bool setText(QAccessibleInterface *field, const QString &text)
{
    if (!field || field->role() != QAccessible::EditableText || field->state().readOnly)
        return false;
    field->setText(QAccessible::Value, text);
    // A password field does not read its text back.
    return field->state().passwordEdit || field->text(QAccessible::Value) == text;
}

bool press(QAccessibleInterface *control)
{
    QAccessibleActionInterface *actions = control ? control->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace AccessibilityCheck
