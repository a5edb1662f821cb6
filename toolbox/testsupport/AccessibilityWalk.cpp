#include "toolbox/testsupport/AccessibilityWalk.h"

#include "toolbox/widgets/AccessibleControls.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace vn::test {

namespace {

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::HotkeyField:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ProgressBar:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role)
{
    const char *key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role), 16);
}

QString describe(const QAccessibleInterface *iface, const QString &path)
{
    return u"%1 (%2)"_s.arg(path, roleName(iface->role()));
}

// Depth first through the tree, with a readable path of object names and roles.
void walk(QAccessibleInterface *iface, const QString &path,
          const std::function<void(QAccessibleInterface *, const QString &)> &visit)
{
    if (!iface || !iface->isValid())
        return;
    visit(iface, path);
    // A combo box stands for its drop-down list: the list is announced as the combo box's.
    if (iface->role() == QAccessible::ComboBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        const QObject *object = child->object();
        const QString step = object && !object->objectName().isEmpty()
                                 ? object->objectName()
                                 : u"%1[%2]"_s.arg(roleName(child->role())).arg(i);
        walk(child, path + u'/' + step, visit);
    }
}

// On this platform a combo box's name is its current item; a reader announces the label that
// labels it (its buddy) with it, so a number list labelled by a text is heard by that text.
bool hasMeaningfulLabel(QAccessibleInterface *iface)
{
    const auto labels = iface->relations(QAccessible::Label);
    for (const auto &[label, relation] : labels) {
        if (label && !isMeaninglessAccessibleName(label->text(QAccessible::Name)))
            return true;
    }
    return false;
}

} // namespace

QStringList unnamedAccessibleObjects(QWidget *root)
{
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(root), u"root"_s,
         [&faults](QAccessibleInterface *iface, const QString &path) {
             const QAccessible::Role role = iface->role();
             const bool header = role == QAccessible::ColumnHeader;
             // Cells and rows carry the content itself; the controls holding them are checked.
             if (!header && !iface->object())
                 return;
             if (!header && !isInteractive(role) && !iface->state().focusable)
                 return;
             if (isMeaninglessAccessibleName(iface->text(QAccessible::Name)) &&
                 !(role == QAccessible::ComboBox && hasMeaningfulLabel(iface)))
                 faults << describe(iface, path) + u" named \""_s + iface->text(QAccessible::Name) +
                               u'"';
         });
    return faults;
}

QStringList announcements(QWidget *root)
{
    QStringList lines;
    walk(QAccessible::queryAccessibleInterface(root), u"root"_s,
         [&lines](QAccessibleInterface *iface, const QString &) {
             const QAccessible::State state = iface->state();
             if (!iface->object() || !state.focusable || state.invisible)
                 return;
             QString line = roleName(iface->role()) + u", "_s + iface->text(QAccessible::Name);
             const QString value = iface->text(QAccessible::Value);
             if (!value.isEmpty())
                 line += u", "_s + value;
             const QString description = iface->text(QAccessible::Description);
             if (!description.isEmpty() && description != value)
                 line += u" ("_s + description + u')';
             lines << line;
         });
    return lines;
}

} // namespace vn::test
