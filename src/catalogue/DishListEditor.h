#pragma once
// "出品设置": the plain list editor of the dishes (zcp) with four-digit codes
// and display orders, a category filter, the free-code finder and the export
// of the list. Created at start-up; no command shows it.
#include <QByteArray>
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/OldListUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TADOQuery;
class TRowListEditor;

class Tszcp : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszcp();
    QString OldCode, OldName;  // the edited row's; empty when adding
    QByteArray Picture;        // the pending row's JPEG, empty for none

    QComboBox *departmentFilter;    // the category filter
    QPushButton *refreshDepartmentsButton;      // refill the category lists
    QTableView *listGrid;
    QPushButton *addButton, *modifyButton, *deleteButton, *moveUpButton, *moveDownButton, *exportButton, *closeButton;
    QFrame *editPanel;
    QLineEdit *codeEdit;      // bh
    QPushButton *freeCodeButton;     // the free-code finder
    QLineEdit *nameEdit;      // mc
    QLineEdit *unitEdit;      // dw
    QComboBox *departmentCombo;  // bm
    QComboBox *printPlaceCombo;  // cpw
    QComboBox *stickerCombo;  // bqdy
    QComboBox *defaultSizeCombo;  // mrgg
    QLineEdit *priceEdit, *largePriceEdit, *smallPriceEdit;  // jg, jgd, jgx
    QLabel *picture;
    QPushButton *choosePictureButton, *clearPictureButton;  // 选择菜品图片, 清空菜品图片
    QPushButton *okButton, *cancelButton;    // 确定, 取消

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    void departmentFilterChanged();
    void refreshDepartmentsClicked();
    bool okClicked();  // 确定: true when the row was written
    void moveUpClicked();
    void moveDownClicked();
    void exportClicked();
    void freeCodeClicked();
    void choosePictureClicked();
    void clearPictureClicked();

private:
    void buildPanel();
    void bindList();
    void buildEditor();
    void connectControls();
    void FillPanelLists();
    void ShowPicture();
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszcp> szcp{};
