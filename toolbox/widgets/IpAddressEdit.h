#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace vn {

// The IP address control: four fields of 0 to 255 behind one frame, as in the system's own.
// A field may be blank; a blank field reads as 0, so a blank control reads as 0.0.0.0 and says
// so through isBlank(). Each field has a range (0-255 unless setRange narrows it); values are
// pulled into it when set, when the range changes and when the user leaves a field.
//
// Keyboard: digits fill a field and the third digit moves on to the next; '.' (or a blank)
// moves on when the field has something in it; Left at the start and Right at the end cross
// into the neighbouring field; Backspace at the start goes back. Tab leaves the control.
class IpAddressEdit : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFieldCount = 4;

    explicit IpAddressEdit(QWidget *parent = nullptr);
    ~IpAddressEdit() override;

    // The address in host order, first field in the top byte; blank fields count as 0.
    std::uint32_t address() const;
    // Sets all four fields (each pulled into its range).
    void setAddress(std::uint32_t address);
    // The address as "a.b.c.d" ("0.0.0.0" when blank).
    QString text() const;
    // Sets the fields from "a.b.c.d" (four decimal numbers 0-255, nothing else). False, and
    // nothing changed, for any other text.
    bool setText(const QString &dotted);

    // Blanks every field.
    void clear();
    // True when every field is blank.
    bool isBlank() const;
    // How many fields hold a value.
    int filledFieldCount() const;
    // The value of one field (0 when blank); -1 for a field that does not exist.
    int fieldValue(int field) const;

    // Limits field `field` (0-3) to low..high (within 0-255, low <= high) and pulls its value
    // into the range. False, and nothing changed, for a bad field or range.
    bool setRange(int field, int low, int high);
    int rangeLow(int field) const;
    int rangeHigh(int field) const;

    // Puts the focus into field `field` with its text selected; any other number chooses the
    // first blank field (the first field when none is blank).
    void setFieldFocus(int field);

    // The edit of one field (tests, styling); nullptr for a field that does not exist.
    QLineEdit *fieldEdit(int field) const;

Q_SIGNALS:
    // The contents changed, by the user or the program (once per setAddress/setText/clear).
    void changed();
    // The user left field `field` (or it was pulled into its range) with a new value; -1 when
    // it was left blank.
    void fieldChanged(int field, int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int fieldOf(const QObject *object) const;
    void moveToField(int field, bool selectAll, bool atEnd);
    // Pulls a field's value into its range and writes it back normalised; reports the change.
    void settleField(int field);
    // Sets every field at once (-1: blank) and reports one change.
    void setFields(const std::array<int, kFieldCount> &values);
    void onFieldEdited(int field);
    // Leaves the control backwards, as Shift+Tab from any field should.
    void focusPreviousControl();

    struct Field
    {
        QLineEdit *edit = nullptr;
        int low = 0;
        int high = 255;
        QString settled; // the text the field had when it was last left
    };
    std::array<Field, kFieldCount> m_fields;
    int m_quiet = 0; // > 0 while the program sets several fields at once
};

} // namespace vn
