/*
 * Makes template-built controls understandable to assistive technology. It names each control
 * after the label that labels it and gives chosen widgets a custom accessible role. A LabelTarget
 * child of a label points at the control it labels. applyLabel copies the label's text, without
 * mnemonics, into that control's accessible name, or into the description for controls that carry
 * their own text. It records the copied text in a dynamic property so a later label change
 * replaces only what it wrote itself. Roles are stored in a widget property; the factory installed
 * by installAccessibleControls reads it and picks an interface, and the link interfaces reach
 * their behaviour through LinkFollower or LinkPress children.
 */
#include "toolbox/widgets/AccessibleControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// The role string read by accessibleFactory; the next two properties hold the name and description
// last copied from a label, so a value the program set itself can be told apart and kept.
const char *const kRoleProperty = "vnAccessibleRole";
const char *const kNameFromLabel = "vnNameFromLabel";
const char *const kDescriptionFromLabel = "vnDescriptionFromLabel";
const QString kQuietRole = u"quiet"_s;
const QString kLinkRole = u"link"_s;

// The control a label labels, kept by the label.
class LabelTarget : public QObject
{
    Q_OBJECT
public:
    // Parented to the label, so it dies with it; the QPointer turns null when the control is
    // destroyed, which applyLabel treats as labelling nothing.
    LabelTarget(QLabel *label, QWidget *target)
        : QObject(label)
        , control(target)
    {}
    QPointer<QWidget> control;
};

// Follows a label link on Enter, Space or a left click, and marks it while it has the focus.
class LinkFollower : public QObject
{
    Q_OBJECT
public:
    // Owned by the label and filtering its events; makeLabelLink deletes any earlier follower
    // first, so findChild in LinkAccessible finds at most this one.
    LinkFollower(QLabel *label, std::function<void()> follow)
        : QObject(label)
        , m_label(label)
        , m_follow(std::move(follow))
    {
        label->installEventFilter(this);
    }

    // Called from keys, left clicks and the accessible press action alike; an empty function does
    // nothing.
    void follow()
    {
        if (m_follow)
            m_follow();
    }

protected:
    // Returning true for a handled key or left press keeps QLabel from also processing it; focus
    // events return false so the label still takes and loses focus normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_label)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                follow();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                follow();
                return true;
            }
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // A label draws no focus mark of its own: it is shown highlighted instead, at the
            // same size.
            const bool focused = event->type() == QEvent::FocusIn;
            // Without auto-fill the highlight background role would not be painted.
            m_label->setAutoFillBackground(focused);
            m_label->setBackgroundRole(focused ? QPalette::Highlight : QPalette::Window);
            m_label->setForegroundRole(focused ? QPalette::HighlightedText : QPalette::WindowText);
            return false;
        }
        default:
            return false;
        }
    }

private:
    QLabel *m_label;
    std::function<void()> m_follow;
};

// The press action of a link widget that handles its own keys and clicks.
class LinkPress : public QObject
{
    Q_OBJECT
public:
    // Holds only the callback: the widget handles its own input, so this serves only
    // LinkAccessible's press action.
    LinkPress(QWidget *link, std::function<void()> press)
        : QObject(link)
        , m_press(std::move(press))
    {}
    void press()
    {
        if (m_press)
            m_press();
    }

private:
    std::function<void()> m_press;
};

bool hasMnemonic(const QString &text)
{
    // An empty sequence means no "&x" marker; "&Port" yields Alt+P, while "Port" and "A&&B" (a
    // literal ampersand) yield none.
    return !QKeySequence::mnemonic(text).isEmpty();
}

// Buttons, group boxes and labels announce their own text.
bool carriesOwnText(const QWidget *widget)
{
    // Such controls keep their own text as their name; applyLabel gives them at most a description
    // from a label.
    return qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QGroupBox *>(widget) || qobject_cast<const QLabel *>(widget);
}

QString roleOf(const QObject *object)
{
    // A widget without the property yields an empty string, which matches no role.
    return object->property(kRoleProperty).toString();
}

// Takes the focus, is never announced.
class QuietAccessible : public QAccessibleWidget
{
public:
    explicit QuietAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Marked invisible and never focusable or focused, so a screen reader passes over it even
        // while it holds the keyboard focus.
        state.invisible = true;
        state.focusable = false;
        state.focused = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return QString(); }
};

class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QWidget *link)
        : QAccessibleWidget(link, QAccessible::Link)
    {}
    QString text(QAccessible::Text t) const override
    {
        auto *label = qobject_cast<QLabel *>(widget());
        // A label link with no explicit name is named by its text, markers resolved;
        // makeAccessibleLink sets a name, which the base class returns.
        if (t == QAccessible::Name && label && widget()->accessibleName().isEmpty())
            return withoutMnemonics(label->text());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        // Press comes first so it is the default action.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Label links have a LinkFollower, other link widgets a LinkPress; only direct children
        // are searched so a helper of a nested widget is never used. With neither, the action does
        // nothing.
        if (auto *follower =
                widget()->findChild<LinkFollower *>(QString(), Qt::FindDirectChildrenOnly))
            follower->follow();
        else if (auto *press =
                     widget()->findChild<LinkPress *>(QString(), Qt::FindDirectChildrenOnly))
            press->press();
    }
};

class SeparatorAccessible : public QAccessibleWidget
{
public:
    explicit SeparatorAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Separator)
    {}
};

// A drop-down list named by its label. Qt's own interface names a combo box by the item it
// shows on this platform, so a list of numbers would be announced as "0"; the shown item is its
// value instead, and the list opens with the usual action.
class LabelledComboAccessible : public QAccessibleWidget
{
public:
    explicit LabelledComboAccessible(QComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {}
    QString text(QAccessible::Text t) const override
    {
        const auto *box = static_cast<const QComboBox *>(widget());
        // An explicit name, usually copied from the label by applyLabel, wins; without one the
        // shown item names the box. Example: a box labelled "Copies" showing "0" has name
        // "Copies", value "0".
        if (t == QAccessible::Name && !box->accessibleName().isEmpty())
            return box->accessibleName();
        if (t == QAccessible::Name || t == QAccessible::Value)
            return box->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // The show-menu action opens the drop-down list; any other action goes to the base class.
        if (action == showMenuAction())
            static_cast<QComboBox *>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

bool isLine(const QLabel *label)
{
    const QFrame::Shape shape = label->frameShape();
    // Only a textless, pictureless label with a horizontal or vertical line frame counts; box
    // frames do not.
    return label->text().isEmpty() && label->pixmap().isNull() &&
           (shape == QFrame::HLine || shape == QFrame::VLine);
}

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    // Returning null lets Qt use its own interface; the class-name argument is not used.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    // The role property is tested before the widget's type, so a role overrides the separator and
    // combo handling.
    const QString role = roleOf(widget);
    if (role == kQuietRole)
        return new QuietAccessible(widget);
    if (role == kLinkRole)
        return new LinkAccessible(widget);
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && isLine(label))
        return new SeparatorAccessible(label);
    // Editable combo boxes keep Qt's own interface.
    if (auto *box = qobject_cast<QComboBox *>(widget); box && !box->isEditable())
        return new LabelledComboAccessible(box);
    return nullptr;
}

// A widget whose kind changes is asked anew, not answered from the cache.
void setAccessibleRole(QWidget *widget, const QString &role)
{
    // Installing the factory here ensures the role is actually read.
    installAccessibleControls();
    widget->setProperty(kRoleProperty, role);
    // Qt caches one interface per object; deleting it makes the next query go through the factory
    // with the new role.
    if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

// A check box that reads only "On" is told apart by the label left of it on its row.
void describeByLabel(QWidget *control, const QLabel *label)
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    // Only checkable buttons get a description, and only from a label lying wholly left of the box
    // (its right edge at or before the box's left) with its vertical centre inside the box's
    // height. Example: label right 59, centre y 26; box left 70, top 18, bottom 33, so it applies.
    if (!button || !button->isCheckable())
        return;
    const QRect box = control->geometry();
    const QRect heading = label->geometry();
    if (heading.right() > box.left() || heading.center().y() < box.top() ||
        heading.center().y() > box.bottom())
        return;
    const QString current = control->accessibleDescription();
    // A description the program set differently is kept.
    if (!current.isEmpty() && current != control->property(kDescriptionFromLabel).toString())
        return;
    const QString description = withoutMnemonics(label->text()).simplified();
    control->setAccessibleDescription(description);
    control->setProperty(kDescriptionFromLabel, description);
}

void applyLabel(QLabel *label)
{
    auto *target = label->findChild<LabelTarget *>(QString(), Qt::FindDirectChildrenOnly);
    QWidget *control = target ? target->control.data() : nullptr;
    const QString text = label->text();
    // The label is a buddy only with a mnemonic and a live control; otherwise any earlier buddy is
    // cleared so the label never moves focus to a stale target.
    if (hasMnemonic(text) && control)
        label->setBuddy(control);
    else
        label->setBuddy(nullptr);
    if (!control)
        return;
    if (carriesOwnText(control)) {
        describeByLabel(control, label);
        return;
    }
    // A name the program gave the control stays.
    const QString current = control->accessibleName();
    // A name that is empty or still equals what a label last wrote is replaced; any other name
    // came from the program and stays.
    if (current.isEmpty() || current == control->property(kNameFromLabel).toString()) {
        const QString name = withoutMnemonics(text).simplified();
        control->setAccessibleName(name);
        control->setProperty(kNameFromLabel, name);
        // The edit fields of a composite control (an IP address) are heard by its name too.
        for (QLineEdit *field : control->findChildren<QLineEdit *>()) {
            const QString fieldName = field->accessibleName();
            if (fieldName.isEmpty() || fieldName == field->property(kNameFromLabel).toString()) {
                field->setAccessibleName(name);
                field->setProperty(kNameFromLabel, name);
            }
        }
    }
}

} // namespace

QString withoutMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each "&" followed by a character is dropped and that character kept, so "Save &As" gives
    // "Save As" and "A&&B" gives "A&B"; a trailing lone "&" is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// Returns false only for a null control. Labels re-run applyLabel so the labelled control's name
// follows the new text; widgets matched by no branch, non-editable combo boxes included, try a
// "text" property and fall back to the window title when setProperty returns false.
bool setControlText(QWidget *control, const QString &text)
{
    if (!control)
        return false;
    if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
        applyLabel(label);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->setPlainText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->isEditable()) {
        combo->setEditText(text);
    } else if (!control->setProperty("text", text)) {
        control->setWindowTitle(text);
    }
    return true;
}

void setLabelledControl(QLabel *label, QWidget *control)
{
    if (!label)
        return;
    // The old control loses its name only if a different control is now labelled and its name
    // still equals the copied one; the old target object is deleted before the new one is made, so
    // only one is found.
    if (auto *previous = label->findChild<LabelTarget *>(QString(), Qt::FindDirectChildrenOnly)) {
        QWidget *before = previous->control.data();
        if (before && before != control &&
            before->accessibleName() == before->property(kNameFromLabel).toString()) {
            before->setAccessibleName(QString());
            before->setProperty(kNameFromLabel, QString());
        }
        delete previous;
    }
    new LabelTarget(label, control);
    applyLabel(label);
}

void makeQuietFocusTarget(QWidget *widget)
{
    if (!widget)
        return;
    setAccessibleRole(widget, kQuietRole);
    // Click focus lets a background click take the focus while Tab passes the widget by.
    widget->setFocusPolicy(Qt::ClickFocus);
}

void makeLabelLink(QLabel *label, std::function<void()> follow)
{
    if (!label)
        return;
    setAccessibleRole(label, kLinkRole);
    // Strong focus makes Tab reach the label.
    label->setFocusPolicy(Qt::StrongFocus);
    // A link labels nothing: the control after it keeps a name of its own.
    setLabelledControl(label, nullptr);
    delete label->findChild<LinkFollower *>(QString(), Qt::FindDirectChildrenOnly);
    new LinkFollower(label, std::move(follow));
}

void makeAccessibleLink(QWidget *link, const QString &name, std::function<void()> press)
{
    if (!link)
        return;
    setAccessibleRole(link, kLinkRole);
    // The explicit name is what LinkAccessible then reports.
    link->setAccessibleName(withoutMnemonics(name));
    delete link->findChild<LinkPress *>(QString(), Qt::FindDirectChildrenOnly);
    new LinkPress(link, std::move(press));
}

void installAccessibleControls()
{
    // A function-local static is initialised once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool isMeaninglessAccessibleName(const QString &name)
{
    // Matches an empty string or digits and whitespace only: "", "0" and "1 2" are meaningless,
    // "Tray 1" is not.
    static const QRegularExpression digitsOnly(u"^[\\d\\s]*$"_s);
    return digitsOnly.match(name).hasMatch();
}

} // namespace vn

#include "AccessibleControls.moc"
