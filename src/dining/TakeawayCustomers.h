#pragma once
// The takeaway customer list: the customers the phone orders come from,
// searched by any part of the number, added, edited and deleted; in sync
// modes 1 and 3 each change is queued for the internet database in the
// same transaction as the write.
#include <QString>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TADOConnection;
class TADOQuery;
class TTableListEditor;

namespace takeawaycustomers {

// The LIKE pattern that finds `text` anywhere, with "\", "%" and "_" taken
// literally (the default escape character is "\").
QString ContainsPattern(const QString &text);
// Reopens `ds` on every customer (empty search) or on the numbers holding
// the trimmed search anywhere, ordered by number.
void OpenList(TADOQuery *ds, const QString &search);
// Whether a customer with this phone is stored.
bool PhoneExists(TADOConnection *conn, const QString &phone);
// The queue rows of a save in sync modes 1 and 3 (none in other modes): a
// new customer "添加"; an edited one "修改" under the phone as saved, and
// when the phone changed first "删除" under the old phone, so the internet
// database does not keep the old number as a second customer. Written on
// `conn`; a row that cannot be written throws, so the caller's transaction
// rolls back.
void QueueSave(TADOConnection *conn, unsigned syncMode, const QString &oldPhone, const QString &phone);
// The queue row of a delete ("删除" under the phone), same rules.
void QueueDelete(TADOConnection *conn, unsigned syncMode, const QString &phone);

}  // namespace takeawaycustomers

// "外卖顾客管理": the takeaway customer list.
class Tszdhyh : public TForm {
    Q_OBJECT
public:
    Tszdhyh();

    QString OldPhone;  // the phone when editing began; empty when adding

    QWidget *titleBar;
    QLabel *title;             // header
    QPushButton *closeButton;  // close
    QLineEdit *searchEdit;     // search
    QTableView *customerGrid;
    QGroupBox *editBox;              // "修改资料"
    QLineEdit *phoneEdit;            // dh
    QLineEdit *nameEdit;             // xm
    QComboBox *formOfAddressChoice;  // cw
    QLineEdit *addressEdit;          // dz
    QLineEdit *noteEdit;             // bz
    QComboBox *languageChoice;       // yz
    QLineEdit *cardEdit;             // hyk
    QCheckBox *blacklistCheck;       // backlist
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton;

    TTableListEditor *Editor() const { return m_editor; }
    bool Editing() const;

    void FormShow() override;
    void FormClose() override;
    void searchChanged();
    void closeClicked();
    static bool PhoneKey(QChar key);
    static bool CardKey(QChar key);
    static bool NameKey(QChar key);

private:
    TTableListEditor *m_editor = nullptr;
    bool m_loading = false;
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildTitleBar();
    void buildSearch();
    void buildCustomerGrid();
    void buildEditBox();
    void buildButtons();
    void buildEditor();
    void hookKeys();
};

inline constexpr LazyWindow<Tszdhyh> szdhyh{};
