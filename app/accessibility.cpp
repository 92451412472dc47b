/*
 * One factory function, interfaceFor(), compares the class name it is given with the program's own
 * widget classes and builds an accessible interface with the matching role. install() registers it
 * with Qt, which then calls it with a class name and an object whenever it needs an interface. A
 * null answer leaves the choice to Qt, which asks again with the name of the base class.
 */
#include "accessibility.h"

#include "form1.h"
#include "form2.h"
#include "messageline.h"
#include "printedlines.h"

#include <QAccessibleWidget>

namespace Accessibility {
namespace {

class MessageLineInterface : public QAccessibleWidget {
public:
    explicit MessageLineInterface(MessageLine *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text which) const override
    {
        // Read from the widget at each query, so no copy can go stale.
        if (which == QAccessible::Description)
            return static_cast<const MessageLine *>(widget())->toPlainText();
        return QAccessibleWidget::text(which);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

bool is(const QString &className, const QMetaObject &type)
{
    return className == QLatin1String(type.className());
}

QAccessibleInterface *interfaceFor(const QString &className, QObject *object)
{
    // The casts below are unchecked and rely on this test.
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (is(className, Form1::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (is(className, Form2::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (is(className, PrintedLines::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    if (is(className, MessageLine::staticMetaObject))
        return new MessageLineInterface(static_cast<MessageLine *>(widget));
    return nullptr;
}

}  // namespace

void install()
{
    // Repeated calls find the flag set and register nothing.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(interfaceFor);
    }
}

}  // namespace Accessibility
