#include "accessibility.h"

#include "form1.h"
#include "form2.h"
#include "messageline.h"
#include "printedlines.h"

#include <QAccessibleWidget>

namespace Accessibility {
namespace {

const QString ListHelp = QStringLiteral("Entrée ou double-clic : la liste des fichiers de la session");

class MessageLineInterface : public QAccessibleWidget {
public:
    explicit MessageLineInterface(MessageLine *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    MessageLine *line() const { return static_cast<MessageLine *>(widget()); }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Description)
            return line()->toPlainText();
        if (which == QAccessible::Help && line()->listAvailable())
            return ListHelp;
        return QAccessibleWidget::text(which);
    }

    // Its action, once a session has files: the list of them.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (line()->listAvailable())
            names << pressAction();
        return names;
    }

    QString localizedActionName(const QString &name) const override
    {
        return name == pressAction() ? MessageLine::listCaption() : QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString &name) const override
    {
        return name == pressAction() ? ListHelp : QAccessibleWidget::localizedActionDescription(name);
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            line()->requestList();
        else
            QAccessibleWidget::doAction(name);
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
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(interfaceFor);
    }
}

}  // namespace Accessibility
