#pragma once
// The print stations (出品位) of the shop: a list of names with a two-digit
// code that orders them. Products name up to four stations (zcp.cpw to
// cpw4); renaming a station renames it there, and a station a product names
// cannot be deleted.
#include <QPushButton>
#include <QString>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QTableView;
class QWidget;
class TADOConnection;
class TADOQuery;

namespace stations {

// Who writes: the till (queue rows), its store and its sync mode.
struct Writer {
    QString till;
    QString storeId, storeName;
    unsigned syncMode = 0;
};
Writer SessionWriter();

inline constexpr int kMaxStations = 99;

// The code of a new station, drawn inside the caller's transaction: "01"
// for an empty list, else the highest code plus one; when the highest code
// is "99" or above (or not a number), every station is first renumbered
// "01", "02"... in code order.
QString NextStationCode(TADOConnection *conn);
int StationCount(TADOConnection *conn);
// Whether a station of that name exists.
bool NameTaken(TADOConnection *conn, const QString &name);
// Whether a product names the station in cpw, cpw2, cpw3 or cpw4.
bool StationInUse(TADOConnection *conn, const QString &name);

// Adds a station (trimmed name) with a new code and its queue row, in one
// transaction; a code another till drew at the same moment is drawn again.
// Returns the code.
QString AddStation(TADOConnection *conn, const Writer &w, const QString &name);
// Renames station `code` from `oldName` to `name` and every product that
// names the old name in cpw to cpw4, with the queue rows, in one transaction.
void RenameStation(TADOConnection *conn, const Writer &w, const QString &code, const QString &oldName,
                   const QString &name);
// Deletes station `code` with its queue row, in one transaction.
void DeleteStation(TADOConnection *conn, const Writer &w, const QString &code);
// Swaps the code of station `code` with its neighbour's (up: the next lower
// code, down: the next higher) in one transaction. Returns the neighbour's
// code, empty when there is none.
QString MoveStation(TADOConnection *conn, const QString &code, bool up);

}  // namespace stations

// "打印位设置": the print stations list.
class Tszcpw : public TForm {
    Q_OBJECT
public:
    explicit Tszcpw(QWidget *parent = nullptr);

    QLabel *titleLabel;       // "打印位设置"
    QTableView *stationGrid;    // column "打印位"
    QWidget *stationGroup;     // editing group
    QLabel *stationCaption;         // "打印位："
    QLineEdit *stationEdit;   // the station name
    QPushButton *addButton, *editButton, *deleteButton;  // 添加, 修改, 删除
    QPushButton *saveButton, *cancelButton;                // 保存, 取消
    QPushButton *moveUpButton, *moveDownButton;                // 排序上移, 排序下移
    QPushButton *closeButton;    // close picture
    TADOQuery *Stations;

    // The row being edited: empty code and name while a new one is added.
    QString OldCode, OldName;
    bool Editing() const { return m_editing; }

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void addClicked();  // 添加
    void editClicked();  // 修改
    void deleteClicked();  // 删除
    void saveClicked();  // 保存
    void cancelClicked();  // 取消
    void moveUpClicked();  // 排序上移
    void moveDownClicked();  // 排序下移
    bool stationKeyPress(QChar key);
    // "1" up, "2" down.
    void MoveStation(const QString &direction);

private:
    void buildTitleBar(QWidget *s);
    void buildStationGrid(QWidget *s);
    void buildListButtons(QWidget *s);
    void buildStationEdit(QWidget *s);
    void connectControls();
    void Reload(const QString &code);
    void SetEditing(bool on);
    QString CurrentCode() const;
    QString CurrentName() const;
    bool m_editing = false;
};

inline constexpr LazyWindow<Tszcpw> szcpw{};

// The station list, modal over the grey layer; closing it closes the layer.
void ShowPrintStations();
