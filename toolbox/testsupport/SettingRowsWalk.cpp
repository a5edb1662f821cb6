#include "toolbox/testsupport/SettingRowsWalk.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/SettingsPage.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace vn::pagetest {
namespace {

using namespace Qt::StringLiterals;

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Two values of one setting as the printer holds them (`printerA` shown first, `printerB` after
// the user's change) and what the command carries for B. Shown rows: the printer's value and,
// when the row maps it to a label, that label.
struct Sample
{
    QString printerA;
    QString printerB;
    QString sentB;
};

// The control of a row moved from A to B, as a user would, signal included.
class RowWalker
{
public:
    RowWalker(SettingsPage &page, const SettingRow &row)
        : m_page(page)
        , m_row(row)
    {}

    // The two values this row's control can take; nullopt for rows the kit does not drive.
    std::optional<Sample> sample() const
    {
        QWidget *widget = m_page.control(m_row.control);
        switch (m_row.kind) {
        case SettingKind::NumberList:
        case SettingKind::ValueList: {
            auto *box = qobject_cast<QComboBox *>(widget);
            if (!box || box->count() < 2)
                return std::nullopt;
            const auto value = [&](int index) {
                return m_row.kind == SettingKind::NumberList ? box->itemText(index)
                                                             : ItemValueText(box, index);
            };
            return Sample{value(1), value(0), value(0)};
        }
        case SettingKind::Check:
            return Sample{u"ON"_s, u"OFF"_s, u"OFF"_s};
        case SettingKind::Text:
            return Sample{u"Alpha"_s, u"Beta"_s, u"Beta"_s};
        case SettingKind::Binary:
            return Sample{u"00000101"_s, u"00000110"_s, u"6"_s};
        case SettingKind::HostAddress:
            return Sample{u"c0a80105"_s, u"c0a80106"_s, u"c0a80106"_s};
        case SettingKind::Mask:
            return Sample{u"ffffff00"_s, u"fffffe00"_s, u"fffffe00"_s};
        case SettingKind::Length: {
            const QString b = ConvertToPrinterUnits(u"150", m_row.unitMode);
            return Sample{ConvertToPrinterUnits(u"100", m_row.unitMode), b, b};
        }
        case SettingKind::Shown:
            // A value its table turns into a label, or any text.
            if (!m_row.valueTexts.empty())
                return Sample{toQString(m_row.valueTexts.front().pjlValue),
                              text(m_row.valueTexts.front().stringId),
                              {}};
            return Sample{u"Shown-"_s + toQString(m_row.variable), {}, {}};
        case SettingKind::Stored:
        case SettingKind::Custom:
            break;
        }
        return std::nullopt;
    }

    // What the control shows, in the printer's form where the control has one.
    QString shown() const
    {
        QWidget *widget = m_page.control(m_row.control);
        switch (m_row.kind) {
        case SettingKind::NumberList:
            return qobject_cast<QComboBox *>(widget)->currentText();
        case SettingKind::ValueList: {
            auto *box = qobject_cast<QComboBox *>(widget);
            return ItemValueText(box, box->currentIndex());
        }
        case SettingKind::Check:
            return qobject_cast<QAbstractButton *>(widget)->isChecked() ? u"ON"_s : u"OFF"_s;
        case SettingKind::Text:
        case SettingKind::Binary:
            return qobject_cast<QLineEdit *>(widget)->text();
        case SettingKind::HostAddress:
        case SettingKind::Mask:
            return DottedIpToHex(qobject_cast<IpAddressEdit *>(widget)->text());
        case SettingKind::Length:
            return ConvertToPrinterUnits(qobject_cast<QLineEdit *>(widget)->text(), m_row.unitMode);
        case SettingKind::Shown: {
            auto *list = m_page.control<QTreeWidget>(m_page.spec().valueList);
            const QString label = text(unsigned(m_row.control));
            for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
                if (list->topLevelItem(i)->text(0) == label)
                    return list->topLevelItem(i)->text(1);
            }
            return {};
        }
        case SettingKind::Stored:
        case SettingKind::Custom:
            break;
        }
        return {};
    }

    // Moves the control to the printer value B, emitting the signal a user's edit emits.
    void changeTo(const Sample &sample) const
    {
        QWidget *widget = m_page.control(m_row.control);
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            const int index = m_row.kind == SettingKind::NumberList
                                  ? box->findText(sample.printerB)
                                  : box->findData(sample.printerB, kValueListRole);
            box->setCurrentIndex(index);
            Q_EMIT box->activated(index);
        } else if (auto *check = qobject_cast<QAbstractButton *>(widget)) {
            check->click();
        } else if (auto *address = qobject_cast<IpAddressEdit *>(widget)) {
            address->setText(HexToDottedIp(sample.printerB));
            Q_EMIT address->fieldEdit(3)->textEdited(address->fieldEdit(3)->text());
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            const QString text = m_row.kind == SettingKind::Length ? u"150"_s : sample.printerB;
            edit->setText(text);
            Q_EMIT edit->textEdited(text);
        }
    }

private:
    SettingsPage &m_page;
    const SettingRow &m_row;
};

// The printer's answers to the page's query, with `values` for the rows that have samples and a
// plain "1" for every other inquiry; the options hold every option the page gates on.
PrinterValues printerFor(const SettingsPage &page,
                         const std::map<const SettingRow *, Sample> &samples)
{
    QHash<QString, QString> byVariable;
    QHash<QString, QHash<QString, QString>> byCommandKey;
    QHash<QString, QString> wholeAnswers;
    for (const auto &[row, sample] : samples) {
        if (row->answerCommand.empty())
            byVariable.insert(toQString(row->variable), sample.printerA);
        else if (row->answerKey.empty())
            wholeAnswers.insert(toQString(row->answerCommand), sample.printerA);
        else
            byCommandKey[toQString(row->answerCommand)].insert(toQString(row->answerKey),
                                                               sample.printerA);
    }
    // Rows the walk does not drive answer with the value the page shows unchanged.
    for (const SettingRow &row : page.spec().settings) {
        if ((row.kind == SettingKind::Custom || row.kind == SettingKind::Stored) &&
            row.answerCommand.empty() && !row.defaultText.empty())
            byVariable.insert(toQString(row.variable), toQString(row.defaultText));
    }
    QStringList options;
    for (const OptionGate &gate : page.spec().optionGates)
        options.append(toQString(gate.option));

    PrinterValues printer;
    const PjlQueryTable table = page.spec().query();
    for (const PjlQueryEntry &entry : table) {
        const QString command = toQString(entry.command);
        QString line = command;
        line.chop(2);      // "\r\n"
        line.remove(0, 5); // "@PJL "
        if (line.startsWith(u"DINQUIRE "_s)) {
            const QString variable = line.mid(9);
            printer.values.insert(variable, byVariable.value(variable, u"1"_s));
        } else if (wholeAnswers.contains(command)) {
            printer.values.insert(line, wholeAnswers.value(command));
        } else if (line == u"INFO IWAOPTIONS"_s) {
            printer.values.insert(line, options.join(u' '));
        } else {
            printer.values.insert(
                line, PrinterValues::keyedBody(table, command, byCommandKey.value(command)));
        }
    }
    return printer;
}

QString commandFor(const SettingRow &row, const QString &value)
{
    return SettingCommandFormat(row).replace(u"%s"_s, value);
}

} // namespace

void walkSettingRows(SettingsPage &page)
{
    ScriptedPageExchange exchange(page);
    std::map<const SettingRow *, Sample> samples;
    for (const SettingRow &row : page.spec().settings) {
        if (const std::optional<Sample> sample = RowWalker(page, row).sample())
            samples.emplace(&row, *sample);
    }
    exchange.printer = printerFor(page, samples);
    const auto query = [&] {
        sendMessage(page.handle(), WM_TB_PJL_QUERY);
        ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    };
    query();

    for (const auto &[row, sample] : samples) {
        const RowWalker walker(page, *row);
        const QString variable = toQString(row->variable);
        SCOPED_TRACE(variable.toStdString());
        if (row->kind == SettingKind::Shown) {
            const QString expected = sample.printerB.isEmpty() ? sample.printerA : sample.printerB;
            EXPECT_TRUE(walker.shown().startsWith(expected)) << walker.shown().toStdString();
            continue;
        }
        EXPECT_EQ(walker.shown(), sample.printerA);

        // Changed, sent, and the printer keeps its old value: the pass fails, the change stays.
        walker.changeTo(sample);
        auto *apply = page.control<QPushButton>(kApplyButton);
        ASSERT_NE(apply, nullptr);
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        EXPECT_EQ(exchange.lastCommands(), commandFor(*row, sample.sentB));
        EXPECT_EQ(exchange.lastAnswer, PageAnswer::ReadBackFailed);
        EXPECT_EQ(page.changedFlag(row->variable), 1);

        // Sent again; this time the printer took it: the page shows it and nothing is pending.
        exchange.printer.values.insert(variable, sample.printerB);
        walker.changeTo(sample); // twice: a check box toggles on every click
        walker.changeTo(sample);
        apply->click();
        EXPECT_EQ(exchange.lastCommands(), commandFor(*row, sample.sentB));
        EXPECT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
        EXPECT_EQ(walker.shown(), sample.printerB);
        EXPECT_FALSE(apply->isEnabled());

        exchange.printer.values.insert(variable, sample.printerA);
        query();
    }
}

} // namespace vn::pagetest
