#include "gui/widgets/accessibleroles.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char RoleProperty[] = "ruvaloAccessibleRole";

QAccessibleInterface *windowWithRole(const QString &className, QObject *object)
{
    // Asked once per class up the hierarchy: answer for the object's own
    // class only, so that its base classes are never asked in vain.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    const QVariant role = object->property(RoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleWindowRole(QWidget *window, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowWithRole);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(RoleProperty, int(role));
}
